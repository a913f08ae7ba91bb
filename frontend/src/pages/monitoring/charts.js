// The chart component and the parts of the charts library the monitoring charts draw with.
// The component's default entry also carries a server-rendering copy of the whole library
// (reached only by its server-render components), so the page takes the client-only entry
// and the area type (with the library's optional features, as the full build has them).
import ApexChart from 'vue3-apexcharts/core'
import 'apexcharts/line'
import 'apexcharts/features/all'

export default ApexChart
