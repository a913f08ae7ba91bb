import { routeMeta } from '../navigation/index.js'

const page = (path, name, component) => ({ path, name, component, meta: routeMeta(path) })

// The routes of the pages this build ships. Labels, sidebar and breadcrumbs live in
// navigation/, which pages import.
export const routes = [
  page('/', 'Dashboard', () => import('../pages/dashboard/Dashboard.vue')),
  page('/monitoring', 'Monitoring', () => import('../pages/monitoring/Monitoring.vue')),
  page('/tools', 'Tools', () => import('../pages/tools/Tools.vue')),
  page('/tools/utilities', 'Utilities', () => import('../pages/utilities/Utilities.vue')),
  page('/tools/screen-mirror', 'ScreenMirror', () => import('../pages/screen-mirror/ScreenMirror.vue')),
  page('/tools/game-launcher', 'GameLauncher', () => import('../pages/gameLauncher/GameLauncher.vue')),
  { path: '/tools/android-screen-capture', redirect: '/tools/screen-mirror', meta: routeMeta('/tools/android-screen-capture') },
  page('/tools/dns-changer', 'DNSChanger', () => import('../pages/dns/DNSChanger.vue')),
  page('/settings', 'Settings', () => import('../pages/settings/Settings.vue')),
  page('/appearance', 'Appearance', () => import('../pages/settings/Appearance.vue')),
  page('/support', 'Support', () => import('../pages/support/Support.vue')),
  page('/tools/fs-cleaner', 'FileSystemOptimizer', () => import('../pages/storage/FileSystemOptimizer.vue')),
  page('/tools/app-installer', 'AppInstaller', () => import('../pages/appInstaller/AppInstaller.vue')),
  page('/tools/backup', 'Backup', () => import('../pages/backup/Backup.vue')),
  page('/tools/process-manager', 'ProcessManager', () => import('../pages/processManager/ProcessManager.vue')),
  page('/drivers-download', 'DriversDownload', () => import('../pages/drivers/DriversDownload.vue')),
  { path: '/drivers-lookup', redirect: '/drivers-download', meta: routeMeta('/drivers-lookup') },
  page('/tools/drivers-backup', 'driversBackup', () => import('../pages/drivers/DriversBackup.vue')),
  page('/test', 'Test', () => import('../pages/drivers/Inspector.vue')),
  { path: '/process-manager', redirect: '/tools/process-manager', meta: routeMeta('/process-manager') },
  { path: '/backup', redirect: '/tools/backup', meta: routeMeta('/backup') },
]
