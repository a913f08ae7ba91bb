import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent } from 'vue'
import { installBridge, storeHandlers } from './bridge.js'
import { createAppRouter } from '../src/router/index.js'
import { useDownloadsStore } from '../src/stores/downloads.js'
import { useSystemStore } from '../src/stores/system.js'
import { createDriverPage, initialDriverPageState, mapDriverError, savedFileName } from '../src/pages/drivers/driverDownload.js'
import { deviceCategories, deviceClassName, devicesText, problemText, shownDevices } from '../src/pages/drivers/deviceInventory.js'
import DriversDownload from '../src/pages/drivers/DriversDownload.vue'
import { toast } from 'vue-sonner'

const toasts = vi.hoisted(() => [])
vi.mock('vue-sonner', () => {
  const record = (kind) => (title, options = {}) => { toasts.push({ kind, title, ...options }); return options.id ?? toasts.length }
  return {
    toast: { success: record('success'), info: record('info'), warning: record('warning'), error: record('error'), loading: record('loading') },
    Toaster: defineComponent({ name: 'Toaster', render: () => null }),
  }
})

describe('driver failure mapping', () => {
  it.each([
    ['a refused key', 'Invalid API key', 'Driver API auth failed'],
    ['HTTP 403 in any case', 'catalogue answered http 403', 'Driver API auth failed'],
    ['rate limit', 'HTTP 429 Too Many Requests', 'Driver API rate limit exceeded'],
    ['a timeout', 'operation timed out after 30s', 'Driver API request timed out'],
    ['no key built in', 'Driver API credentials are not configured', 'Driver API not configured'],
    ['a short hardware ID', 'hardware id must be at least 8 characters', 'Hardware ID rejected'],
    ['hardware id alone is not a rejection', 'hardware id lookup failed', 'Driver lookup failed'],
    ['anything else', 'connection refused', 'Driver lookup failed'],
  ])('%s', (_name, text, title) => expect(mapDriverError(text).title).toBe(title))

  it('an unknown failure keeps its text as the description', () => {
    expect(mapDriverError(new Error('connection refused'))).toEqual({ title: 'Driver lookup failed', description: 'connection refused' })
  })
})

const dev = (over) => ({ Name: 'Dev', DeviceID: 'ID', HardwareID: [], Manufacturer: 'M', ClassGuid: null, DriverVersion: '1.0', DriverDate: '20240102000000.000000-000', ConfigManagerErrorCode: 0, ...over })

describe('device inventory', () => {
  it.each([
    ['a known class in upper case', '{4D36E968-E325-11CE-BFC1-08002BE10318}', 'Display'],
    ['the print queue class', '{b86dff51-a31e-4bac-b3cf-e8cfe75c9fc2}', 'Print Queue'],
    ['an unknown class', '{00000000-0000-0000-0000-000000000000}', 'Other'],
    ['no class', undefined, 'Other'],
  ])('class: %s', (_name, guid, name) => expect(deviceClassName(guid)).toBe(name))

  it.each([
    ['no name', dev({ Name: null, ConfigManagerErrorCode: 28 }), 'Unknown device - driver not installed'],
    ['named unknown device', dev({ Name: 'UNKNOWN DEVICE' }), 'Unknown device - driver not installed'],
    ['code 0', dev({}), null],
    ['no code', dev({ ConfigManagerErrorCode: null }), null],
    ['a listed code', dev({ ConfigManagerErrorCode: 43 }), 'Driver stopped device'],
    ['an unlisted code', dev({ ConfigManagerErrorCode: 2 }), 'Error code: 2'],
  ])('problem: %s', (_name, device, text) => expect(problemText(device)).toBe(text))

  const DEVICES = [
    dev({ Name: 'Wi-Fi', DeviceID: 'w', ClassGuid: '{4d36e972-e325-11ce-bfc1-08002be10318}' }),
    dev({ Name: 'GPU', DeviceID: 'g', ClassGuid: '{4d36e968-e325-11ce-bfc1-08002be10318}', DriverVersion: '31.0.15' }),
    dev({ Name: 'Ethernet', DeviceID: 'e', ClassGuid: '{4d36e972-e325-11ce-bfc1-08002be10318}', ConfigManagerErrorCode: 10 }),
  ]
  it('categories count problems and classes in first-seen order', () => {
    expect(deviceCategories(DEVICES)).toEqual([
      { id: 'all', count: 3 }, { id: 'Problems', count: 1 }, { id: 'Network', count: 2 }, { id: 'Display', count: 1 },
    ])
    expect(deviceCategories(DEVICES.slice(0, 2)).map((c) => c.id)).toEqual(['all', 'Network', 'Display'])
  })

  it.each([
    ['all, problems first', 'all', '', ['e', 'w', 'g']],
    ['a class', 'Network', '', ['e', 'w']],
    ['problems', 'Problems', '', ['e']],
    ['a filter on the version, any case', 'all', ' 31.0 ', ['g']],
    ['a filter matching nothing', 'Display', 'wi-fi', []],
  ])('shown: %s', (_name, category, filter, ids) => expect(shownDevices(DEVICES, category, filter).map((d) => d.DeviceID)).toEqual(ids))

  it('copies devices as blocks joined by a dashed line', () => {
    const text = devicesText([
      dev({ Name: null, Manufacturer: null, DriverVersion: null, DriverDate: '2024', HardwareID: ['PCI\\VEN_1', ' ', 'PCI\\VEN_2'], DeviceID: 'PCI\\X' }),
      dev({ HardwareID: [] }),
    ])
    expect(text).toBe([
      'Name: Unknown', 'Manufacturer: Unknown', 'Category: Other', 'Driver Version: N/A', 'Driver Date: N/A', 'Hardware ID: PCI\\VEN_1\nPCI\\VEN_2', 'Device ID: PCI\\X',
      '---',
      'Name: Dev', 'Manufacturer: M', 'Category: Other', 'Driver Version: 1.0', 'Driver Date: 2024-01-02', 'Hardware ID: N/A', 'Device ID: ID',
    ].join('\n'))
  })
})

