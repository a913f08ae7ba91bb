import { getErrorMessage } from '../../services/privileged.js'

const CATEGORY = 'DriversBackup'
const TICK_MS = 500

export const initialHalf = () => ({ folder: null, busy: false, message: '', isError: false, progress: 0 })

export function initialDriversBackupState() {
  return { backup: initialHalf(), restore: initialHalf(), lastBackup: null }
}

// The verdict on a restore comes from the helper's text alone: pnputil can exit quietly
// without having added anything.
export function restoreVerdict(text) {
  const answer = String(text ?? '')
  if (!answer.includes('Driver package added successfully') && !answer.includes('Driver package is up-to-date')) return 'failed'
  return answer.includes('Already exists') || answer.includes('up-to-date') ? 'up-to-date' : 'installed'
}

// What the Drivers backup page does, over `state`, with its outside parts passed in.
export function createDriversBackup({ invoke, openDialog, logger, state, out = console, random = Math.random, timers = globalThis }) {
  const tickers = { backup: null, restore: null }
  const say = (half, message, isError = false) => Object.assign(state[half], { message, isError })

  function startProgress(half) {
    state[half].progress = 0
    tickers[half] = timers.setInterval(() => {
      if (state[half].progress < 90) state[half].progress += random() * 10
    }, TICK_MS)
  }
  function stopProgress(half) {
    if (tickers[half] !== null) timers.clearInterval(tickers[half])
    tickers[half] = null
  }

  async function selectFolder(half) {
    if (state[half].busy) return
    const title = half === 'backup' ? 'Select Backup Directory' : 'Select Drivers Directory'
    try {
      const chosen = await openDialog({ directory: true, multiple: false, title })
      if (!chosen) return
      state[half].folder = Array.isArray(chosen) ? chosen[0] : chosen
      say(half, 'Directory selected successfully')
      state.lastBackup = null
    } catch (error) {
      out.error('Failed to select directory:', error)
      say(half, 'Failed to select directory', true)
    }
  }

  async function backup() {
    const half = state.backup
    if (!half.folder || half.busy) return
    const path = half.folder
    half.busy = true
    logger.info(CATEGORY, 'Starting drivers backup', { path })
    say('backup', 'Backing up drivers...')
    startProgress('backup')
    try {
      const answer = await invoke('backup_drivers', { directoryPath: path })
      state.lastBackup = answer
      // An answered backup is not always a good one: the back end reports "nothing to back
      // up" and a failed export with success false or no exported driver.
      if (answer?.success === false || !(Number(answer?.backed_up_count) > 0)) {
        half.progress = 0
        const noDrivers = answer?.success === false && /no third-party drivers/i.test(answer?.message ?? '')
        say('backup', answer?.message || 'Backup failed: no drivers were exported', !noDrivers)
        logger.error(CATEGORY, 'Drivers backup failed', { error: answer?.message })
      } else {
        half.progress = 100
        say('backup', 'Drivers backup completed successfully')
        logger.info(CATEGORY, 'Drivers backup completed', { path })
      }
    } catch (error) {
      half.progress = 0
      const text = getErrorMessage(error)
      say('backup', `Backup failed: ${text}`, true)
      logger.error(CATEGORY, 'Drivers backup failed', { error: text })
    } finally {
      stopProgress('backup')
      half.busy = false
    }
  }

  async function restore() {
    const half = state.restore
    if (!half.folder || half.busy) return
    const path = half.folder
    half.busy = true
    logger.info(CATEGORY, 'Starting drivers restore', { path })
    say('restore', 'Installing drivers...')
    startProgress('restore')
    try {
      const answer = await invoke('install_drivers', { directoryPath: path })
      const verdict = restoreVerdict(answer)
      if (verdict === 'failed') {
        half.progress = 0
        say('restore', 'Installation failed', true)
        logger.error(CATEGORY, 'Drivers restore failed', { path })
      } else {
        half.progress = 100
        if (verdict === 'up-to-date') {
          say('restore', 'Drivers are already up to date')
          logger.info(CATEGORY, 'Drivers already up to date')
        } else {
          say('restore', 'Driver installation completed successfully')
          logger.info(CATEGORY, 'Drivers restore completed', { path })
        }
      }
    } catch (error) {
      half.progress = 0
      const text = getErrorMessage(error)
      say('restore', `Installation failed: ${text}`, true)
      logger.error(CATEGORY, 'Drivers restore error', { error: text })
    } finally {
      stopProgress('restore')
      half.busy = false
    }
  }

  function dispose() {
    stopProgress('backup')
    stopProgress('restore')
  }

  return { selectFolder, backup, restore, dispose }
}
