// The chart component the monitoring charts draw with. The component package's default
// entry also carries a server-rendering copy of the whole charts library (reached only by
// its server-render components), so the page takes its client-only entry; that entry asks
// for the library's bare core, which the build maps to the whole client library (see
// vite.config.js), so every chart type and feature is there, once.
import ApexChart from 'vue3-apexcharts/core'

export default ApexChart
