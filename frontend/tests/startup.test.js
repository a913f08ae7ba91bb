import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { reactive, watch } from 'vue'
import { useSystemStore } from '../src/stores/system.js'
import { useSettingsStore } from '../src/stores/settings.js'
import { usePrivilegedHelperStore } from '../src/stores/privilegedHelper.js'
import { createStartup, initialStartupState, TIMEOUT_DIALOG_TEXT, TIMEOUT_ERROR } from '../src/services/startup.js'
import { createTrayProgress, stepPercentage } from '../src/services/trayProgress.js'
import { installBridge, storeHandlers } from './bridge.js'
import { initSystemAlerts } from '../src/services/systemAlerts.js'
import * as notifier from '../src/shell/notification.js'

vi.mock('vue-sonner', () => ({ toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() } }))

const STATS = { cpu: { name: 'AMD Ryzen' }, gpus: [], disks: [], network_adapters: [], battery: { name: '' } }
const quietLogger = { enable: vi.fn(), info: vi.fn(), warn: vi.fn(), debug: vi.fn(), error: vi.fn() }

describe('tray progress', () => {
  it.each([
    ['Starting application...', 5], ['Loading application settings...', 30], ['Starting MyKestrix service...', 10],
    ['Waiting for hardware monitor...', 35], ['Starting OSD event listener...', 45], ['Checking system prerequisites...', 15],
    ['Loading disk metadata...', 55], ['Loading system information...', 70], ['Application ready!', 100],
    ['step 42 of many', 42], ['at 250 now', 100], ['Initialization failed', 10],
  ])('%s is %i %%', (text, percent) => expect(stepPercentage(text)).toBe(percent))

  it('never goes backwards and says Ready at 100', async () => {
    const shown = []
    const update = createTrayProgress(async (t) => { shown.push(t) })
    for (const t of ['Starting application...', 'Loading application settings...', 'Starting MyKestrix service...', 'Waiting for hardware monitor...', 'Application ready!', 'Initialization failed'])
      await update(t)
    expect(shown).toEqual([
      'MyKestrix - 5% - Starting application...',
      'MyKestrix - 30% - Loading application settings...',
      'MyKestrix - 35% - Waiting for hardware monitor...',
      'MyKestrix - Ready',
    ])
  })

  it('only writes a failing tooltip call to the console', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await expect(createTrayProgress(() => Promise.reject('no tray'))('Application ready!')).resolves.toBeUndefined()
    expect(warn).toHaveBeenCalledWith('Unable to update tray startup status:', 'no tray')
    warn.mockRestore()
  })
})

