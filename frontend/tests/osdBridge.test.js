import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import { createOsdBridge } from '../src/services/osdBridge.js'
import { createStartup, initialStartupState } from '../src/services/startup.js'
import { useSystemStore } from '../src/stores/system.js'
import { useSettingsStore } from '../src/stores/settings.js'
import { usePrivilegedHelperStore } from '../src/stores/privilegedHelper.js'
import { installBridge, storeHandlers } from './bridge.js'

vi.mock('vue-sonner', () => ({ toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() } }))

// A back end whose events the test sends: listen() keeps the handlers by event name.
function eventBridge(handlers) {
  const bridge = installBridge(handlers)
  bridge.listeners = {}
  bridge.listen = (event, handler) => {
    ;(bridge.listeners[event] ??= []).push(handler)
    return () => { bridge.listeners[event] = bridge.listeners[event].filter((h) => h !== handler) }
  }
  bridge.send = (event, payload) => { for (const h of bridge.listeners[event] ?? []) h({ event, id: 1, payload }) }
  return bridge
}

const wmi = (data) => ({ type: 'WMI_EVENT', data, message: '', details: null, caps_lock: null, num_lock: null })
const keys = (caps, num) => ({ type: 'KEY_STATUS', data: null, message: '', details: null, caps_lock: caps, num_lock: num })

describe('OSD bridge', () => {
  let bridge
  let osd
  let settings
  let helper
  let out

  beforeEach(async () => {
    setActivePinia(createPinia())
    bridge = eventBridge({
      get_key_status: () => ({ caps_lock: false, num_lock: true, timestamp: 1 }),
      show_osd: () => 'OSD shown',
      prewarm_osd_window: () => { throw 'Failed to create OSD window: no display' },
      start_wmi_event_listener: () => true,
      start_key_monitor: () => null,
      get_privileged_helper_status: () => ({ status: 'stopped', message: null, error_code: null }),
    })
    settings = useSettingsStore()
    helper = usePrivilegedHelperStore()
    out = { warn: vi.fn(), error: vi.fn() }
    osd = createOsdBridge({
      invoke: (cmd, args) => window.__MK_IPC__.invoke(cmd, args),
      listen: (event, handler) => window.__MK_IPC__.listen(event, handler),
      settings, helper, console: out,
    })
    await osd.setupEventListener()
  })
  afterEach(() => {
    osd.cleanupOsdBridge()
    delete window.__MK_IPC__
  })
  const shows = () => bridge.calls.filter((c) => c.cmd === 'show_osd').map((c) => c.args)

  it('shows one touchpad card for two touchpad-off events in a row, with the OSD settings', () => {
    Object.assign(settings.settings, { osdDisplay: 1, osdTheme: 'ocean', osdOpacity: 90, osdBgOpacity: 70, osdSize: 150, osdPosition: 'bottom-right' })
    bridge.send('wmi-event', wmi([0, 0, 34]))
    bridge.send('wmi-event', wmi([0, 0, 34]))
    expect(shows()).toEqual([{ osdType: 'touchpad', value: 'false', displayIndex: 1, theme: 'ocean', opacity: 90, bgOpacity: 70, size: 150, position: 'bottom-right' }])
    expect(osd.state.touchpadEnabled).toBe(false)
    bridge.send('wmi-event', wmi([0, 0, 17]))
    expect(shows().map((a) => a.value)).toEqual(['false', 'true'])
  })

  it('uses the defaults and the application theme when no OSD theme is chosen', () => {
    settings.settings.theme = 'midnight'
    bridge.send('wmi-event', wmi([0, 19, 0]))
    expect(shows()).toEqual([{ osdType: 'powerMode', value: 'Performance Mode', displayIndex: -1, theme: 'midnight', opacity: 100, bgOpacity: 80, size: 100, position: 'top-left' }])
  })

  it.each([
    ['Balanced Mode right after start (already assumed)', [wmi([0, 18, 0])], []],
    ['an unknown power code and touchpad 0', [wmi([0, 5, 0])], []],
    ['no data', [wmi(null)], []],
    ['WMI_START and WMI_ERROR', [{ type: 'WMI_START' }, { type: 'WMI_ERROR', data: [0, 17, 34] }], []],
    ['Silent then Silent', [wmi([0, 17]), wmi([0, 17])], [['powerMode', 'Silent Mode']]],
    ['Caps Lock: the key state read at start is known', [keys(false, true)], []],
    ['Caps Lock on, Num Lock off', [keys(true, false)], [['capsLock', 'true'], ['numLock', 'false']]],
    ['a key report without Num Lock', [keys(true, null)], [['capsLock', 'true']]],
  ])('%s', (_name, events, expected) => {
    for (const e of events) bridge.send('wmi-event', e)
    expect(shows().map((a) => [a.osdType, a.value])).toEqual(expected)
  })

  it('shows nothing while the tray has switched the OSD off, and follows it back on', () => {
    bridge.send('osd-toggled', false)
    expect(settings.settings.osdEnabled).toBe(false)
    bridge.send('wmi-event', wmi([0, 0, 34]))
    expect(shows()).toEqual([])
    bridge.send('osd-toggled', true)
    expect(settings.settings.osdEnabled).toBe(true)
    bridge.send('wmi-event', wmi([0, 0, 17]))
    expect(shows().map((a) => a.value)).toEqual(['true'])
    // The page does not write the file: the back end saved the setting already.
    expect(bridge.count('plugin:store|save')).toBe(0)
  })

  it('follows the setting loaded after the bridge was made', async () => {
    bridge.handlers = Object.assign(bridge.handlers, storeHandlers({ 'settings.json': { osdEnabled: false } }))
    await settings.loadSettings()
    bridge.send('wmi-event', wmi([0, 0, 34]))
    expect(shows()).toEqual([])
    expect(osd.state.osdEnabled).toBe(false)
  })

  it('writes a failing event handler to the console instead of throwing', () => {
    bridge.send('wmi-event', { get type() { throw new Error('bad payload') } })
    expect(out.error).toHaveBeenCalledWith('[FE-EVENT] Error processing event:', expect.any(Error))
  })

  it('starts the listeners and reports each outcome', async () => {
    bridge.handlers.start_wmi_event_listener = () => false
    bridge.handlers.start_key_monitor = () => { throw 'PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running' }
    await osd.startWmiEventListener()
    expect(out.warn).toHaveBeenCalledWith('[FE-WMI] WMI event listener not available on this system')
    expect(out.warn).toHaveBeenCalledWith('[FE-KEY] Key monitor waiting for MyKestrix service')
    expect(bridge.count('get_privileged_helper_status')).toBe(1)

    bridge.handlers.start_wmi_event_listener = () => { throw 'PRIVILEGED_HELPER_DENIED: Administrator access was denied.' }
    bridge.handlers.start_key_monitor = () => { throw 'the pipe broke' }
    await osd.startWmiEventListener()
    expect(helper.status).toBe('denied')
    expect(out.warn).toHaveBeenCalledWith('[FE-WMI] WMI event listener waiting for MyKestrix service')
    expect(out.error).toHaveBeenCalledWith('[FE-KEY] Error starting key monitor:', 'the pipe broke')
  })

  it('prewarms the window and ignores a failure', async () => {
    await expect(osd.prewarmOsdWindow()).resolves.toBeUndefined()
    expect(bridge.count('prewarm_osd_window')).toBe(1)
  })

  it('ends both subscriptions on clean-up', () => {
    osd.cleanupOsdBridge()
    bridge.send('wmi-event', wmi([0, 0, 34]))
    bridge.send('osd-toggled', false)
    expect(shows()).toEqual([])
    expect(settings.settings.osdEnabled).toBe(true)
  })
})

