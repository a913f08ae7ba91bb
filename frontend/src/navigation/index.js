// What the shell knows about the pages, apart from the routes that load them: their labels,
// the sidebar sections and the active-item and breadcrumb rules. Pages and the shell's own
// widgets import this module, never the route table, so that the table's lazy page imports
// cannot come back round to the pages.

// Labels of every path the shell knows, with their hidden and independent-active flags.
// Pages that this build does not ship have a label (breadcrumbs and the palette name them)
// but no route.
export const ROUTE_LABELS = {
  '/': { label: 'Home' },
  '/monitoring': { label: 'Monitoring' },
  '/tools': { label: 'Tools' },
  '/drivers-download': { label: 'Drivers Download' },
  '/settings': { label: 'Settings' },
  '/appearance': { label: 'Appearance' },
  '/support': { label: 'Support' },
  '/test': { label: 'Test', hidden: true },
  '/tools/process-manager': { label: 'Process Manager' },
  '/tools/backup': { label: 'Backup' },
  '/tools/fs-cleaner': { label: 'File System Optimizer' },
  '/tools/drivers-backup': { label: 'Drivers Backup' },
  '/tools/dns-changer': { label: 'DNS Changer' },
  '/tools/app-installer': { label: 'App Installer' },
  '/tools/utilities': { label: 'System Utilities' },
  '/tools/screen-mirror': { label: 'Screen Mirror', independentActive: true },
  '/tools/game-launcher': { label: 'Game Launcher', independentActive: true },
  // Old paths that redirect to the pages' own.
  '/process-manager': { label: 'Process Manager', hidden: true },
  '/backup': { label: 'Backup', hidden: true },
  '/drivers-lookup': { label: 'Drivers Download', hidden: true },
  '/tools/android-screen-capture': { label: 'Screen Mirror', hidden: true },
}

export const labelOf = (path) => ROUTE_LABELS[path]?.label

// The route meta of a labelled path.
export const routeMeta = (path) => ({
  label: ROUTE_LABELS[path].label,
  hidden: Boolean(ROUTE_LABELS[path].hidden),
  independentActive: Boolean(ROUTE_LABELS[path].independentActive),
})

export const SIDEBAR_SECTIONS = [
  { title: 'Overview', items: [
    { title: 'Home', path: '/', icon: 'dashboard' },
    { title: 'Monitoring', path: '/monitoring', icon: 'monitoring' },
  ] },
  { title: 'Featured Tools', items: [
    { title: 'Screen Mirror', path: '/tools/screen-mirror', icon: 'screenMirror' },
    { title: 'Game Launcher', path: '/tools/game-launcher', icon: 'gameLauncher' },
    { title: 'Tools', path: '/tools', icon: 'tools' },
  ] },
  { title: 'Support', items: [
    { title: 'Drivers Download', path: '/drivers-download', icon: 'drivers' },
    { title: 'Support', path: '/support', icon: 'support' },
    { title: 'Settings', path: '/settings', icon: 'settings' },
    { title: 'Test', path: '/test', icon: 'test', devOnly: true },
  ] },
]

// Whether a sidebar item is the active one for `currentPath`.
export function isItemActive(itemPath, currentPath) {
  const independent = Object.entries(ROUTE_LABELS).find(([p, l]) => l.independentActive && (currentPath === p || currentPath.startsWith(`${p}/`)))
  if (independent) return itemPath === independent[0]
  if (currentPath === itemPath) return true
  return itemPath !== '/' && currentPath.startsWith(`${itemPath}/`)
}

// The breadcrumb trail of a path: Home, then one entry per segment.
export function breadcrumbTrail(path) {
  const trail = [{ label: labelOf('/'), path: '/' }]
  let acc = ''
  for (const segment of path.split('/').filter(Boolean)) {
    acc += `/${segment}`
    const label = labelOf(acc) ?? segment.charAt(0).toUpperCase() + segment.slice(1).replace(/-/g, ' ')
    trail.push({ label, path: acc })
  }
  return trail
}

// Whether this build ships a page at `path` (a route with a component, not only a label).
// The router is passed in: this module must not import it.
export const hasPage = (router, path) => router.resolve(path).matched.some((r) => r.components)