describe('start-up sequence', () => {
  let helperAnswers
  let statsAnswer
  let bridge
  let deps
  let state

  beforeEach(() => {
    vi.useFakeTimers()
    for (const m of ['error', 'warn', 'log', 'debug']) vi.spyOn(console, m).mockImplementation(() => {})
    setActivePinia(createPinia())
    helperAnswers = [{ status: 'starting', message: null, error_code: null }, { status: 'ready', message: null, error_code: null }]
    statsAnswer = () => STATS
    bridge = installBridge({
      ...storeHandlers(),
      start_privileged_helper: () => helperAnswers.shift(),
      get_privileged_helper_status: () => helperAnswers.shift() ?? { status: 'ready', message: null, error_code: null },
      stop_privileged_helper: () => ({ status: 'stopped', message: null, error_code: null }),
      get_system_stats: () => statsAnswer(),
      get_battery_info: () => ({}),
      get_wmic_info: () => ({}),
      get_display_info: () => ({ monitors: [] }),
      get_storage_info: () => ({ disks: [] }),
      refresh_disk_metadata: () => null,
      get_windows_version: () => ' 10.0.19045 ',
      check_admin_privileges: () => true,
      check_winget_available: () => { throw 'winget missing' },
    })
    state = reactive(initialStartupState())
    deps = {
      state,
      settings: useSettingsStore(),
      helper: usePrivilegedHelperStore(),
      system: useSystemStore(),
      logger: quietLogger,
      invoke: (cmd, args) => window.__MK_IPC__.invoke(cmd, args),
      showWindow: vi.fn(async () => {}),
      afterRender: vi.fn(async () => {}),
      registerCloseHandler: vi.fn(),
      showTimeoutDialog: vi.fn(async () => {}),
      closeWindow: vi.fn(async () => {}),
      trayStatus: vi.fn(),
    }
  })
  afterEach(() => {
    deps.system.stopPolling()
    vi.useRealTimers()
    vi.restoreAllMocks()
    delete window.__MK_IPC__
  })

  it('starts the helper, waits for statistics, loads the inventories, polls and shows the window', async () => {
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(600) // one helper status poll; the statistics poller has not ticked yet
    expect(await run).toBe(true)
    expect(state).toMatchObject({ isLoading: false, isAvailable: true, showMainApp: true, initializationError: null, initializationProgress: 'Application ready!' })
    expect(state.prerequisites).toEqual({ isAdmin: true, wingetAvailable: false, windowsVersion: '10.0.19045', isCompatible: true })
    expect(bridge.calls.find((c) => c.cmd === 'start_privileged_helper').args).toEqual({ reason: 'hardware-monitoring' })
    expect(deps.system.isPolling()).toBe(true)
    expect(deps.showWindow).toHaveBeenCalledTimes(1)
    expect(deps.afterRender.mock.invocationCallOrder[0]).toBeLessThan(deps.showWindow.mock.invocationCallOrder[0])
    expect(deps.registerCloseHandler).toHaveBeenCalledTimes(1)
    // The statistics came with the readiness check; the inventory step does not ask again.
    expect(bridge.count('get_system_stats')).toBe(1)
  })

  it('asks for the inventories beside the status poll and sets them at the system-services step, each asked once', async () => {
    const INVENTORIES = { get_battery_info: 'batteryInfo', get_wmic_info: 'wmiInfo', get_display_info: 'monitorInfo', get_storage_info: 'storageInfo' }
    for (const cmd of Object.keys(INVENTORIES)) bridge.handlers[cmd] = () => ({ from: cmd })
    const setAt = {}
    for (const [cmd, field] of Object.entries(INVENTORIES)) {
      watch(() => deps.system[field], (value) => { if (value) setAt[cmd] = state.initializationProgress }, { flush: 'sync' })
    }
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(100) // within the helper's status poll
    expect(state.initializationProgress).toBe('Starting MyKestrix service...')
    const firstStatus = bridge.calls.findIndex((c) => c.cmd === 'get_privileged_helper_status')
    for (const cmd of Object.keys(INVENTORIES)) {
      expect(bridge.count(cmd)).toBe(1)
      expect(firstStatus === -1 || bridge.calls.findIndex((c) => c.cmd === cmd) < firstStatus).toBe(true)
    }
    expect(setAt).toEqual({})
    await vi.advanceTimersByTimeAsync(600)
    expect(await run).toBe(true)
    for (const [cmd, field] of Object.entries(INVENTORIES)) {
      expect(bridge.count(cmd)).toBe(1)
      expect(deps.system[field]).toEqual({ from: cmd })
      expect(setAt[cmd]).toBe('Loading system information...')
    }
  })

  it('asks an inventory again at its step when the early answer failed', async () => {
    let wmiCalls = 0
    bridge.handlers.get_wmic_info = () => {
      wmiCalls += 1
      if (wmiCalls === 1) throw 'WMI not ready'
      return { second: true }
    }
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(3000) // the poll, then the inventory's own retry pause
    expect(await run).toBe(true)
    expect(wmiCalls).toBe(2)
    expect(deps.system.wmiInfo).toEqual({ second: true })
  })

  it('shows the pages only once what they read on opening has loaded', async () => {
    let loaded
    deps.beforeShow = vi.fn(() => new Promise((resolve) => { loaded = resolve }))
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(600)
    expect(deps.beforeShow).toHaveBeenCalledTimes(1)
    expect(state.showMainApp).toBe(false)
    expect(deps.showWindow).not.toHaveBeenCalled()
    loaded()
    expect(await run).toBe(true)
    expect(state.showMainApp).toBe(true)
    expect(deps.showWindow).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['a first start offers the tour before the pages show', undefined, 1],
    ['a start after the tour was done offers nothing', true, 0],
  ])('%s', async (_name, completed, offers) => {
    if (completed !== undefined) await deps.settings.saveSetting('firstRunTourCompleted', completed)
    const shownWhenOffered = []
    deps.checkFirstRunTour = vi.fn(() => shownWhenOffered.push(state.showMainApp))
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(600)
    expect(await run).toBe(true)
    expect(deps.checkFirstRunTour).toHaveBeenCalledTimes(offers)
    expect(shownWhenOffered).toEqual(offers ? [false] : [])
  })

  it('ends on the failure screen with the denied text when the elevation prompt is declined', async () => {
    helperAnswers = []
    bridge.handlers.start_privileged_helper = () => { throw { code: 'PRIVILEGED_HELPER_DENIED', message: 'The user declined the prompt' } }
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(1000)
    expect(await run).toBe(false)
    expect(deps.helper.status).toBe('denied')
    expect(deps.helper.errorCode).toBe('PRIVILEGED_HELPER_DENIED')
    expect(state).toMatchObject({ isLoading: false, isAvailable: false, showMainApp: false, initializationError: 'Administrator access was denied.' })
    expect(deps.showWindow).toHaveBeenCalledTimes(1)
    expect(deps.trayStatus).toHaveBeenCalledWith('Initialization failed')
    expect(bridge.count('get_system_stats')).toBe(0)
  })

  it('fails with the answer\'s status when the helper ends up in error without a message', async () => {
    helperAnswers = [{ status: 'error', message: null, error_code: null }]
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(1000)
    await run
    expect(state.initializationError).toBe('MyKestrix service is error')
  })

  it('gives up after 120 s without statistics and names the last error', async () => {
    statsAnswer = () => { throw 'PRIVILEGED_HELPER_STARTING: sensors warming up' }
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(121000)
    expect(await run).toBe(false)
    expect(state.initializationError).toBe('Hardware monitor did not become ready before startup timeout. Last error: PRIVILEGED_HELPER_STARTING: sensors warming up')
    expect(quietLogger.warn).toHaveBeenCalledWith('App', 'Hardware monitor readiness check failed during startup', { error: 'PRIVILEGED_HELPER_STARTING: sensors warming up' })
    expect(deps.showTimeoutDialog).not.toHaveBeenCalled()
  })

  it('fails at once when a readiness check finds the helper denied', async () => {
    statsAnswer = () => { throw 'PRIVILEGED_HELPER_NOT_RUNNING: gone' }
    helperAnswers = [{ status: 'ready' }, { status: 'denied', message: 'Administrator access was denied.', error_code: 'PRIVILEGED_HELPER_DENIED' }]
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(1000)
    expect(await run).toBe(false)
    expect(state.initializationError).toBe('Administrator access was denied.')
  })

  it('shows the time-out dialog after 180 s of a hanging start and then closes the window', async () => {
    helperAnswers = [{ status: 'starting' }]
    bridge.handlers.get_privileged_helper_status = () => ({ status: 'starting', message: null, error_code: null })
    createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(179999)
    expect(deps.showTimeoutDialog).not.toHaveBeenCalled()
    expect(state.isLoading).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(state).toMatchObject({ isLoading: false, isAvailable: false, initializationError: TIMEOUT_ERROR })
    expect(deps.showTimeoutDialog).toHaveBeenCalledWith(TIMEOUT_DIALOG_TEXT)
    expect(deps.closeWindow).toHaveBeenCalledTimes(1)
    expect(TIMEOUT_DIALOG_TEXT).toContain('\n\nPlease try restarting the application. If the problem persists, consider:\n\n• Running as Administrator\n')
  })

  it('sets up the alerts after the poller: asks for the permission once and starts one monitor', async () => {
    Object.assign(bridge.handlers, storeHandlers({ 'settings.json': { alerts: { enabled: true, driverUpdateCheck: false, cooldownSeconds: 60, cpuTempThreshold: 85 } } }))
    bridge.handlers['plugin:notification|is_permission_granted'] = () => false
    bridge.handlers['plugin:notification|request_permission'] = () => 'denied'
    const steps = []
    let monitor = null
    let made = 0
    deps.initAlerts = async () => {
      steps.push(state.initializationProgress)
      const before = monitor
      monitor = await initSystemAlerts({ settings: deps.settings, system: deps.system, notifier, invoke: deps.invoke, driverApi: {} }, monitor)
      if (monitor !== before) made += 1
      expect(deps.system.isPolling()).toBe(true)
    }
    const run = createStartup(deps).run()
    await vi.advanceTimersByTimeAsync(600)
    expect(await run).toBe(true)
    expect(steps).toEqual(['Initializing system alerts...'])
    expect(bridge.count('plugin:notification|request_permission')).toBe(1)
    expect(made).toBe(1)
    expect(monitor.state.isMonitoring).toBe(true)
    monitor.dispose()
  })

  it('closes the support chat, then stops the helper on close and logs it', async () => {
    const order = []
    deps.chat = { close: () => { order.push('chat'); throw new Error('socket gone') } }
    bridge.handlers.stop_privileged_helper = () => { order.push('helper'); return { status: 'stopped', message: null, error_code: null } }
    const startup = createStartup(deps)
    await startup.onCloseRequested()
    expect(order).toEqual(['chat', 'helper'])
    expect(bridge.count('stop_privileged_helper')).toBe(1)
    expect(deps.helper.status).toBe('stopped')
    expect(quietLogger.info).toHaveBeenCalledWith('App', 'MyKestrix service stop requested on app close')
  })
})

