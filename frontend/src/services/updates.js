import { reactive } from 'vue'
import { toast as sonner } from 'vue-sonner'
import * as shellUpdater from '../shell/updater.js'
import { confirm } from '../shell/dialog.js'
import { relaunch as shellRelaunch } from '../shell/process.js'
import { getErrorMessage } from './privileged.js'
import { logger as pageLogger } from './logger.js'

// The application's own updates: checks, the download with its progress, the install and
// the restart question. Made with its dependencies passed in, so tests run it with doubles.

export const RESTART_QUESTION = 'Update has been installed successfully. The application needs to restart to apply the update. Restart now?'

// {version, body, date}: what the user is shown of an update.
const infoOf = (update) => ({ version: update.version, body: update.body ?? null, date: update.date ?? null })

export function createUpdates({ updater, toast, confirm: ask, relaunch, out = console }) {
  // The update the last check found; installing always installs that one.
  let found = null

  async function checkForUpdates(silent = false) {
    try {
      const update = await updater.check()
      if (update) {
        found = update
        return infoOf(update)
      }
      if (!silent) toast.success("You're up to date!", { description: 'You are already running the latest version of MyKestrix.' })
      return null
    } catch (error) {
      out.error('Update check failed:', error)
      if (!silent) toast.error('Update check failed', { description: 'Failed to check for updates. Please try again later.' })
      return null
    }
  }

  // Downloads and installs the update found, reporting (bytes so far, total or undefined)
  // and the start of the install (`onInstalling`), and only once the installer has
  // succeeded asks whether to restart now. "Later" leaves the installed update for the next
  // start. Answers whether the application is being relaunched.
  async function downloadAndInstall(onProgress, { onInstalling } = {}) {
    if (!found) throw new Error('No update available to install')
    let downloaded = 0
    let total
    await found.download(({ event, data }) => {
      if (event === 'Started') {
        total = data.contentLength ?? undefined
        onProgress?.(0, total)
      } else if (event === 'Progress') {
        downloaded += data.chunkLength
        onProgress?.(downloaded, total)
      } else if (event === 'Finished') {
        onProgress?.(downloaded, total)
      }
    })
    onInstalling?.()
    await found.install()
    const restartNow = await ask(RESTART_QUESTION, { title: 'Restart Required', kind: 'info', okLabel: 'Restart Now', cancelLabel: 'Later' })
    if (restartNow) await relaunch()
    return Boolean(restartNow)
  }

  return { checkForUpdates, downloadAndInstall, hasUpdate: () => found !== null }
}

export function initialUpdateDialogState() {
  return { updateDialogOpen: false, pendingUpdate: null, isDownloadingUpdate: false, isInstallingUpdate: false, downloadProgress: 0 }
}

// One update dialog's state and actions (the App component has one, the Settings page its own):
// {updateDialogOpen, pendingUpdate, isDownloadingUpdate, isInstallingUpdate, downloadProgress}.
export function createUpdateDialog({ updates, logger, toast, state = reactive(initialUpdateDialogState()) }) {
  function show(info) {
    state.pendingUpdate = info
    state.updateDialogOpen = true
  }

  // "Check Now": a check that reports its outcome; a found update opens this dialog.
  async function checkNow() {
    const info = await updates.checkForUpdates(false)
    if (info) show(info)
    return info
  }

  async function installPendingUpdate() {
    if (!state.pendingUpdate) return
    state.isDownloadingUpdate = true
    state.downloadProgress = 0
    try {
      const relaunching = await updates.downloadAndInstall((downloaded, total) => {
        if (total > 0) state.downloadProgress = Math.min(100, Math.round((downloaded / total) * 100))
      }, {
        onInstalling: () => {
          state.isDownloadingUpdate = false
          state.isInstallingUpdate = true
        },
      })
      state.isDownloadingUpdate = false
      state.isInstallingUpdate = true
      // "Later": the update is installed and waits for the next start; the dialog has done its job.
      if (!relaunching) {
        state.isInstallingUpdate = false
        state.updateDialogOpen = false
      }
    } catch (error) {
      logger.error('Update', 'Failed to install update', { error: getErrorMessage(error) })
      state.isDownloadingUpdate = false
      state.isInstallingUpdate = false
      state.downloadProgress = 0
      state.updateDialogOpen = false
      toast.error('Update installation failed', { description: 'Failed to install the update. Please try again.' })
    }
  }

  return { state, show, checkNow, installPendingUpdate }
}

// The start-up check: silent, only when the feature and the setting allow it; the dialog
// waits while the start-up is loading or the first-run tour runs (`isBusy`), and opens when
// `release` is called after that.
export function createStartupUpdateCheck({ updates, dialog, logger, featureEnabled, settingEnabled, isBusy }) {
  let deferred = null

  async function checkForAppUpdate() {
    if (!featureEnabled()) return
    if (!settingEnabled()) {
      logger.debug('Update', 'Startup update check skipped (disabled in settings)')
      return
    }
    const info = await updates.checkForUpdates(true)
    if (!info) {
      logger.debug('Update', 'No update available at startup')
      return
    }
    logger.info('Update', 'Update available at startup', { version: info.version })
    if (isBusy()) deferred = info
    else dialog.show(info)
  }

  // Called when whatever made the dialog wait is over.
  function release() {
    if (!deferred || isBusy()) return
    const info = deferred
    deferred = null
    dialog.show(info)
  }

  return { checkForAppUpdate, release, isDeferred: () => deferred !== null }
}

// The page's one set of updates: the update found is shared by every dialog of the page.
let shared = null
export function useUpdates() {
  shared ??= createUpdates({ updater: shellUpdater, toast: sonner, confirm, relaunch: shellRelaunch })
  return shared
}

// A dialog of its own over the page's updates: what the Settings page's "Check Now" uses
// (`checkNow()`, then `installPendingUpdate()` from the dialog's install event).
export function useUpdateDialog() {
  return createUpdateDialog({ updates: useUpdates(), logger: pageLogger, toast: sonner })
}
