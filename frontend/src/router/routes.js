import { routeMeta } from '../navigation/index.js'

const page = (path, name, component) => ({ path, name, component, meta: routeMeta(path) })

// The routes of the pages this build ships. Labels, sidebar and breadcrumbs live in
// navigation/, which pages import.
export const routes = [
  page('/', 'Dashboard', () => import('../pages/dashboard/Dashboard.vue')),
  page('/monitoring', 'Monitoring', () => import('../pages/monitoring/Monitoring.vue')),
  page('/tools', 'Tools', () => import('../pages/tools/Tools.vue')),
  page('/tools/utilities', 'Utilities', () => import('../pages/utilities/Utilities.vue')),
  page('/tools/dns-changer', 'DNSChanger', () => import('../pages/dns/DNSChanger.vue')),
  page('/support', 'Support', () => import('../pages/support/Support.vue')),
  page('/tools/fs-cleaner', 'FileSystemOptimizer', () => import('../pages/storage/FileSystemOptimizer.vue')),
]
