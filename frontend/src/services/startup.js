import { getErrorMessage, getPrivilegedErrorCode, sleep as realSleep } from './privileged.js'

export const STEP_ATTEMPTS = 3
export const HELPER_POLL_MS = 500
export const MONITOR_DEADLINE_MS = 120000
export const STATS_REQUEST_MS = 60000
export const STATS_PAUSE_MS = 500
export const STARTUP_TIMEOUT_MS = 180000

export const TIMEOUT_ERROR = 'Application initialization timed out. Please restart the application.'
export const TIMEOUT_DIALOG_TEXT = [
  'The application failed to initialize within the expected time. This may be due to system resource constraints or backend services not responding.',
  '',
  'Please try restarting the application. If the problem persists, consider:',
  '',
  '• Running as Administrator',
  '• Checking your system resources',
  '• Ensuring no antivirus is blocking the app',
].join('\n')

// A failure whose message is shown on the failure screen as it stands.
export class StartupFailure extends Error {}

export const errorText = (error) => (error instanceof Error ? `Error: ${error.message}` : typeof error === 'string' ? error : getErrorMessage(error))

export function initialStartupState() {
  return {
    isLoading: true,
    isAvailable: true,
    showMainApp: false,
    initializationError: null,
    initializationProgress: 'Starting application...',
    prerequisites: { isAdmin: false, wingetAvailable: false, windowsVersion: 'Unknown', isCompatible: true },
  }
}

function withTimeout(promise, ms, message, sleep) {
  return Promise.race([promise, sleep(ms).then(() => { throw new Error(message) })])
}

