import { getErrorMessage } from '../../services/privileged.js'
import { shownError } from '../../services/missingTool.js'
import { APPS, appById } from './catalogue.js'

const CATEGORY = 'AppInstaller'
const PROGRESS_HIDE_MS = 3000

// Catalogue ids found in winget's list output. The match is a substring of the whole text,
// so `Mozilla.Firefox` counts as installed when only `Mozilla.Firefox.MSIX.Nightly` is.
export function detectInstalledIds(listOutput, apps = APPS) {
  const text = String(listOutput ?? '').toLowerCase()
  return apps.filter((a) => text.includes(a.id.toLowerCase())).map((a) => a.id)
}

// The rows of winget's list table: the lines after the first one holding "---", split at
// runs of two or more blanks; a row needs three parts and an id without blanks.
export function parseWingetList(listOutput) {
  const lines = String(listOutput ?? '').split(/\r?\n/)
  const rule = lines.findIndex((l) => l.includes('---'))
  if (rule < 0) return []
  const rows = []
  for (const line of lines.slice(rule + 1)) {
    if (!line.trim()) continue
    const parts = line.trim().split(/\s{2,}/)
    if (parts.length < 3) continue
    const [name, id, version, source] = parts
    if (!id || /\s/.test(id)) continue
    rows.push({ name, id, version: version || 'Unknown', source: source || 'Unknown' })
  }
  return rows
}

// The backup file's object, keys in the file's order.
export function buildBackup({ installedIds, rows, deviceName, now }) {
  const byId = new Map(rows.map((r) => [r.id.toLowerCase(), r]))
  const apps = installedIds.map((id) => {
    const row = byId.get(id.toLowerCase())
    return { id, name: appById(id)?.name ?? id, version: row?.version ?? 'Unknown', source: row?.source ?? 'winget' }
  })
  return { version: '1.0', createdAt: now.toISOString(), deviceName, apps }
}

export const backupFileName = (now) => `mykestrix-apps-backup-${now.toISOString().slice(0, 10)}.json`

// A backup file's object, or null when it is not one (no "apps" array).
export function readBackup(text) {
  const data = JSON.parse(text)
  if (!data || typeof data !== 'object' || !Array.isArray(data.apps)) return null
  return data
}

// Entries shown for a search text and a category.
export function filterApps(apps, search, category) {
  const needle = search.trim().toLowerCase()
  return apps.filter((a) => (category === 'all' || a.category === category)
    && (!needle || a.name.toLowerCase().includes(needle) || a.info.toLowerCase().includes(needle)))
}

export function initialInstallerState() {
  return {
    winget: 'unchecked', // 'available' | 'unavailable'
    checking: false,
    detecting: false,
    installed: [],
    selected: [],
    uninstalling: [],
    progress: null, // { status, current, total, currentApp }
    backup: null,
    backupSelected: [],
    installing: false,
    exporting: false,
    restoring: false,
  }
}

