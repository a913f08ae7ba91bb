import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent } from 'vue'
import { createAppRouter } from '../src/router/index.js'
import ScreenMirror from '../src/pages/screen-mirror/ScreenMirror.vue'
import { installBridge } from './bridge.js'
import { createScreenMirror, initialScreenMirrorState, usbDevices, DEVICE_POLL_MS, STATUS_POLL_MS } from '../src/pages/screen-mirror/controller.js'
import { castOptionsToSend, initialCastOptions, portOf, resetCastOptions } from '../src/pages/screen-mirror/options.js'
import { createToastDouble } from './toastDouble.js'

vi.mock('vue-sonner', () => ({ toast: { loading: () => 1, success() {}, info() {}, warning() {}, error() {} }, Toaster: defineComponent({ render: () => null }) }))

// The page's controller over doubles: `answers` maps a command to a function of its
// arguments (a thrown value fails the call); every call is recorded.
function setup(answers = {}) {
  const state = initialScreenMirrorState()
  const toast = createToastDouble()
  const logs = []
  const logger = Object.fromEntries(['debug', 'info', 'warn', 'error'].map((level) => [level, (category, message, data) => logs.push({ level, category, message, data })]))
  const calls = []
  const invoke = vi.fn(async (cmd, args) => {
    calls.push({ cmd, args })
    const answer = answers[cmd]
    if (!answer) throw `Command ${cmd} not found`
    return answer(args)
  })
  const quiet = { error() {} }
  return { state, toast, logs, calls, answers, mirror: createScreenMirror({ invoke, toast, logger, state, console: quiet }) }
}
const fail = (text) => () => { throw text }
const PHONE = { serial: 'R1', state: 'device', model: 'Pixel_8' }
const called = (calls, cmd) => calls.filter((c) => c.cmd === cmd)

describe('cast options', () => {
  it('start with the page values; the back end fills what is left out', () => {
    const sent = castOptionsToSend(initialCastOptions(), 'R1')
    expect(sent).toMatchObject({ serial: 'R1', max_size: 1080, bit_rate: 8, max_fps: 60, rotation: 0, stay_awake: true, no_control: false, force_adb_forward: false })
    expect(Object.keys(sent)).toHaveLength(23) // four numbers, eighteen switches, the serial
    expect(sent).not.toHaveProperty('otg_mode')
    expect(sent).not.toHaveProperty('video_codec')
  })

  it('after Reset carry otg_mode false and nothing of the record or camera keys', () => {
    const sent = castOptionsToSend(resetCastOptions(), 'R1')
    expect(sent.otg_mode).toBe(false)
    for (const key of ['record_path', 'camera_id', 'camera_fps', 'record_format']) expect(sent).not.toHaveProperty(key)
  })

  it.each([
    ['an emptied text field is not sent', { window_title: '' }, (s) => expect(s).not.toHaveProperty('window_title')],
    ['an emptied time limit is not sent', { time_limit: '' }, (s) => expect(s).not.toHaveProperty('time_limit')],
    ['a typed time limit goes as a number', { time_limit: '30' }, (s) => expect(s.time_limit).toBe(30)],
    ['a chosen codec goes as chosen', { video_codec: 'h264' }, (s) => expect(s.video_codec).toBe('h264')],
  ])('%s', (_name, edit, check) => {
    check(castOptionsToSend({ ...initialCastOptions(), ...edit }, 'R1'))
  })

  it.each([
    ['an empty field', '', 5555, 5555],
    ['a number', '5556', 5555, 5556],
    ['leading digits', '37xxx', undefined, 37],
    ['nothing numeric without a fallback', 'abc', undefined, undefined],
  ])('port of %s', (_name, text, fallback, port) => {
    expect(portOf(text, fallback)).toBe(port)
  })
})