// The start-up of the whole system as the main page drives it. `deps` holds the stores
// and the shell calls, so the sequence runs the same against the real back end and in
// tests: {state, settings, helper, system, logger, invoke, showWindow, afterRender,
// registerCloseHandler, showTimeoutDialog, closeWindow, trayStatus, appVersion, sleep, now, chat,
// gameLauncher (the game launcher store, whose active session the close sequence ends),
// osd (the OSD bridge: its listeners are attached, started and the OSD window prewarmed),
// checkFirstRunTour (asks the first-run tour whether to offer itself), beforeShow (settles when
// what the pages read on opening is loaded),
// initAlerts (sets up the system alerts)}.
export function createStartup(deps) {
  const sleep = deps.sleep ?? realSleep
  const now = deps.now ?? (() => Date.now())
  const { state, settings, helper, system, logger } = deps

  // Each step goes to the page log with its time too: where a slow or stuck start spent it.
  const step = (text) => {
    state.initializationProgress = text
    logger.debug?.('App', `Start-up step: ${text}`)
  }

  async function retried(label, body) {
    let last
    for (let attempt = 1; attempt <= STEP_ATTEMPTS; attempt++) {
      try {
        return await body()
      } catch (error) {
        last = error
        if (attempt < STEP_ATTEMPTS) await sleep(1000 * 2 ** (attempt - 1))
      }
    }
    throw new StartupFailure(`${label} failed after ${STEP_ATTEMPTS} attempts: ${errorText(last)}`)
  }

  async function startHelper() {
    step('Starting MyKestrix service...')
    let answer = await helper.requestStart('hardware-monitoring')
    // The inventories of the system-services step come from the back end alone: they are
    // asked for now, beside the status poll, and taken at that step, which sets them.
    if (answer.status === 'starting' || answer.status === 'stopped') system.prefetchInventories()
    while (answer.status === 'starting' || answer.status === 'stopped') {
      await sleep(HELPER_POLL_MS)
      answer = await helper.refreshStatus()
    }
    if (answer.status !== 'ready') throw new StartupFailure(answer.message || `MyKestrix service is ${answer.status}`)
  }

  async function waitForMonitor() {
    step('Waiting for hardware monitor...')
    const deadline = now() + MONITOR_DEADLINE_MS
    let lastError = null
    while (now() < deadline) {
      const left = deadline - now()
      let failure = null
      try {
        await withTimeout(system.updateSystemStats({ throwOnError: true }), Math.min(STATS_REQUEST_MS, left),
          'Hardware monitor stats request timed out', sleep)
      } catch (error) {
        failure = error
      }
      if (!failure && system.hardwareMonitorStatus === 'ready' && system.systemStats) {
        step('Hardware monitor ready...')
        return
      }
      lastError = system.hardwareMonitorError || (failure ? getErrorMessage(failure) : null) || 'Hardware monitor is not ready yet'
      if (failure) {
        const code = getPrivilegedErrorCode(failure)
        if (code === 'PRIVILEGED_HELPER_DENIED') throw new StartupFailure(getErrorMessage(failure))
        if (['PRIVILEGED_HELPER_NOT_RUNNING', 'PRIVILEGED_HELPER_STARTING', 'PRIVILEGED_HELPER_UNAVAILABLE'].includes(code)) {
          const status = await helper.refreshStatus()
          if (status.status === 'denied') throw new StartupFailure(status.message || 'Administrator access was denied')
        }
        logger.warn('App', 'Hardware monitor readiness check failed during startup', { error: getErrorMessage(failure) })
      }
      await sleep(STATS_PAUSE_MS)
    }
    throw new StartupFailure(`Hardware monitor did not become ready before startup timeout.${lastError ? ` Last error: ${lastError}` : ''}`)
  }

  async function checkPrerequisites() {
    step('Checking system prerequisites...')
    const p = state.prerequisites
    try {
      const version = String(await deps.invoke('get_windows_version')).trim()
      p.windowsVersion = version
      const build = version.match(/10\.0\.(\d+)/)
      if (build) p.isCompatible = Number(build[1]) >= 17763
    } catch {
      // the version stays "Unknown"
    }
    try { p.isAdmin = Boolean(await deps.invoke('check_admin_privileges')) } catch { p.isAdmin = false }
    try { p.wingetAvailable = Boolean(await deps.invoke('check_winget_available')) } catch { p.wingetAvailable = false }
  }

  async function systemServices() {
    try {
      step('Loading disk metadata...')
      await system.initializeDiskMetadata()
      step('Loading system information...')
      const haveStats = system.hardwareMonitorStatus === 'ready' && system.systemStats
      await Promise.all([
        system.updateBatteryInfo(), system.updateWmiInfo(), system.updateMonitorInfo(), system.updateStorageInfo(),
        ...(haveStats ? [] : [system.updateSystemStats()]),
      ])
      step('Starting system monitoring...')
      system.startPolling()
      step('Initializing system alerts...')
      await deps.initAlerts?.()
    } catch (error) {
      throw new Error(`Failed to initialize system services: ${errorText(error)}`)
    }
  }

  function fail(message) {
    console.error('Application initialization failed:', message)
    state.initializationError = message
    state.isLoading = false
    state.isAvailable = false
    deps.trayStatus?.('Initialization failed')
    state.showMainApp = false
  }

  let timeoutTimer = null

  function armTimeout() {
    timeoutTimer = setTimeout(async () => {
      if (!state.isLoading) return
      state.initializationError = TIMEOUT_ERROR
      state.isLoading = false
      state.isAvailable = false
      try {
        await deps.showTimeoutDialog(TIMEOUT_DIALOG_TEXT)
      } finally {
        await deps.closeWindow()
      }
    }, STARTUP_TIMEOUT_MS)
  }

  async function run() {
    try {
      step('Loading application settings...')
      await retried('Settings store initialization', () => settings.loadSettings())
      settings.applyTheme(settings.settings.theme)
      armTimeout()
      deps.registerCloseHandler?.()
      await startHelper()
      await waitForMonitor()
      await deps.osd?.setupEventListener()
      await checkPrerequisites()
      if (settings.settings.loggingEnabled) {
        logger.enable()
        logger.info('App', 'Application starting', { version: deps.appVersion?.() })
      }
      await retried('System services initialization', systemServices)
      if (deps.osd) {
        step('Starting OSD event listener...')
        deps.osd.startWmiEventListener()
      }
      step('Application ready!')
      state.isLoading = false
      state.isAvailable = true
      state.initializationError = null
      deps.osd?.prewarmOsdWindow()
      // What the pages read when they open (the support addresses) is in place first.
      await deps.beforeShow?.()
      // On a first start the tour's welcome dialog comes up with the pages.
      if (!settings.settings.firstRunTourCompleted) deps.checkFirstRunTour?.()
      state.showMainApp = true
      await deps.afterRender?.()
      await deps.showWindow()
      return true
    } catch (error) {
      if (!state.isLoading && !state.isAvailable) return false // the time-out got there first
      fail(error instanceof StartupFailure ? error.message : errorText(error))
      await deps.showWindow().catch((e) => console.error('Unable to show the main window:', e))
      return false
    } finally {
      if (timeoutTimer) clearTimeout(timeoutTimer)
      timeoutTimer = null
    }
  }

  // The main window's close request: end the support chat, revert the tweaks of a running
  // game session, stop the helper (which carries the reverts out, so it goes last), then
  // let the window go.
  async function onCloseRequested() {
    try {
      deps.chat?.close()
    } catch {
      // The chat is closing with the window either way.
    }
    const launcher = deps.gameLauncher?.()
    if (launcher?.activeSession?.tweaksApplied?.length) {
      try {
        logger.info('App', 'App closing - reverting game tweaks')
        await launcher.endSession()
        logger.info('App', 'Game tweaks reverted successfully on app close')
      } catch (error) {
        logger.error('App', 'Failed to revert game tweaks on close', { error: getErrorMessage(error) })
      }
    }
    try {
      await helper.stop()
      logger.info('App', 'MyKestrix service stop requested on app close')
    } catch (error) {
      logger.warn('App', 'Failed to stop MyKestrix service on app close', { error: getErrorMessage(error) })
    }
  }

  return { run, onCloseRequested }
}
