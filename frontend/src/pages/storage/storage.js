import { getErrorMessage } from '../../services/privileged.js'

const CATEGORY = 'FSCleaner'

// The folders the cleaner offers, in this order.
export const CLEAN_TARGETS = [
  { id: 'temp', name: 'Temporary Files', path: '%temp%', description: 'System and application temporary files' },
  { id: 'wintemp', name: 'Windows Temp', path: 'C:\\Windows\\Temp', description: 'Windows system temporary files' },
  { id: 'recycle', name: 'Recycle Bin', path: 'C:\\$Recycle.Bin', description: 'Deleted files pending permanent removal' },
  { id: 'winupdate', name: 'Windows Update Cache', path: 'C:\\Windows\\SoftwareDistribution\\Download', description: 'Downloaded Windows update files' },
]

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB']

// 0 → "0 B", missing → "--", else divided by 1024 while it stays at least 1, two decimals at most.
export function formatSize(bytes) {
  if (bytes === 0) return '0 B'
  if (bytes === null || bytes === undefined || Number.isNaN(bytes)) return '--'
  let value = bytes
  let unit = 0
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit += 1
  }
  return `${Number(value.toFixed(2))} ${UNITS[unit]}`
}

// The used share of a drive as a whole percentage; 0 for a drive of no size.
export const usedPercent = (drive) => (drive.total_space > 0 ? Math.round((drive.used_space / drive.total_space) * 100) : 0)
export const usageBadge = (percent) => (percent > 90 ? 'destructive' : percent > 75 ? 'default' : 'secondary')
export const usageColour = (percent) => (percent > 90 ? 'bg-danger' : percent > 75 ? 'bg-warning' : 'bg-active')
// A bar's width relative to the largest entry, at least 5 %.
export const relativeWidth = (size, largest) => Math.max(5, largest > 0 ? Math.round((size / largest) * 100) : 0)

export function initialStorageState() {
  return {
    targets: CLEAN_TARGETS.map((t) => ({ ...t, size: null, loading: false })),
    selected: ['temp', 'wintemp'],
    scanning: false,
    cleaning: false,
    drives: [],
    commonFolders: [],
    items: [],
    currentPath: null,
    history: [],
    loadingDrives: false,
    loadingFolders: false,
    loadingItems: false,
  }
}

// What the Storage & Cleanup page does, over `state` (initialStorageState, reactive on the
// page), with `invoke`, `logger` and `console` passed in.
export function createStorage({ invoke, logger, state, console: out = globalThis.console }) {
  const selectedTargets = () => state.targets.filter((t) => state.selected.includes(t.id))
  const selectedSize = () => selectedTargets().reduce((sum, t) => sum + (t.size ?? 0), 0)
  const canScan = () => state.selected.length > 0 && !state.scanning && !state.cleaning
  const canClean = () => state.selected.length > 0 && selectedSize() > 0 && !state.scanning && !state.cleaning

  function toggle(id) {
    state.selected = state.selected.includes(id) ? state.selected.filter((s) => s !== id) : [...state.selected, id]
    logger.debug(CATEGORY, 'Selected targets changed', { targets: selectedTargets().map((t) => t.name) })
  }

  async function scan() {
    if (!canScan()) return
    state.scanning = true
    const targets = selectedTargets()
    for (const t of targets) {
      t.loading = true
      t.size = null
    }
    logger.info(CATEGORY, 'Scanning folders', { targets: targets.map((t) => t.name) })
    try {
      for (const t of targets) {
        try {
          t.size = await invoke('scan_directory', { path: t.path })
        } catch (error) {
          logger.error(CATEGORY, `Failed to scan ${t.name}`, { error: getErrorMessage(error) })
        } finally {
          t.loading = false
        }
      }
      logger.info(CATEGORY, 'Scan completed')
    } catch (error) {
      logger.error(CATEGORY, 'Scan failed', { error: getErrorMessage(error) })
    } finally {
      state.scanning = false
    }
  }

  async function clean() {
    if (!canClean()) return
    state.cleaning = true
    const targets = selectedTargets()
    const total = selectedSize()
    for (const t of targets) t.loading = true
    logger.info(CATEGORY, 'Starting cleanup', { targets: targets.map((t) => t.name), totalSize: formatSize(total) })
    try {
      const log = await invoke('clean_directories', { paths: targets.map((t) => t.path) })
      for (const t of targets) t.size = 0
      logger.info(CATEGORY, 'Cleanup completed', { log, freedSpace: formatSize(total) })
    } catch (error) {
      logger.error(CATEGORY, 'Clean failed', { error: getErrorMessage(error) })
    } finally {
      for (const t of targets) t.loading = false
      state.cleaning = false
    }
  }

  async function loadDrives() {
    state.loadingDrives = true
    try {
      state.drives = await invoke('get_drives_info')
    } catch (error) {
      out.error('Failed to load drives:', error)
    } finally {
      state.loadingDrives = false
    }
  }

  async function loadCommonFolders() {
    state.loadingFolders = true
    try {
      state.commonFolders = await invoke('get_common_folders_size')
    } catch (error) {
      out.error('Failed to analyze common folders:', error)
    } finally {
      state.loadingFolders = false
    }
  }

  const loadOverview = () => Promise.all([loadDrives(), loadCommonFolders()])

  async function analyze(command, args, failure) {
    state.loadingItems = true
    try {
      state.items = await invoke(command, args)
    } catch (error) {
      out.error(failure, error)
    } finally {
      state.loadingItems = false
    }
  }

  function openDrive(drive) {
    const letter = drive.mount_point.replace(/:\\$/, '')
    state.currentPath = `${letter}:\\`
    state.history = []
    return analyze('analyze_drive', { driveLetter: letter }, 'Failed to analyze drive:')
  }

  function openFolder(path, { remember = true } = {}) {
    if (remember && state.currentPath) state.history = [...state.history, state.currentPath]
    state.currentPath = path
    return analyze('analyze_folder', { path }, 'Failed to analyze folder:')
  }

  // Only entries with subfolders open; files and folders of files only do nothing.
  function openItem(item) {
    if (item.folder_count > 0) return openFolder(item.path)
    return undefined
  }

  function back() {
    if (!state.history.length) return undefined
    const previous = state.history[state.history.length - 1]
    state.history = state.history.slice(0, -1)
    return openFolder(previous, { remember: false })
  }

  function home() {
    state.currentPath = null
    state.history = []
    state.items = []
  }

  return { selectedSize, canScan, canClean, toggle, scan, clean, loadOverview, openDrive, openFolder, openItem, back, home }
}
