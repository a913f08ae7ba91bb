import { getErrorMessage } from '../../services/privileged.js'

const CATEGORY = 'Backup'
export const DEFAULT_DESCRIPTION = 'MyKestrix Backup'

const TYPES = {
  0: 'Application Install',
  1: 'Application Uninstall',
  10: 'Device Driver Install',
  12: 'Windows Update',
  13: 'Cancel Update',
  17: 'Manual Checkpoint',
}
export const restorePointType = (type) => TYPES[type] ?? `Unknown (${type})`

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December']
const two = (n) => String(n).padStart(2, '0')

// A WMI date-time ("20250305093000.000000-000"): its 14 leading digits in local time; the
// zone suffix is not read. "March 5, 2025 at 09:30".
export function formatCreationTime(text, out = console) {
  if (!text) return 'N/A'
  try {
    const m = /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})/.exec(text)
    if (!m) throw new Error(`not a WMI date-time: ${text}`)
    const [year, month, day, hour, minute, second] = m.slice(1).map(Number)
    const date = new Date(year, month - 1, day, hour, minute, second)
    if (Number.isNaN(date.getTime()) || date.getMonth() !== month - 1) throw new Error(`not a date: ${text}`)
    return `${MONTHS[date.getMonth()]} ${date.getDate()}, ${date.getFullYear()} at ${two(date.getHours())}:${two(date.getMinutes())}`
  } catch (error) {
    out.error('Error formatting date:', error)
    return text
  }
}

export function initialRestoreState() {
  return { points: [], status: { type: null, message: '' }, busy: false, description: '' }
}

// What the Restore points page does, over `state`, with its outside parts passed in.
export function createRestorePoints({ invoke, ask, logger, state, out = console }) {
  const banner = (type, message) => { state.status = { type, message } }

  async function load() {
    state.busy = true
    banner('info', 'Loading restore points...')
    try {
      const answer = await invoke('get_restore_points')
      state.points = answer?.restore_points ?? []
      banner('success', `Successfully loaded ${state.points.length} restore points`)
    } catch (error) {
      out.error('Error fetching restore points:', error)
      banner('error', 'Failed to load restore points. Please try again.')
    } finally {
      state.busy = false
    }
  }

  async function create(description) {
    if (!description || !description.trim()) {
      banner('error', 'Please enter a description for the restore point')
      return
    }
    state.busy = true
    banner('info', 'Creating restore point...')
    logger.info(CATEGORY, 'Creating restore point', { description })
    try {
      await invoke('create_restore_point', { description })
      logger.info(CATEGORY, 'Restore point created', { description })
      banner('success', 'Restore point created successfully')
      state.description = ''
    } catch (error) {
      logger.error(CATEGORY, 'Failed to create restore point', { error: getErrorMessage(error) })
      banner('error', 'Failed to create restore point. Please try again.')
      state.busy = false
      return
    }
    await load()
  }

  async function restore(sequenceNumber) {
    state.busy = true
    banner('info', 'Restoring system to selected point...')
    logger.info(CATEGORY, 'Restoring system', { sequenceNumber })
    try {
      await invoke('restore_restore_point', { sequenceNumber })
      logger.info(CATEGORY, 'System restored successfully', { sequenceNumber })
      banner('success', 'System successfully restored to selected point')
    } catch (error) {
      logger.error(CATEGORY, 'Failed to restore system', { error: getErrorMessage(error) })
      banner('error', 'Failed to restore system. Please try again.')
    } finally {
      state.busy = false
    }
  }

  async function deleteAll() {
    const yes = await ask('This action cannot be reverted.Are you sure?', { title: 'MyKestrix', kind: 'warning' })
    if (!yes) return
    state.busy = true
    banner('info', 'Deleting all restore points...')
    logger.info(CATEGORY, 'Deleting all restore points')
    try {
      await invoke('delete_all_restore_point')
      logger.info(CATEGORY, 'All restore points deleted')
      banner('success', 'All restore points deleted successfully')
    } catch (error) {
      logger.error(CATEGORY, 'Failed to delete restore points', { error: getErrorMessage(error) })
      banner('error', 'Failed to delete restore points. Please try again.')
      state.busy = false
      return
    }
    await load()
  }

  const openSettings = () => invoke('open_windows_tool', { toolId: 'restore-points' }).catch(() => {})

  return { load, create, restore, deleteAll, openSettings }
}
