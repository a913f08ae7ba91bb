import { routeMeta } from '../navigation/index.js'

const page = (path, name, component) => ({ path, name, component, meta: routeMeta(path) })

// The routes of the pages this build ships. Until the dashboard exists, "/" opens the
// monitoring page. Labels, sidebar and breadcrumbs live in navigation/, which pages import.
export const routes = [
  { path: '/', redirect: '/monitoring' },
  page('/monitoring', 'Monitoring', () => import('../pages/monitoring/Monitoring.vue')),
  page('/tools', 'Tools', () => import('../pages/tools/Tools.vue')),
  page('/tools/utilities', 'Utilities', () => import('../pages/utilities/Utilities.vue')),
  page('/tools/screen-mirror', 'ScreenMirror', () => import('../pages/screen-mirror/ScreenMirror.vue')),
  { path: '/tools/android-screen-capture', redirect: '/tools/screen-mirror' },
  page('/tools/dns-changer', 'DNSChanger', () => import('../pages/dns/DNSChanger.vue')),
  page('/tools/fs-cleaner', 'FileSystemOptimizer', () => import('../pages/storage/FileSystemOptimizer.vue')),
  page('/tools/app-installer', 'AppInstaller', () => import('../pages/appInstaller/AppInstaller.vue')),
  page('/tools/backup', 'Backup', () => import('../pages/backup/Backup.vue')),
  page('/tools/process-manager', 'ProcessManager', () => import('../pages/processManager/ProcessManager.vue')),
  { path: '/process-manager', redirect: '/tools/process-manager', meta: routeMeta('/process-manager') },
  { path: '/backup', redirect: '/tools/backup', meta: routeMeta('/backup') },
]
