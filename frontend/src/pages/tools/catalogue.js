// What the Tools page offers: the Windows tools of Quick Access, the featured pages and the
// tool pages, in the order they are shown.

export const WINDOWS_TOOLS = [
  { id: 'registry-editor', name: 'Registry Editor', description: 'Edit Windows registry keys and values' },
  { id: 'display-settings', name: 'Display Settings', description: 'Configure display resolution and scaling' },
  { id: 'system-information', name: 'System Information', description: 'View detailed system hardware info' },
  { id: 'device-manager', name: 'Device Manager', description: 'Manage hardware devices and drivers' },
  { id: 'system-properties', name: 'System Properties', description: 'Configure system settings and environment' },
  { id: 'remote-desktop', name: 'Remote Desktop', description: 'Connect to remote computers' },
  { id: 'control-panel', name: 'Control Panel', description: 'Access Windows control panel settings' },
  { id: 'restore-points', name: 'Restore Points', description: 'Manage system restore points' },
]

export const FEATURED_TOOLS = [
  {
    id: 'tool-screen-mirror', title: 'Screen Mirror', route: '/tools/screen-mirror', color: 'purple', actionText: 'Try Now', isNew: true, icon: 'screenMirror',
    description: 'Mirror, control, record, and troubleshoot Android screens from your PC with USB or wireless ADB.',
    features: ['USB & Wireless', 'Control', 'Recording'],
  },
  {
    id: 'tool-game-launcher', title: 'Game Launcher', route: '/tools/game-launcher', color: 'green', actionText: 'Launch', isNew: true, icon: 'gameLauncher',
    description: 'Unified game library with automatic performance optimizations per game.',
    features: ['Auto-Tweaks', 'Unified Library', 'Per-Game Profiles'],
  },
]

export const TOOL_CARDS = [
  { id: 'tool-process-manager', title: 'Process Manager', description: 'Inspect and manage running processes and services', route: '/tools/process-manager', icon: 0 },
  { id: 'tool-backup', title: 'Backup', description: 'Create and manage backups for important files and app data', route: '/tools/backup', icon: 1 },
  { title: 'App Installer', description: 'Install applications using Windows Package Manager', route: '/tools/app-installer', icon: 5 },
  { title: 'DNS Changer', description: 'Change DNS settings for better speed and privacy', route: '/tools/dns-changer', icon: 4 },
  { title: 'System Utilities', description: 'Run system maintenance and network utilities', route: '/tools/utilities', icon: 6 },
  { title: 'File System Optimizer', description: 'Clean temporary files and free up disk space', route: '/tools/fs-cleaner', icon: 2 },
  { title: 'Drivers Backup/Restore', description: 'Create and restore system driver backups', route: '/tools/drivers-backup', icon: 3 },
]
