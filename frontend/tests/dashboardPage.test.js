import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createAppRouter } from '../src/router/index.js'
import { useSystemStore } from '../src/stores/system.js'
import { installBridge } from './bridge.js'
import { dashboardMetrics, systemInfoText } from '../src/pages/dashboard/dashboardMetrics.js'
import { createWarrantyRefresh, readHomeMode } from '../src/pages/dashboard/homeMode.js'
import Dashboard from '../src/pages/dashboard/Dashboard.vue'
import ProcessorBadge from '../src/components/brand/ProcessorBadge.vue'

vi.mock('vue-sonner', () => ({ toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() } }))

const m = (current) => ({ minimum: current, maximum: current, current })
const WMI = {
  system: { Manufacturer: 'Kestrix', Model: 'Kestrix Vela 14', SystemSKUNumber: ' VL14-A ' },
  os: { Caption: 'Windows 11 Pro' }, cpu: { Name: 'Intel(R) Core(TM) Ultra 7 155H' },
  bios: { Name: 'V1.07', SerialNumber: 'KX1234567890', ReleaseDate: '20250314000000.000000+000' },
  memory: [{ Capacity: 17179869184, DeviceLocator: 'DIMM A', SMBIOSMemoryType: 34, ConfiguredClockSpeed: 5600 }],
}
const STATS = {
  cpu: { name: 'Intel Core Ultra 7', average_load: 42, average_frequency: 3100, package_temperature: [{ cpu_package: m(71.26) }],
    package_power_intel: m(28.04), core_count: 16, logical_processor_count: 22 },
  gpus: [{ name: 'Intel Arc', temperature: m(60), power: m(0), power_total: m(9.5), load: { core: m(12), d3d_3d: m(30) },
    memory: { total: 0, d3d_shared_memory_total: 8192 } }],
  ram: { name: 'DDR5  SODIMM', usage: m(55), used: m(8.8), available: m(7.2), total: 16 },
  disks: [{ wmi_model: 'NVMe 1TB', size: 1e12, used_capacity: m(40), temperature: m(97), bus_type: 'NVMe' }],
  battery: { charge_rate: m(0), discharge_rate: m(-12.5) },
}
const inputs = (over = {}) => ({ wmiInfo: WMI, systemStats: STATS, batteryInfo: { state: 'Discharging', state_of_charge: 64 },
  monitorInfo: { monitors: [{ width: 2880, height: 1800, frequency: 119.8, diagonal: 14.0, is_primary: true }] }, isOffline: false, ...over })
const badge = (metrics, label) => metrics.basicSpecBadges.find((b) => b.label === label)