describe('OSD bridge in the start-up sequence', () => {
  it('attaches the listeners after the monitor, starts them after the system services and prewarms when ready', async () => {
    vi.useFakeTimers()
    for (const m of ['error', 'warn', 'log', 'debug']) vi.spyOn(console, m).mockImplementation(() => {})
    setActivePinia(createPinia())
    const STATS = { cpu: { name: 'AMD Ryzen' }, gpus: [], disks: [], network_adapters: [], battery: { name: '' } }
    const bridge = installBridge({
      ...storeHandlers(),
      start_privileged_helper: () => ({ status: 'ready', message: null, error_code: null }),
      get_privileged_helper_status: () => ({ status: 'ready', message: null, error_code: null }),
      get_system_stats: () => STATS,
      get_battery_info: () => ({}),
      get_wmic_info: () => ({}),
      get_display_info: () => ({ monitors: [] }),
      get_storage_info: () => ({ disks: [] }),
      refresh_disk_metadata: () => null,
      get_windows_version: () => '10.0.22631',
      check_admin_privileges: () => true,
      check_winget_available: () => true,
    })
    const state = reactive(initialStartupState())
    const order = []
    const osd = {
      setupEventListener: vi.fn(async () => { order.push(`listeners during "${state.initializationProgress}"`) }),
      startWmiEventListener: vi.fn(() => { order.push(`start during "${state.initializationProgress}"`); return new Promise(() => {}) }),
      prewarmOsdWindow: vi.fn(() => { order.push(`prewarm loading=${state.isLoading}`); return new Promise(() => {}) }),
    }
    const system = useSystemStore()
    const run = createStartup({
      state, settings: useSettingsStore(), helper: usePrivilegedHelperStore(), system,
      logger: { enable() {}, info() {}, warn() {}, debug() {}, error() {} },
      invoke: (cmd, args) => window.__MK_IPC__.invoke(cmd, args),
      showWindow: async () => {}, afterRender: async () => {}, osd,
    }).run()
    await vi.advanceTimersByTimeAsync(100)
    // The listener start and the prewarm never settle here: the start-up does not wait for them.
    expect(await run).toBe(true)
    expect(order).toEqual([
      'listeners during "Hardware monitor ready..."',
      'start during "Starting OSD event listener..."',
      'prewarm loading=false',
    ])
    expect(bridge.calls.findIndex((c) => c.cmd === 'get_windows_version')).toBeGreaterThan(-1)
    system.stopPolling()
    vi.useRealTimers()
    vi.restoreAllMocks()
    delete window.__MK_IPC__
  })
})
