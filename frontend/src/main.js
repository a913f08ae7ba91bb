import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './App.vue'
import { startLoadingSupportAddresses } from './pages/support/supportAddresses.js'
import { createAppRouter } from './router/index.js'
import './styles/main.css'

// The support addresses load beside the start-up rather than before the page mounts: the
// pages that read them open only once the start-up has shown the application, which waits
// for them (two seconds at most).
startLoadingSupportAddresses()
createApp(App).use(createPinia()).use(createAppRouter()).mount('#app')
