import { createApp } from 'vue'
import OsdApp from './OsdApp.vue'

createApp(OsdApp).mount('#osd')