// What the App installer page does, over `state`, with its outside parts passed in.
export function createAppInstaller({ invoke, toast, logger, dialog, fs, state, now = () => new Date(), later = setTimeout, out = console }) {
  const hideProgressLater = () => later(() => { state.progress = null }, PROGRESS_HIDE_MS)
  const markInstalled = (id) => { if (!state.installed.includes(id)) state.installed.push(id) }

  async function detect() {
    state.detecting = true
    const toastId = toast.loading('Detecting installed apps...')
    try {
      state.installed = detectInstalledIds(await invoke('winget_list'))
      toast.success(`Found ${state.installed.length} installed apps`, { id: toastId })
    } catch (error) {
      out.error('Failed to check installed apps:', error)
      toast.error('Failed to detect installed apps', { id: toastId })
    } finally {
      state.detecting = false
    }
  }

  async function check() {
    state.checking = true
    let available = false
    try {
      available = (await invoke('check_winget_available')) === true
    } catch {
      available = false
    }
    state.winget = available ? 'available' : 'unavailable'
    state.checking = false
    if (available) {
      toast.success('Winget is available')
      await detect()
    } else {
      toast.error('Winget is not available. Please install it from the Microsoft Store.')
    }
  }

  function toggle(id) {
    const at = state.selected.indexOf(id)
    if (at >= 0) state.selected.splice(at, 1)
    else state.selected.push(id)
  }

  async function installSelected() {
    if (state.installing || state.winget !== 'available' || state.selected.length === 0) return
    const ids = [...state.selected]
    state.installing = true
    logger.info(CATEGORY, 'Starting batch installation', { count: ids.length, apps: ids })
    let success = 0
    let failed = 0
    for (const [index, id] of ids.entries()) {
      const name = appById(id)?.name ?? id
      state.progress = { status: 'Installing...', current: index, total: ids.length, currentApp: name }
      try {
        await invoke('winget_install', { appId: id })
        markInstalled(id)
        logger.info(CATEGORY, `Installed: ${name}`)
        success += 1
      } catch (error) {
        logger.error(CATEGORY, `Failed to install: ${id}`, { error: getErrorMessage(error) })
        failed += 1
      }
    }
    state.progress = { ...state.progress, status: 'Complete', current: ids.length }
    logger.info(CATEGORY, 'Batch installation completed', { success, failed })
    if (failed === 0) toast.success(`Successfully installed ${success} app(s)`)
    else toast.warning(`Installed ${success} app(s), ${failed} failed`)
    state.selected = []
    state.installing = false
    hideProgressLater()
  }

  async function uninstall(id) {
    const name = appById(id)?.name ?? id
    state.uninstalling.push(id)
    logger.info(CATEGORY, `Uninstalling: ${name}`, { appId: id })
    const toastId = toast.loading(`Uninstalling ${name}...`)
    try {
      await invoke('winget_uninstall', { appId: id })
      state.installed = state.installed.filter((i) => i !== id)
      logger.info(CATEGORY, `Uninstalled: ${name}`)
      toast.success(`${name} uninstalled successfully`, { id: toastId })
    } catch (error) {
      logger.error(CATEGORY, `Failed to uninstall: ${name}`, { error: getErrorMessage(error) })
      toast.error(`Failed to uninstall ${name}`, { id: toastId })
    } finally {
      state.uninstalling = state.uninstalling.filter((i) => i !== id)
    }
  }

  async function exportBackup() {
    if (state.exporting || state.winget !== 'available') return
    state.exporting = true
    const toastId = toast.loading('Creating app list backup...')
    try {
      if (state.installed.length === 0) await detect()
      if (state.installed.length === 0) {
        toast.error('No installed apps found from app list', { id: toastId })
        return
      }
      let rows = []
      try {
        rows = parseWingetList(await invoke('winget_list'))
      } catch (error) {
        out.error('Failed to get installed apps with version:', error)
      }
      let deviceName = 'Unknown'
      try {
        deviceName = String(await invoke('get_computer_name')).trim() || 'Unknown'
      } catch {
        deviceName = 'Unknown'
      }
      const at = now()
      const backup = buildBackup({ installedIds: state.installed, rows, deviceName, now: at })
      if (backup.apps.length === 0) {
        toast.error('No apps to backup', { id: toastId })
        return
      }
      const path = await dialog.save({ defaultPath: backupFileName(at), filters: [{ name: 'JSON', extensions: ['json'] }] })
      if (!path) {
        toast.dismiss?.(toastId)
        return
      }
      await fs.writeTextFile(path, JSON.stringify(backup, null, 2))
      toast.success(`Backup saved with ${backup.apps.length} apps`, { id: toastId })
    } catch (error) {
      out.error('Failed to create backup:', error)
      toast.error('Failed to create backup', { id: toastId, description: shownError(error) })
    } finally {
      state.exporting = false
    }
  }

  async function importBackup() {
    if (state.winget !== 'available') return
    try {
      const path = await dialog.open({ multiple: false, filters: [{ name: 'JSON', extensions: ['json'] }] })
      if (!path) return
      const backup = readBackup(await fs.readTextFile(path))
      if (!backup) {
        toast.error('Invalid backup file format')
        return
      }
      state.backup = backup
      state.backupSelected = backup.apps.map((a) => a.id)
    } catch (error) {
      out.error('Failed to load backup:', error)
      toast.error('Failed to load backup file', { description: getErrorMessage(error) })
    }
  }

  async function restore() {
    if (!state.backup || state.restoring || state.backupSelected.length === 0) return
    state.restoring = true
    const apps = state.backup.apps.filter((a) => state.backupSelected.includes(a.id))
    let ok = 0
    let failed = 0
    let skipped = 0
    for (const [index, app] of apps.entries()) {
      state.progress = { status: 'Restoring apps...', current: index + 1, total: apps.length, currentApp: app.name ?? app.id }
      if (state.installed.includes(app.id)) {
        skipped += 1
        continue
      }
      try {
        await invoke('winget_install', { appId: app.id })
        markInstalled(app.id)
        ok += 1
      } catch (error) {
        out.error(`Failed to install ${app.id}:`, error)
        failed += 1
      }
    }
    state.progress = { ...state.progress, status: 'Complete' }
    state.backup = null
    state.restoring = false
    if (failed === 0) toast.success(`Restored ${ok} app(s)${skipped ? `, ${skipped} already installed` : ''}`)
    else toast.warning(`Restored ${ok}, failed ${failed}${skipped ? `, skipped ${skipped}` : ''}`)
    hideProgressLater()
  }

  return { check, detect, toggle, installSelected, uninstall, exportBackup, importBackup, restore }
}
