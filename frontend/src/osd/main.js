import { createApp } from 'vue'
import OsdApp from './OsdApp.vue'
import './osd.css'

createApp(OsdApp).mount('#osd')