describe('dashboard metrics', () => {
  it('reads statistics given as {minimum, maximum, current} and as plain numbers', () => {
    const v = dashboardMetrics(inputs(), STATS.gpus[0], STATS.disks[0])
    expect(v.cpuType).toBe('intel')
    expect(v.cpuTemperature).toBe(71.3)
    expect(v.cpuPower).toBe(28)
    expect(v.gpuLoad).toBe(30)
    expect(v.gpuPower).toBe(9.5)
    expect(v.systemSkuNumber).toBe('VL14-A')
    expect(v.ramDisplayName).toBe('DDR5 SODIMM')
    expect(v.displaySpecLabel).toBe('2880x1800')
    expect(v.displaySpecDetail).toBe('120Hz · 14.0 inch · Primary display')
    expect(v.deviceCount).toBe(4)
  })

  it('a GPU with shared memory only shows that as its VRAM and a dedicated profile', () => {
    const v = dashboardMetrics(inputs(), STATS.gpus[0], STATS.disks[0])
    expect(v.vramDedicated).toBeNull()
    expect(v.vramShared).not.toBeNull()
    expect(v.vramSize).toBe(v.vramShared)
    expect(v.isIntegratedGpu).toBe(false)
  })

  const statuses = [
    ['offline wins over heat', { isOffline: true }, 97, 'critical', 'Telemetry Offline'],
    ['97 °C storage is a thermal alert', {}, 97, 'critical', 'Thermal Alert'],
    ['86 °C is elevated', {}, 86, 'warning', 'Load Elevated'],
    ['84 °C is optimal', {}, 84, 'ok', 'Optimal'],
  ]
  it.each(statuses)('global status: %s', (_name, over, storageTemp, tone, label) => {
    const disk = { ...STATS.disks[0], temperature: m(storageTemp) }
    const v = dashboardMetrics(inputs(over), STATS.gpus[0], disk)
    expect(v.globalStatus).toMatchObject({ tone, label })
  })

  const batteries = [
    ['15 % is critical', { state: 'Discharging', state_of_charge: 15 }, '15%', 'critical'],
    ['16 % is a warning', { state: 'Discharging', state_of_charge: 16 }, '16%', 'warning'],
    ['31 % has no tone', { state: 'Charging', state_of_charge: 31 }, '31%', undefined],
    ['no battery reads AC', null, 'AC', undefined],
  ]
  it.each(batteries)('battery badge: %s', (_name, batteryInfo, value, tone) => {
    const b = badge(dashboardMetrics(inputs({ batteryInfo }), STATS.gpus[0], STATS.disks[0]), 'Battery')
    expect(b.value.replace(/\s/g, '')).toBe(value)
    expect(b.tone).toBe(tone)
  })

  it('without inventories every value falls back to its text, never an error', () => {
    const v = dashboardMetrics({ wmiInfo: null, systemStats: null, batteryInfo: null, monitorInfo: null, isOffline: false }, null, null)
    expect(v.isDataLoaded).toBe(false)
    expect(v.systemModel).toBe('Unknown Platform')
    expect(v.displaySpecLabel).toBe('No display data')
    expect(v.batteryFlowLabel).toBe('No battery module detected')
    expect(badge(v, 'Storage').value).toBe('N/A')
    expect(badge(v, 'GPU').detail).toBe('Graphics adapter')
  })

  it('the copied system information names "N/A" for missing values', () => {
    const text = systemInfoText({ system: { Model: 'Vela' } }, null, 'Release date unavailable').split('\n')
    expect(text.slice(0, 4)).toEqual(['System Information', '==================', 'Manufacturer: N/A', 'Model: Vela'])
    expect(text).toContain('GPU: N/A')
  })
})

describe('home mode and warranty refresh', () => {
  it.each([['advanced', 'advanced'], ['basic', 'basic'], ['garbage', 'basic'], [null, 'basic']])(
    'stored %s reads as %s', (stored, mode) => {
      expect(readHomeMode({ getItem: () => stored })).toBe(mode)
    })

  function fakeWarranty() {
    const w = { loading: false, cancels: [], pending: [] }
    w.refreshWarranty = () => { w.loading = true; return new Promise((resolve) => w.pending.push(() => { w.loading = false; resolve() })) }
    w.cancelPendingLookup = (reason) => { w.cancels.push(reason); w.loading = false }
    return w
  }

  it('the watchdog cancels a lookup that outlives 35 s and clears the flag', async () => {
    vi.useFakeTimers()
    try {
      const warranty = fakeWarranty()
      const r = createWarrantyRefresh({ warranty, setTimer: setTimeout, clearTimer: clearTimeout })
      r.refresh('KX1')
      expect(r.refreshing.value).toBe(true)
      await vi.advanceTimersByTimeAsync(34999)
      expect(warranty.cancels).toEqual([])
      await vi.advanceTimersByTimeAsync(1)
      expect(warranty.cancels).toEqual(['Manual warranty lookup exceeded 35 seconds and was canceled.'])
      expect(r.refreshing.value).toBe(false)
    } finally {
      vi.useRealTimers()
    }
  })

  it('a second refresh restarts the running one and only the current one clears the flag', async () => {
    const warranty = fakeWarranty()
    const timers = []
    const r = createWarrantyRefresh({ warranty, setTimer: (fn) => timers.push(fn), clearTimer: () => {} })
    r.refresh('KX1')
    const second = r.refresh('KX1')
    expect(warranty.cancels).toEqual(['Previous manual warranty lookup was restarted.'])
    warranty.pending[0]()
    await flushPromises()
    expect(r.refreshing.value).toBe(true)
    timers[0]()
    expect(warranty.cancels).toHaveLength(1)
    warranty.pending[1]()
    await second
    expect(r.refreshing.value).toBe(false)
  })
})

