import { createApp } from 'vue'
import OsdApp from './OsdApp.vue'
import '../styles/themes.css'
import './osd.css'

createApp(OsdApp).mount('#osd')
