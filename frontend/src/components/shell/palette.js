export const PALETTE_ENTRIES = [
  { group: 'Navigation', title: 'Home', description: 'Dashboard overview', path: '/', keywords: ['dashboard', 'home', 'main'], icon: 'dashboard' },
  { group: 'Navigation', title: 'Monitoring', description: 'System performance monitoring', path: '/monitoring', keywords: ['monitor', 'performance', 'cpu', 'memory', 'gpu'], icon: 'monitoring' },
  { group: 'Navigation', title: 'Tools', description: 'System optimization tools', path: '/tools', keywords: ['tools', 'optimize', 'utilities'], icon: 'tools' },
  { group: 'Navigation', title: 'Drivers Download', description: 'Find, download, and install matched drivers', path: '/drivers-download', keywords: ['drivers', 'download', 'hardware', 'sku', 'hwid'], icon: 'drivers' },
  { group: 'Navigation', title: 'Settings', description: 'Application settings', path: '/settings', keywords: ['settings', 'config', 'preferences', 'options'], icon: 'settings' },
  { group: 'Navigation', title: 'Appearance', description: 'Theme and background customization', path: '/appearance', keywords: ['appearance', 'theme', 'background', 'palette', 'visual'], icon: 'settings' },
  { group: 'Tools', title: 'Process Manager', description: 'View and manage running processes', path: '/tools/process-manager', keywords: ['process', 'task', 'manager', 'kill', 'apps'], tool: 0 },
  { group: 'Tools', title: 'Backup', description: 'Backup and restore system', path: '/tools/backup', keywords: ['backup', 'restore', 'save'], tool: 1 },
  { group: 'Tools', title: 'File System Cleaner', description: 'Clean temporary and junk files', path: '/tools/fs-cleaner', keywords: ['clean', 'temp', 'junk', 'disk', 'space', 'cleaner'], tool: 2 },
  { group: 'Tools', title: 'Drivers Backup', description: 'Backup installed drivers', path: '/tools/drivers-backup', keywords: ['driver', 'backup', 'hardware'], tool: 3 },
  { group: 'Tools', title: 'DNS Changer', description: 'Change DNS server settings', path: '/tools/dns-changer', keywords: ['dns', 'network', 'internet', 'server'], tool: 4 },
  { group: 'Tools', title: 'App Installer', description: 'Install applications via winget', path: '/tools/app-installer', keywords: ['install', 'app', 'winget', 'software', 'download'], tool: 5 },
  { group: 'Tools', title: 'Utilities', description: 'System utilities and shortcuts', path: '/tools/utilities', keywords: ['utility', 'shortcut', 'system'], tool: 6 },
  { group: 'Tools', title: 'Screen Mirror', description: 'Mirror, control, and record Android screens', path: '/tools/screen-mirror', keywords: ['cast', 'screen', 'mirror', 'record', 'stream', 'android'], tool: 7 },
  { group: 'Tools', title: 'Game Launcher', description: 'Unified game library with auto-tweaks', path: '/tools/game-launcher', keywords: ['game', 'launcher', 'library', 'steam', 'epic', 'play'], tool: 8 },
]

const fold = (text) => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase()

// The entries whose title and keywords contain the query, ignoring case and accents.
export function matchEntries(query, entries = PALETTE_ENTRIES) {
  const q = fold(query.trim())
  if (!q) return entries
  return entries.filter((e) => fold(`${e.title} ${e.keywords.join(' ')}`).includes(q))
}