describe('download and install', () => {
  beforeEach(() => { toasts.length = 0; setActivePinia(createPinia()) })
  afterEach(() => { vi.useRealTimers(); delete window.__MK_IPC__ })

  const ENTRY = { id: 'd1', name: 'Wi-Fi Driver', version: '1.2', downloadUrl: '/files/wifi.zip', fileName: 'sub\\wifi.zip', fileHashSha256: 'ABC', hardwareIds: [] }

  function setup({ hash = () => { throw 'not found' }, install = () => 'ok', confirm = async () => true } = {}) {
    const bridge = installBridge({
      get_documents_dir: () => 'C:\\Users\\me\\Documents \n',
      hash_file_sha256: hash,
      start_download: ({ fileName }) => `C:\\Users\\me\\Documents\\MyKestrix\\Drivers\\${savedFileName(fileName)}`,
      install_driver_package: install,
    })
    const downloads = useDownloadsStore()
    const state = initialDriverPageState()
    const api = { buildAuthedUrl: async (p) => `https://catalogue.test${p}` }
    const page = createDriverPage({ invoke: (cmd, args) => window.__MK_IPC__.invoke(cmd, args), api, downloads, toast, confirm, out: { error() {}, warn() {}, debug() {} } })
    page.bind(state)
    return { bridge, downloads, state, page }
  }

  it.each([
    ['a plain name', 'wifi.zip', 'wifi.zip'],
    ['a nested name', 'drivers/2024\\wifi.zip', 'wifi.zip'],
    ['a drive', 'C:wifi.zip', 'wifi.zip'],
  ])('saved name: %s', (_name, given, saved) => expect(savedFileName(given)).toBe(saved))

  it('a present file with the right hash is not downloaded again', async () => {
    const { bridge, state, page } = setup({ hash: () => 'abc' })
    await page.download(ENTRY)
    expect(bridge.calls.find((c) => c.cmd === 'hash_file_sha256').args).toEqual({ path: 'C:\\Users\\me\\Documents\\MyKestrix\\Drivers\\wifi.zip' })
    expect(bridge.count('start_download')).toBe(0)
    expect(toasts.map((t) => t.title)).toEqual(['Already downloaded'])
    expect(state.busy).toEqual({})
  })

  it('Install waits for Verified and installs the saved path, not the raw name', async () => {
    vi.useFakeTimers()
    const { bridge, downloads, page } = setup()
    const run = page.install(ENTRY)
    await vi.advanceTimersByTimeAsync(0)
    const [id] = Object.keys(downloads.downloads)
    expect(bridge.calls.find((c) => c.cmd === 'start_download').args).toMatchObject({ url: 'https://catalogue.test/files/wifi.zip', fileName: 'sub\\wifi.zip', expectedSha256: 'ABC' })
    downloads.downloads[id].status = 'Completed'
    await vi.advanceTimersByTimeAsync(1500)
    expect(bridge.count('install_driver_package')).toBe(0)
    downloads.downloads[id].status = 'Verified'
    await vi.advanceTimersByTimeAsync(500)
    await run
    expect(bridge.calls.find((c) => c.cmd === 'install_driver_package').args).toEqual({ packagePath: 'C:\\Users\\me\\Documents\\MyKestrix\\Drivers\\wifi.zip', allowInteractive: false })
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', title: 'Install complete' })
  })

  it.each([
    ['verification failed', (d) => { d.status = 'VerificationFailed'; d.error = 'hash mismatch' }, 'Download failed'],
    ['paused', (d) => { d.status = 'Paused' }, 'Download paused'],
    ['removed', (d, store) => { delete store.downloads[d.id] }, 'Download cancelled'],
  ])('Install ends when the download is %s', async (_name, change, title) => {
    vi.useFakeTimers()
    const { bridge, downloads, state, page } = setup()
    const run = page.install(ENTRY)
    await vi.advanceTimersByTimeAsync(0)
    change(Object.values(downloads.downloads)[0], downloads)
    await vi.advanceTimersByTimeAsync(500)
    await run
    expect(bridge.count('install_driver_package')).toBe(0)
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', title })
    expect(state.busy).toEqual({})
  })

  it.each([
    ['Cancel runs nothing', false, 1, 'Install cancelled'],
    ['Open installer runs the wizard', true, 2, 'Installer launched'],
  ])('a package without silent mode asks first: %s', async (_name, yes, installs, title) => {
    const confirm = vi.fn(async () => yes)
    const { bridge, page } = setup({
      hash: () => 'abc',
      install: ({ allowInteractive }) => { if (!allowInteractive) throw 'INTERACTIVE_REQUIRED:C:\\x\\setup.exe'; return 'started' },
      confirm,
    })
    await page.install(ENTRY)
    expect(confirm).toHaveBeenCalledWith('Wi-Fi Driver')
    expect(bridge.count('install_driver_package')).toBe(installs)
    expect(toasts.at(-1).title).toBe(title)
  })

  it('a failing install shows its text', async () => {
    const { page } = setup({ hash: () => 'abc', install: () => { throw 'pnputil exited with 1' } })
    await page.install(ENTRY)
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', title: 'Install failed', description: 'pnputil exited with 1' })
  })
})

