import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent } from 'vue'
import { createAppRouter } from '../src/router/index.js'
import { useSystemStore } from '../src/stores/system.js'
import { installBridge } from './bridge.js'
import { MAX_EVENTS, createInspector, initialInspectorState, itemCount, viewData, viewerText } from '../src/pages/drivers/inspector.js'
import Inspector from '../src/pages/drivers/Inspector.vue'
import DriversBackup from '../src/pages/drivers/DriversBackup.vue'

vi.mock('vue-sonner', () => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
  Toaster: defineComponent({ name: 'Toaster', render: () => null }),
}))

const STATS = {
  cpu: { name: 'AMD Ryzen 9 7950X', cores: [] },
  gpus: [{ name: 'Radeon' }, { name: 'GeForce' }],
  ram: { name: 'DDR5' }, disks: [], network_adapters: [{ name: 'Wi-Fi' }], battery: null,
}

function logic(answers = {}) {
  const state = initialInspectorState()
  const handlers = []
  const off = vi.fn()
  const listen = async (event, handler) => { handlers.push({ event, handler }); return off }
  const invoke = async (cmd) => {
    const answer = answers[cmd]
    if (answer instanceof Error) throw answer.message
    return answer
  }
  const out = { error: vi.fn() }
  return { state, handlers, off, out, page: createInspector({ invoke, listen, state, out }) }
}

describe('hardware data inspector', () => {
  it.each([
    ['all views the whole record', 'all', STATS, '"AMD Ryzen 9 7950X"', '1 item'],
    ['an array counts its entries', 'gpus', STATS, '"GeForce"', '2 items'],
    ['an object is one item', 'ram', STATS, '"DDR5"', '1 item'],
    ['storage reads the disks', 'storage', STATS, '[]', '0 items'],
    ['network reads the adapters', 'network', STATS, '"Wi-Fi"', '1 item'],
    ['a missing part has no data', 'battery', STATS, 'Loading...', null],
    ['no statistics yet', 'cpu', null, 'Loading...', null],
  ])('view: %s', (_name, view, stats, shown, count) => {
    const data = viewData(view, stats, initialInspectorState())
    expect(viewerText(data)).toContain(shown)
    expect(itemCount(data)).toBe(count)
  })

  it('keeps the newest events first, at most 100, and takes key states from KEY_STATUS events', async () => {
    const { state, handlers, page } = logic()
    await page.mount()
    expect(handlers.map((h) => h.event)).toEqual(['wmi-event'])
    for (let i = 1; i <= MAX_EVENTS + 1; i++) handlers[0].handler({ payload: { type: 'DEVICE', n: i } })
    expect(state.events).toHaveLength(100)
    expect([state.events[0].n, state.events.at(-1).n]).toEqual([101, 2])
    handlers[0].handler({ payload: { type: 'KEY_STATUS', caps_lock: true } })
    expect(state.keyStatus).toMatchObject({ caps_lock: true, num_lock: false })
  })

  it('ends its subscription on unmount, also when it ends before the subscription is made', async () => {
    const first = logic()
    await first.page.mount()
    first.page.unmount()
    expect(first.off).toHaveBeenCalledTimes(1)
    const early = logic()
    const mounting = early.page.mount()
    early.page.unmount()
    await mounting
    expect(early.off).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['a report is formatted with two spaces', '{"Hardware":[{"Name":"CPU"}]}', '{\n  "Hardware": [\n    {\n      "Name": "CPU"\n    }\n  ]\n}', false],
    ['a failure shows its text in the viewer', new Error('LHM not running'), 'Error: LHM not running', true],
    ['a report that is not JSON is an error', 'not json', 'Error: ', true],
  ])('raw report: %s', async (_name, answer, shown, logged) => {
    const { state, out, page } = logic({ get_raw_hardware_report: answer })
    await page.select('raw')
    expect(state.rawReport.startsWith(shown)).toBe(true)
    expect(out.error.mock.calls.length > 0).toBe(logged)
  })

  it.each([
    ['started', true, true],
    ['answered false', false, false],
    ['failed', new Error('no WMI'), false],
  ])('WMI listener %s', async (_name, answer, on) => {
    const { state, page } = logic({ start_wmi_event_listener: answer, stop_wmi_event_listener: null })
    await page.toggleWmiListener()
    expect(state.wmiListener).toBe(on)
  })

  it('the key monitor flips only when the call succeeds', async () => {
    const ok = logic({ start_key_monitor: null, stop_key_monitor: null })
    await ok.page.toggleKeyMonitor()
    expect(ok.state.keyMonitor).toBe(true)
    await ok.page.toggleKeyMonitor()
    expect(ok.state.keyMonitor).toBe(false)
    const failing = logic({ start_key_monitor: new Error('denied') })
    await failing.page.toggleKeyMonitor()
    expect(failing.state.keyMonitor).toBe(false)
    expect(failing.out.error.mock.calls[0][0]).toBe('Failed to toggle key monitor:')
  })
})

describe('driver tool pages in the router', () => {
  afterEach(() => { delete window.__MK_IPC__; document.body.innerHTML = '' })

  async function open(path, component, handlers) {
    const bridge = installBridge(handlers)
    const pinia = createPinia()
    setActivePinia(pinia)
    useSystemStore().systemStats = STATS
    const router = createAppRouter()
    router.push(path)
    await router.isReady()
    const wrapper = mount(component, { global: { plugins: [pinia, router] }, attachTo: document.body })
    await flushPromises()
    return { bridge, router, wrapper }
  }

  it('/test shows the summary and the raw report view', async () => {
    const { router, wrapper } = await open('/test', Inspector, { get_raw_hardware_report: () => '{"a":1}' })
    expect(router.currentRoute.value.name).toBe('Test')
    expect(wrapper.find('[data-summary]').text()).toContain('AMD Ryzen 9 7950X')
    expect(wrapper.find('[data-summary]').text()).toContain('2 detected')
    await wrapper.find('[data-view="raw"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-viewer]').text()).toBe('{\n  "a": 1\n}')
    expect(wrapper.find('[data-length]').text()).toBe('12 characters')
    wrapper.unmount()
  })

  it('/tools/drivers-backup restores from a picked folder and shows the verdict', async () => {
    const { bridge, router, wrapper } = await open('/tools/drivers-backup', DriversBackup, {
      'plugin:dialog|open': () => 'D:\\Drivers',
      install_drivers: () => 'Driver package is up-to-date.',
    })
    expect(router.currentRoute.value.name).toBe('driversBackup')
    const restore = wrapper.find('[data-half="restore"]')
    expect(restore.find('[data-run]').attributes('disabled')).toBeDefined()
    await restore.find('[data-select]').trigger('click')
    await flushPromises()
    expect(restore.find('[data-folder]').text()).toBe('D:\\Drivers')
    await restore.find('[data-run]').trigger('click')
    await flushPromises()
    expect(bridge.calls.find((c) => c.cmd === 'install_drivers').args).toEqual({ directoryPath: 'D:\\Drivers' })
    expect(restore.find('[data-message]').text()).toBe('Drivers are already up to date')
    wrapper.unmount()
  })
})
