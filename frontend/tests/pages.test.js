import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { toast } from 'vue-sonner'
import { createAppRouter } from '../src/router/index.js'
import { useSystemStore } from '../src/stores/system.js'
import { useMonitoringStore } from '../src/stores/monitoring.js'
import { installBridge, storeHandlers } from './bridge.js'
import Monitoring from '../src/pages/monitoring/Monitoring.vue'
import CpuMonitoring from '../src/pages/monitoring/views/CpuMonitoring.vue'
import GpuMonitoring from '../src/pages/monitoring/views/GpuMonitoring.vue'
import NetworkMonitoring from '../src/pages/monitoring/views/NetworkMonitoring.vue'
import App from '../src/App.vue'

vi.mock('vue-sonner', () => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
  Toaster: defineComponent({ name: 'Toaster', render: () => null }),
}))
vi.mock('vue3-apexcharts', () => ({
  default: defineComponent({ name: 'apexchart', props: ['series', 'options', 'type', 'height'], render() { return h('div', { class: 'chart-double', 'data-points': this.series[0].data.length }) } }),
}))

const m = (current) => ({ minimum: current, maximum: current, current })
const STATS = {
  cpu: { name: 'AMD Ryzen 9 7950X', core_tctl_tdie: m(64.44), package_power_amd: m(88.88), cores: [] },
  gpus: [{ name: 'Radeon', temperature: m(51), power: m(120), is_primary: false }],
  ram: { name: 'DDR5', usage: m(50), used: m(16), available: m(16) },
  disks: [], network_adapters: [], battery: { name: '' },
}

// The views load lazily; importing them here first keeps the module loader out of the
// fake-timer waits below.
void CpuMonitoring
void GpuMonitoring
void NetworkMonitoring