describe('privileged helper store', () => {
  beforeEach(() => setActivePinia(createPinia()))
  afterEach(() => { delete window.__MK_IPC__ })

  it('shares one start request between concurrent callers', async () => {
    let release
    const bridge = installBridge({ start_privileged_helper: () => new Promise((r) => { release = () => r({ status: 'ready', message: null, error_code: null }) }) })
    const helper = usePrivilegedHelperStore()
    const a = helper.requestStart('one')
    const b = helper.requestStart('two')
    expect(helper.status).toBe('starting')
    release()
    expect(await a).toEqual({ status: 'ready', message: null, error_code: null })
    expect(await b).toEqual(await a)
    expect(bridge.count('start_privileged_helper')).toBe(1)
  })

  it.each([
    [{ code: 'PRIVILEGED_HELPER_UNAVAILABLE', message: 'no helper' }, 'unavailable', 'no helper'],
    [{ code: 'PRIVILEGED_OPERATION_FAILED', message: 'spawn failed' }, 'error', 'spawn failed'],
    [{ code: 'PRIVILEGED_HELPER_DENIED', message: 'declined' }, 'denied', 'Administrator access was denied.'],
  ])('a start failing with %j leaves %s', async (failure, status, message) => {
    installBridge({ start_privileged_helper: () => { throw failure } })
    const helper = usePrivilegedHelperStore()
    const answer = await helper.requestStart('x')
    expect(answer.status).toBe(status)
    expect(helper.error).toBe(message)
  })

  it('reads the status into its fields and marks a failed read', async () => {
    installBridge({ get_privileged_helper_status: () => ({ status: 'ready', message: 'ok', error_code: null }) })
    const helper = usePrivilegedHelperStore()
    await helper.refreshStatus()
    expect([helper.status, helper.error, helper.errorCode]).toEqual(['ready', 'ok', null])
    installBridge({ get_privileged_helper_status: () => { throw 'PRIVILEGED_HELPER_UNAVAILABLE: missing' } })
    await helper.refreshStatus()
    expect([helper.status, helper.errorCode]).toEqual(['unavailable', 'PRIVILEGED_HELPER_UNAVAILABLE'])
  })
})