describe('screen mirror controller', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('opens with the server started, then polls devices every 5 s and status every 2 s until closed', async () => {
    const { calls, mirror } = setup({ start_adb_server: () => '', get_adb_devices: () => [PHONE], get_cast_status: () => ({ running: false, pid: null }) })
    await mirror.open()
    expect(calls.map((c) => c.cmd)).toEqual(['start_adb_server', 'get_adb_devices', 'get_cast_status'])
    await vi.advanceTimersByTimeAsync(10_000)
    expect(called(calls, 'get_adb_devices')).toHaveLength(1 + 10_000 / DEVICE_POLL_MS)
    expect(called(calls, 'get_cast_status')).toHaveLength(1 + 10_000 / STATUS_POLL_MS)
    mirror.close()
    const before = calls.length
    await vi.advanceTimersByTimeAsync(10_000)
    expect(calls.length).toBe(before)
  })

  // Left while its opening still waits for an answer: the opening ends without polls, so
  // nothing keeps calling the back end nor holds the left page.
  it.each(['start_adb_server', 'get_adb_devices', 'get_cast_status'])('starts no polls when closed while %s has not answered', async (slow) => {
    const answers = { start_adb_server: () => '', get_adb_devices: () => [PHONE], get_cast_status: () => ({ running: false, pid: null }) }
    let release
    const held = new Promise((resolve) => { release = resolve })
    const answer = answers[slow]
    answers[slow] = async (args) => { await held; return answer(args) }
    const { calls, mirror } = setup(answers)
    const opened = mirror.open()
    await vi.advanceTimersByTimeAsync(0)
    expect(calls.at(-1).cmd).toBe(slow)
    mirror.close()
    release()
    await opened
    const before = calls.length
    await vi.advanceTimersByTimeAsync(10_000)
    expect(calls.slice(before)).toEqual([])
    expect(vi.getTimerCount()).toBe(0)
  })

  it('polls after a second opening once the first was closed before it answered', async () => {
    let release
    const held = new Promise((resolve) => { release = resolve })
    const { calls, mirror } = setup({ start_adb_server: async () => { await held; return '' }, get_adb_devices: () => [PHONE], get_cast_status: () => ({ running: false, pid: null }) })
    const first = mirror.open()
    mirror.close()
    const second = mirror.open()
    release()
    await Promise.all([first, second])
    expect(vi.getTimerCount()).toBe(2)
    const before = called(calls, 'get_cast_status').length
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS)
    expect(called(calls, 'get_cast_status')).toHaveLength(before + 1)
    mirror.close()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('stays with an empty list when the adb server does not start', async () => {
    const { calls, state, mirror } = setup({ start_adb_server: fail('Resource not found: adb.exe'), get_adb_devices: () => [PHONE] })
    await mirror.open()
    await vi.advanceTimersByTimeAsync(6000)
    expect(calls.map((c) => c.cmd)).toEqual(['start_adb_server'])
    expect(state.devices).toEqual([])
  })

  it('tells once that a cast ended by itself', async () => {
    let status = { running: true, pid: 4242 }
    const { toast, state, mirror } = setup({ start_adb_server: () => '', get_adb_devices: () => [PHONE], get_cast_status: () => status })
    await mirror.open()
    expect(state.running).toBe(true)
    status = { running: false, pid: null }
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3)
    const ended = toast.shown.filter((t) => t.title === 'Cast session ended')
    expect(ended).toHaveLength(1)
    expect(ended[0].description).toBe('Cast process PID 4242 is no longer running.')
    expect(state.running).toBe(false)
    mirror.close()
  })

  it('offers only ready devices and drops a selection that left the list', async () => {
    let devices = [PHONE, { serial: 'U2', state: 'unauthorized', model: null }, { serial: '10.0.0.2:5555', state: 'device', model: null }]
    const { calls, state, mirror } = setup({ get_adb_devices: () => devices, get_device_info: ({ serial }) => ({ model: 'Pixel 8', android_version: '14', battery_level: 85, serial }) })
    await mirror.loadDevices()
    await mirror.selectDevice(devices[1])
    expect(state.selected).toBeNull()
    expect(called(calls, 'get_device_info')).toHaveLength(0)
    await mirror.selectDevice(PHONE)
    expect(state.info.serial).toBe('R1')
    expect(usbDevices(state.devices).map((d) => d.serial)).toEqual(['R1'])
    devices = []
    await mirror.loadDevices()
    expect(state.selected).toBeNull()
    expect(state.info).toBeNull()
  })

  it('starts with the exact options, refuses a second start and stops without the ended notice', async () => {
    let status = { running: false, pid: null }
    const { calls, toast, state, mirror } = setup({
      get_cast_status: () => status,
      start_cast: () => { status = { running: true, pid: 77 }; return { pid: 77 } },
      stop_cast: () => { status = { running: false, pid: null }; return 'Cast stopped (PID 77)' },
    })
    state.selected = PHONE
    await mirror.startCast()
    expect(called(calls, 'start_cast')[0].args).toEqual({ options: castOptionsToSend(initialCastOptions(), 'R1') })
    expect(state).toMatchObject({ running: true, pid: 77 })
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Cast started', description: 'Mirroring Pixel_8 (PID 77)' })

    await mirror.startCast()
    expect(called(calls, 'start_cast')).toHaveLength(1)
    expect(toast.last()).toMatchObject({ kind: 'info', title: 'Cast already running', description: 'Stop the current cast first. Active PID: 77' })

    await mirror.stopCast()
    expect(called(calls, 'stop_cast')[0].args).toEqual({ pid: 77 })
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Cast stopped', description: 'Stopped PID 77' })
    await mirror.syncStatus()
    expect(toast.shown.some((t) => t.title === 'Cast session ended')).toBe(false)
  })

  it('shows the back end text of a failed start and re-reads the state', async () => {
    const { calls, toast, state, mirror } = setup({ get_cast_status: () => ({ running: false, pid: null }), start_cast: fail('Resource not found: kxmirror.exe') })
    state.selected = PHONE
    await mirror.startCast()
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'Failed to start cast', description: 'Resource not found: kxmirror.exe' })
    expect(called(calls, 'get_cast_status')).toHaveLength(2)
    expect(state.busy.starting).toBe(false)
  })

  it('connects with port 5555 for an empty field and pairs only with all fields', async () => {
    const { calls, toast, state, mirror } = setup({ connect_wireless_adb: ({ ipAddress, port }) => `Connected to ${ipAddress}:${port}`, get_adb_devices: () => [], pair_wireless_device: () => 'Device paired successfully' })
    state.wireless.address = '10.0.0.2'
    state.wireless.port = ''
    await mirror.connect()
    expect(called(calls, 'connect_wireless_adb')[0].args).toEqual({ ipAddress: '10.0.0.2', port: 5555 })
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Connected to 10.0.0.2:5555' })

    state.wireless.pairAddress = '10.0.0.3'
    state.wireless.pairCode = '123456'
    await mirror.pair()
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'Please fill all fields' })
    state.wireless.pairPort = '37001'
    state.wirelessTab = 'pair'
    await mirror.pair()
    expect(called(calls, 'pair_wireless_device')[0].args).toEqual({ ipAddress: '10.0.0.3', port: 37001, pairingCode: '123456' })
    expect(state.wirelessTab).toBe('connect')
    expect(state.wireless.address).toBe('10.0.0.3')
  })
})