describe('pages', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    for (const c of ['log', 'warn', 'error', 'debug']) vi.spyOn(console, c).mockImplementation(() => {})
    setActivePinia(createPinia())
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  it('the monitoring page samples the statistics and shows the CPU view and quick stats', async () => {
    installBridge({ ...storeHandlers() })
    const pinia = createPinia()
    setActivePinia(pinia)
    const system = useSystemStore()
    system.systemStats = STATS
    system.hardwareMonitorStatus = 'ready'
    const router = createAppRouter()
    router.push('/monitoring')
    await router.isReady()
    const wrapper = mount(Monitoring, { global: { plugins: [pinia, router] }, attachTo: document.body })
    await flushPromises()
    await vi.advanceTimersByTimeAsync(50)
    await flushPromises()
    const monitoring = useMonitoringStore()
    expect(monitoring.isMonitoring).toBe(true)
    expect(monitoring.temperatureCpuHistory.map((p) => p.current)).toEqual([64.4])
    expect(wrapper.find('[data-quick-stat="cpu-temp"]').text()).toBe('64.4°C')
    expect(wrapper.find('[data-quick-stat="gpu-power"]').text()).toBe('120W')
    expect(wrapper.find('[data-view="cpu"] [data-view-subtitle]').text()).toBe('AMD Ryzen 9 7950X')
    expect(wrapper.findAll('[role="tab"]').map((t) => t.text())).toEqual(['CPU', 'GPU', 'Network', 'Storage', 'RAM'])
    await vi.advanceTimersByTimeAsync(1000)
    expect(monitoring.temperatureCpuHistory).toHaveLength(2)

    // A GPU that is not primary leaves the selector empty while the view still shows it.
    await wrapper.find('[data-tab="GPU"]').trigger('click')
    await flushPromises()
    await vi.advanceTimersByTimeAsync(10)
    await flushPromises()
    const select = wrapper.find('[data-view="gpu"] select')
    expect(select.attributes('disabled')).toBeDefined()
    expect(select.text()).toContain('No GPUs')
    expect(wrapper.find('[data-view="gpu"] [data-view-subtitle]').text()).toBe('Radeon')

    // Leaving the page keeps the switch on and stops sampling; coming back resumes it.
    wrapper.unmount()
    await vi.advanceTimersByTimeAsync(5000)
    expect(monitoring.temperatureCpuHistory).toHaveLength(2)
    expect(monitoring.isMonitoring).toBe(true)
  })

  it('changing the interval saves it as the polling setting and samples at the new pace', async () => {
    const store = storeHandlers()
    installBridge(store)
    const pinia = createPinia()
    setActivePinia(pinia)
    const system = useSystemStore()
    system.systemStats = STATS
    system.hardwareMonitorStatus = 'ready'
    const router = createAppRouter()
    router.push('/monitoring')
    await router.isReady()
    const wrapper = mount(Monitoring, { global: { plugins: [pinia, router] }, attachTo: document.body })
    await flushPromises()
    await vi.advanceTimersByTimeAsync(10)
    const monitoring = useMonitoringStore()
    expect(monitoring.temperatureCpuHistory).toHaveLength(1)
    await wrapper.find('#select-interval').setValue('5000')
    await flushPromises()
    expect(monitoring.selectedInterval).toBe('5000')
    expect(store.saved['settings.json'].updateInterval).toBe('5000')
    await vi.advanceTimersByTimeAsync(4900)
    expect(monitoring.temperatureCpuHistory).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(100)
    expect(monitoring.temperatureCpuHistory).toHaveLength(2)

    // Stop ends sampling; Clear empties the histories and is then disabled.
    await wrapper.find('#btn-start-monitoring').trigger('click')
    expect(monitoring.isMonitoring).toBe(false)
    expect(wrapper.find('#btn-start-monitoring').text()).toBe('Start')
    await vi.advanceTimersByTimeAsync(10000)
    expect(monitoring.temperatureCpuHistory).toHaveLength(2)
    await wrapper.find('#btn-clear').trigger('click')
    expect(monitoring.temperatureCpuHistory).toHaveLength(0)
    expect(wrapper.find('#btn-clear').attributes('disabled')).toBeDefined()
    wrapper.unmount()
  })

  it('shows the network totals from the GiB the record keeps, and a refused log path as a toast', async () => {
    const refused = 'plugin:fs|write_text_file: /var/tmp/log.csv is outside the allowed scope'
    installBridge({
      ...storeHandlers(),
      'plugin:dialog|save': () => '/var/tmp/log.csv',
      'plugin:fs|write_text_file': () => { throw refused },
    })
    const pinia = createPinia()
    setActivePinia(pinia)
    const system = useSystemStore()
    // 364,000,000 bytes received, 1.5 GiB sent.
    const adapter = { name: 'eth0', download_speed: m(2048), upload_speed: m(0), downloaded: m(364e6 / 1024 ** 3), uploaded: m(1.5) }
    system.systemStats = { ...STATS, network_adapters: [adapter] }
    system.hardwareMonitorStatus = 'ready'
    const router = createAppRouter()
    router.push('/monitoring')
    await router.isReady()
    const wrapper = mount(Monitoring, { global: { plugins: [pinia, router] }, attachTo: document.body })
    await flushPromises()
    await wrapper.find('[data-tab="Network"]').trigger('click')
    await flushPromises()
    await vi.advanceTimersByTimeAsync(10)
    await flushPromises()
    const tiles = Object.fromEntries(wrapper.findAll('[data-view="network"] .grid-cols-4 > div').map((t) => {
      const [label, value] = t.findAll('div').map((d) => d.text())
      return [label, value]
    }))
    expect(tiles).toEqual({ Download: '2.00 KB/s', Upload: '0 B/s', Downloaded: '347.14 MB', Uploaded: '1.50 GB' })

    await wrapper.find('#btn-logging').trigger('click')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('Could not start logging', { description: refused })
    expect(wrapper.find('#btn-logging').text()).toBe('Start Logging')
    wrapper.unmount()
  })

  it('the start-up ends on the failure screen with the denied text', async () => {
    const bridge = installBridge({
      ...storeHandlers(),
      'plugin:app|version': () => '1.1.3',
      'plugin:app|identifier': () => 'KestrixWorks.MyKestrixV1',
      set_tray_tooltip: () => null,
      start_privileged_helper: () => { throw { code: 'PRIVILEGED_HELPER_DENIED', message: 'declined' } },
      'plugin:window|show': () => null,
      'plugin:window|set_focus': () => null,
    })
    const wrapper = mount(App, { global: { plugins: [createPinia(), createAppRouter()] }, attachTo: document.body })
    await vi.advanceTimersByTimeAsync(100)
    await flushPromises()
    expect(wrapper.find('#main-page').attributes('data-startup')).toBe('failed')
    expect(wrapper.find('#startup-error').text()).toBe('Administrator access was denied.')
    expect(wrapper.text()).toContain('Langkah pemulihan')
    expect(bridge.count('plugin:window|show')).toBe(1)
    expect(bridge.calls.filter((c) => c.cmd === 'set_tray_tooltip').map((c) => c.args.tooltip)).toEqual([
      'MyKestrix - 5% - Starting application...',
      'MyKestrix - 30% - Loading application settings...',
    ])
    wrapper.unmount()
  })
})
