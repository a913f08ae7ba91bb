import { routeMeta } from '../navigation/index.js'

// The routes of the pages this build ships. Until the dashboard exists, "/" opens the
// monitoring page. Labels, sidebar and breadcrumbs live in navigation/, which pages import.
export const routes = [
  { path: '/', redirect: '/monitoring' },
  { path: '/monitoring', name: 'Monitoring', component: () => import('../pages/monitoring/Monitoring.vue'), meta: routeMeta('/monitoring') },
]