describe('dashboard page', () => {
  beforeEach(() => {
    for (const c of ['log', 'warn', 'error', 'debug']) vi.spyOn(console, c).mockImplementation(() => {})
    localStorage.clear()
  })
  afterEach(() => {
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  // `missingRoute` takes a page out of the route table, as in a build that does not ship it.
  async function mountDashboard(monitorStatus, missingRoute = null) {
    const bridge = installBridge({ 'plugin:clipboard-manager|write_text': () => null })
    const pinia = createPinia()
    setActivePinia(pinia)
    const system = useSystemStore()
    system.wmiInfo = WMI
    system.systemStats = STATS
    system.hardwareMonitorStatus = monitorStatus
    const router = createAppRouter()
    if (missingRoute) router.removeRoute(missingRoute)
    router.push('/')
    await router.isReady()
    const wrapper = mount(Dashboard, { global: { plugins: [pinia, router] }, attachTo: document.body })
    await flushPromises()
    return { wrapper, bridge, system, router }
  }

  it('shows only the placeholder until the hardware monitor is ready', async () => {
    const { wrapper, system } = await mountDashboard('starting')
    expect(wrapper.find('#dashboard-skeleton').exists()).toBe(true)
    expect(wrapper.find('[aria-label="Home mode"]').exists()).toBe(false)
    system.hardwareMonitorStatus = 'ready'
    await flushPromises()
    expect(wrapper.find('#dashboard-skeleton').exists()).toBe(false)
    expect(wrapper.find('#dashboard-basic').exists()).toBe(true)
  })

  it('the basic mode offers quick actions only to shipped pages, and the mode switch is kept', async () => {
    const { wrapper, router } = await mountDashboard('ready', 'DriversDownload')
    const actions = wrapper.findAll('#dashboard-basic button')
    const byLabel = (text) => actions.find((b) => b.text().includes(text))
    expect(byLabel('Monitoring').attributes('disabled')).toBeUndefined()
    expect(byLabel('Drivers Download').attributes('disabled')).toBeDefined()
    await byLabel('Monitoring').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/monitoring'), { timeout: 5000 })

    await wrapper.find('[data-mode="advanced"]').trigger('click')
    expect(localStorage.getItem('home-mode')).toBe('advanced')
    expect(wrapper.find('#dashboard-advanced').exists()).toBe(true)
    expect(wrapper.find('#warranty-card').text()).toContain('Ready to check')
  })

  it('the advanced mode shows the processor and graphics makers\' badges at 39 px', async () => {
    localStorage.setItem('home-mode', 'advanced')
    const { wrapper } = await mountDashboard('ready')
    const cpu = wrapper.find('[data-cpu-name] img')
    expect([cpu.attributes('alt'), cpu.attributes('width'), cpu.attributes('height')]).toEqual(['intel logo', '39', '39'])
    expect(wrapper.find('[data-gpu-name] img').attributes('alt')).toBe('intel logo')
  })

  it('copy system info writes the lines and reads "Copied"', async () => {
    localStorage.setItem('home-mode', 'advanced')
    const { wrapper, bridge } = await mountDashboard('ready')
    const copy = wrapper.findAll('footer button').find((b) => b.text() === 'Copy System Info')
    await copy.trigger('click')
    await flushPromises()
    const call = bridge.calls.find((c) => c.cmd === 'plugin:clipboard-manager|write_text')
    expect(call.args.text).toContain('Serial Number: KX1234567890')
    expect(call.args.text).toContain('Release Date: Mar 14, 2025')
    expect(copy.text()).toBe('Copied')
  })
})

describe('processor badge', () => {
  it.each([
    ['intel', 16], ['amd', 24], ['nvidia', 39], ['AMD', 39],
  ])('draws the %s badge at %i px with its alt text', (brand, size) => {
    const wrapper = mount(ProcessorBadge, { props: { brand, size } })
    const img = wrapper.find('img')
    expect([img.attributes('alt'), img.attributes('width'), img.attributes('height')]).toEqual([`${brand} logo`, String(size), String(size)])
    const svg = decodeURIComponent(img.attributes('src').replace(/^data:image\/svg\+xml,/, ''))
    expect(svg).toMatch(/^<svg [^>]*viewBox="0 0 40 40"/)
    expect(svg).toContain(`>${{ intel: 'intel', amd: 'AMD', nvidia: 'NVIDIA' }[brand.toLowerCase()]}</text>`)
  })

  it.each([['unknown'], [''], ['qualcomm']])('draws nothing for the brand "%s"', (brand) => {
    expect(mount(ProcessorBadge, { props: { brand } }).find('img').exists()).toBe(false)
  })
})
