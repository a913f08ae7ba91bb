import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from './App.vue'
import { loadSupportAddresses } from './pages/support/supportAddresses.js'
import { createAppRouter } from './router/index.js'
import './styles/main.css'

const mount = () => createApp(App).use(createPinia()).use(createAppRouter()).mount('#app')

// The support addresses are read before any page opens; a store that does not answer in
// time leaves the defaults rather than holding the window back.
const TWO_SECONDS = 2000
Promise.race([loadSupportAddresses(), new Promise((resolve) => setTimeout(resolve, TWO_SECONDS))]).finally(mount)