describe('screen mirror page', () => {
  it('opens from the old path with the guide, lists devices and shows the running cast', async () => {
    const bridge = installBridge({
      start_adb_server: () => '',
      get_adb_devices: () => [PHONE, { serial: 'U2', state: 'unauthorized', model: null }],
      get_cast_status: () => ({ running: true, pid: 31 }),
    })
    const router = createAppRouter()
    router.push('/tools/android-screen-capture')
    await router.isReady()
    expect(router.currentRoute.value.path).toBe('/tools/screen-mirror')
    const wrapper = mount(ScreenMirror, { global: { plugins: [router] }, attachTo: document.body })
    await flushPromises()
    expect(document.body.textContent).toContain('Screen Mirror Guide')
    // The guide's panel takes its own pointer events rather than being handed them back by a
    // lock on everything outside it (that lock kept every visited page alive after it was left).
    await new Promise((resolve) => setTimeout(resolve, 20))
    const guide = document.getElementById('guide-dialog')
    expect(guide.style.pointerEvents).toBe('')
    expect(guide.classList.contains('pointer-events-auto')).toBe(true)
    expect(wrapper.find('[data-device="R1"] [data-select]').exists()).toBe(true)
    expect(wrapper.find('[data-device="U2"] [data-select]').exists()).toBe(false)
    expect(wrapper.find('[data-device="U2"] [data-state]').text()).toBe('unauthorized')
    expect(wrapper.find('#cast-state').text()).toBe('Running')
    expect(wrapper.find('#cast-pid').text()).toBe('PID 31')
    expect(bridge.count('start_adb_server')).toBe(1)
    wrapper.unmount()
  })
})