describe('drivers download page', () => {
  beforeEach(() => { toasts.length = 0 })
  afterEach(() => { delete window.__MK_IPC__; document.body.innerHTML = '' })

  async function open(path, sku, handlers = {}) {
    const bridge = installBridge({
      ...storeHandlers(),
      get_hardware_ids: () => [dev({ Name: 'GPU', DeviceID: 'g', HardwareID: ['PCI\\VEN_10DE&DEV_2860'] })],
      search_driver_by_sku: () => ({ success: true, driver: [] }),
      get_driver_product_info: () => ({ product: { model: 'Kestrix 15', product_id: 1 } }),
      ...handlers,
    })
    const pinia = createPinia()
    setActivePinia(pinia)
    useSystemStore().wmiInfo = { system: { SystemSKUNumber: sku } }
    const router = createAppRouter()
    router.push(path)
    await router.isReady()
    const wrapper = mount(DriversDownload, { global: { plugins: [pinia, router] }, attachTo: document.body })
    await flushPromises()
    return { bridge, router, wrapper }
  }

  it('the old path opens the page, which searches the detected SKU at once', async () => {
    const { bridge, router, wrapper } = await open('/drivers-lookup', ' KX15-2024 ')
    expect(router.currentRoute.value.path).toBe('/drivers-download')
    expect(bridge.calls.find((c) => c.cmd === 'search_driver_by_sku').args).toEqual({ sku: 'KX15-2024' })
    expect(bridge.calls.find((c) => c.cmd === 'get_hardware_ids').args).toEqual({ filterMicrosoft: true })
    expect(wrapper.find('[data-list-message]').text()).toBe('No drivers are stored for SKU KX15-2024.')
    wrapper.unmount()
  })

  it('typing in the SKU field stops the auto-search; emptying it allows it again', async () => {
    const { bridge, wrapper } = await open('/drivers-download', 'KX15-2024')
    const system = useSystemStore()
    await wrapper.find('[data-sku-input]').setValue('KX17')
    system.wmiInfo = { system: { SystemSKUNumber: 'KX16-2025' } }
    await flushPromises()
    expect(bridge.count('search_driver_by_sku')).toBe(1)
    await wrapper.find('[data-sku-input]').setValue('')
    system.wmiInfo = { system: { SystemSKUNumber: 'KX18-2026' } }
    await flushPromises()
    expect(bridge.calls.filter((c) => c.cmd === 'search_driver_by_sku').map((c) => c.args.sku)).toEqual(['KX15-2024', 'KX18-2026'])
    wrapper.unmount()
  })

  it('a placeholder SKU shows the warning and searches nothing', async () => {
    const { bridge, wrapper } = await open('/drivers-download', 'To Be Filled By O.E.M.')
    expect(bridge.count('search_driver_by_sku')).toBe(0)
    expect(wrapper.find('[data-sku-warning]').text()).toContain('No usable SKU detected — To Be Filled By O.E.M.')
    wrapper.unmount()
  })
})
