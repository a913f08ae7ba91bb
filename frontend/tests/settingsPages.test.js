import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, reactive } from 'vue'
import { toast } from 'vue-sonner'
import { createAppRouter } from '../src/router/index.js'
import { hasPage, SIDEBAR_SECTIONS } from '../src/navigation/index.js'
import { defaultSettings, SETTING_KEYS, useSettingsStore } from '../src/stores/settings.js'
import {
  createSettingsPage, displayChoices, initialSettingsPageState, RESULT_SHOWN_MS, stampText, TEST_ALERT, TOUR_RELOAD_DELAY_MS,
} from '../src/pages/settings/settingsPage.js'
import Settings from '../src/pages/settings/Settings.vue'
import Appearance from '../src/pages/settings/Appearance.vue'
import { installBridge, storeHandlers } from './bridge.js'

vi.mock('vue-sonner', () => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
  Toaster: defineComponent({ name: 'Toaster', render: () => null }),
}))

// The autostart plugin as the back end answers it, over a Run value that is there or not.
const autostartHandlers = (run) => ({
  'plugin:autostart|enable': () => { run.value = true; return null },
  'plugin:autostart|disable': () => { run.value = false; return null },
  'plugin:autostart|is_enabled': () => run.value,
})

const rootThemes = () => [...document.documentElement.classList].filter((c) => c.startsWith('theme-'))

describe('settings page logic', () => {
  let settings
  let store
  let state
  beforeEach(() => {
    vi.useFakeTimers()
    for (const c of ['log', 'warn', 'error']) vi.spyOn(console, c).mockImplementation(() => {})
    setActivePinia(createPinia())
    store = storeHandlers()
    settings = useSettingsStore()
    state = reactive(initialSettingsPageState())
    vi.mocked(toast.error).mockClear()
    vi.mocked(toast.success).mockClear()
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
    delete window.__MK_IPC__
  })

  const logger = () => ({ setEnabled: vi.fn(), getLogFolder: async () => 'C:\\Users\\me\\Documents\\MyKestrix\\Logs', clearLogs: vi.fn() })
  const shellAutostart = { enable: () => window.__MK_IPC__.invoke('plugin:autostart|enable'), disable: () => window.__MK_IPC__.invoke('plugin:autostart|disable'), isEnabled: () => window.__MK_IPC__.invoke('plugin:autostart|is_enabled') }
  const make = (extra = {}) => createSettingsPage({
    state, settings, logger: logger(), autostart: shellAutostart, invoke: (cmd, args) => window.__MK_IPC__.invoke(cmd, args), toast,
    router: { push: vi.fn(async () => {}) }, reload: vi.fn(), now: () => new Date(2026, 11, 26, 21, 5, 9), ...extra,
  })

  it('shows the Run value in the auto-start switch even when the stored setting says otherwise', async () => {
    store.files['settings.json'] = { autoStart: true, loggingEnabled: true }
    const run = { value: false }
    installBridge({ ...store, ...autostartHandlers(run), get_display_info: () => ({ monitors: [{ name: 'DELL U2723QE', width: 3840, height: 2160 }, { name: '', width: 1920, height: 1080 }] }) })
    const log = logger()
    const page = make({ logger: log })
    await page.mount()
    expect(settings.settings.autoStart).toBe(true)
    expect(state.autoStartEnabled).toBe(false)
    expect(log.setEnabled).toHaveBeenCalledWith(true)
    expect(state.lastUpdated).toBe(stampText(new Date(2026, 11, 26, 21, 5, 9)))
    expect(state.lastUpdated).toBe('12/26/2026, 21:05:09')
    expect(displayChoices(state.displays).map((d) => d.label)).toEqual(['Primary Display', 'DELL U2723QE (3840x2160)', 'Display 2 (1920x1080)'])

    await page.setAutoStart(true)
    expect(run.value).toBe(true)
    expect(state.autoStartEnabled).toBe(true)
    await page.setAutoStart(false)
    expect(run.value).toBe(false)
    expect(state.autoStartEnabled).toBe(false)
    expect(store.files['settings.json'].autoStart).toBe(false)
  })

  it('toasts an auto-start failure and shows the state the plugin still reports', async () => {
    const run = { value: true }
    installBridge({ ...store, ...autostartHandlers(run), 'plugin:autostart|disable': () => { throw 'registry: access denied' } })
    const page = make()
    await page.setAutoStart(false)
    expect(toast.error).toHaveBeenCalledWith('Failed to update auto-start', { description: 'registry: access denied' })
    expect(state.autoStartEnabled).toBe(true)
    expect(store.saved['settings.json']).toBeUndefined()
  })

  it('shows the save and reset results for three seconds; a failed save says so', async () => {
    installBridge(store)
    const page = make()
    await settings.loadSettings()
    await page.save()
    expect(state.saveResult).toEqual({ type: 'success', text: 'Settings saved successfully!' })
    await vi.advanceTimersByTimeAsync(RESULT_SHOWN_MS)
    expect(state.saveResult).toBeNull()

    store['plugin:store|save'] = () => { throw 'disk full' }
    await page.save()
    expect(state.saveResult).toEqual({ type: 'error', text: 'Failed to save settings. Please try again.' })
    await page.reset()
    expect(state.resetResult).toEqual({ type: 'error', text: 'Failed to reset settings. Please try again.' })
  })

  it('resets every key to its default and the theme to the default one', async () => {
    store.files['settings.json'] = { theme: 'ocean', background: 'galaxy', osdSize: 150, autoSave: false, alerts: { enabled: true } }
    installBridge(store)
    const page = make()
    await settings.loadSettings()
    settings.applyTheme('ocean')
    await page.reset()
    expect(store.saved['settings.json']).toEqual(defaultSettings())
    expect(Object.keys(store.saved['settings.json']).sort()).toEqual([...SETTING_KEYS].sort())
    expect(rootThemes()).toEqual(['theme-mykestrix'])
    expect(state.resetResult.type).toBe('success')
  })

  it('stores an empty OSD theme for "Follow App Theme"', async () => {
    installBridge(store)
    const page = make()
    await settings.loadSettings()
    await page.changeOsdTheme('cyber')
    expect(store.files['settings.json'].osdTheme).toBe('cyber')
    await page.changeOsdTheme('follow')
    expect(store.files['settings.json'].osdTheme).toBe('')
  })

  it('replays the tour: clears the flag, goes home and reloads the page 100 ms later', async () => {
    store.files['settings.json'] = { firstRunTourCompleted: true }
    installBridge(store)
    const reload = vi.fn()
    const router = { push: vi.fn(async () => {}) }
    const page = make({ reload, router })
    await page.replayTour()
    expect(store.saved['settings.json'].firstRunTourCompleted).toBe(false)
    expect(router.push).toHaveBeenCalledWith('/')
    await vi.advanceTimersByTimeAsync(TOUR_RELOAD_DELAY_MS - 1)
    expect(reload).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(reload).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['refused', 'denied', false],
    ['granted', 'granted', true],
  ])('enabling alerts asks for the permission first; %s', async (_, answer, enabled) => {
    installBridge(store)
    const notifications = { isPermissionGranted: vi.fn(async () => false), requestPermission: vi.fn(async () => answer), sendNotification: vi.fn() }
    const page = make({ notifications })
    await settings.loadSettings()
    await page.setAlertsEnabled(true)
    expect(notifications.requestPermission).toHaveBeenCalledTimes(1)
    expect(settings.settings.alerts.enabled).toBe(enabled)
    expect(store.files['settings.json'].alerts?.enabled ?? false).toBe(enabled)
    if (!enabled) expect(console.warn).toHaveBeenCalledWith('Cannot enable alerts: notification permission denied')
    await page.sendTestNotification()
    expect(notifications.sendNotification).toHaveBeenCalledTimes(enabled ? 1 : 0)
    if (enabled) expect(notifications.sendNotification).toHaveBeenCalledWith(TEST_ALERT)
  })

  it('changes one alert field at a time and clears the last driver check before a check', async () => {
    store.files['settings.json'] = { alerts: { ...defaultSettings().alerts, enabled: true, lastDriverCheck: 1766000000000 } }
    installBridge(store)
    const alertMonitor = reactive({ driverCheckInProgress: false, checkDriverUpdates: vi.fn(async () => {}) })
    const page = make({ alertMonitor })
    await settings.loadSettings()
    await page.setAlertField('cpuTempThreshold', 70)
    expect(store.files['settings.json'].alerts).toEqual({ ...defaultSettings().alerts, enabled: true, lastDriverCheck: 1766000000000, cpuTempThreshold: 70 })
    await page.checkDriversNow()
    expect(alertMonitor.checkDriverUpdates).toHaveBeenCalledTimes(1)
    expect(store.files['settings.json'].alerts.lastDriverCheck).toBe(0)
    alertMonitor.driverCheckInProgress = true
    await page.checkDriversNow()
    expect(alertMonitor.checkDriverUpdates, 'no second check while one runs').toHaveBeenCalledTimes(1)
  })

  it('checks for updates through its own dialog, one check at a time', async () => {
    installBridge(store)
    let finish
    const updateDialog = { checkNow: vi.fn(() => new Promise((resolve) => { finish = resolve })) }
    const page = make({ updateDialog })
    const first = page.checkUpdatesNow()
    expect(state.checkingUpdate).toBe(true)
    await page.checkUpdatesNow()
    expect(updateDialog.checkNow, 'no second check while one runs').toHaveBeenCalledTimes(1)
    finish({ version: '1.2.0' })
    await first
    expect(state.checkingUpdate).toBe(false)
  })
})

describe('settings and appearance pages', () => {
  let store
  let pinia
  beforeEach(() => {
    for (const c of ['log', 'warn', 'error', 'debug']) vi.spyOn(console, c).mockImplementation(() => {})
    pinia = createPinia()
    setActivePinia(pinia)
    store = storeHandlers()
    document.documentElement.className = ''
  })
  afterEach(() => {
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  async function open(component, path) {
    const router = createAppRouter()
    router.push(path)
    await router.isReady()
    const wrapper = mount(component, { global: { plugins: [pinia, router] }, attachTo: document.body })
    await flushPromises()
    return wrapper
  }

  it('with auto-save off applies theme and background at once and stores them only on "Save Settings"', async () => {
    store.files['settings.json'] = { autoSave: false }
    const run = { value: true }
    installBridge({ ...store, ...autostartHandlers(run), get_display_info: () => ({ monitors: [] }) })
    const appearance = await open(Appearance, '/appearance')
    expect(appearance.findAll('[data-theme-choice]')).toHaveLength(14)
    expect(appearance.findAll('[data-background-choice]')).toHaveLength(20)
    expect(appearance.findAll('[data-gpu]')).toHaveLength(1)
    expect(appearance.find('nav[aria-label="breadcrumb"]').text()).toContain('Settings')

    await appearance.find('[data-theme-choice="forest"]').trigger('click')
    await appearance.find('[data-background-choice="gradient-forest"]').trigger('click')
    await flushPromises()
    expect(rootThemes()).toEqual(['theme-forest'])
    expect(appearance.find('[data-theme-choice="forest"]').attributes('aria-pressed')).toBe('true')
    expect(appearance.find('[data-theme-choice="forest"] [data-chosen]').exists()).toBe(true)
    expect(useSettingsStore().settings.background).toBe('gradient-forest')
    expect(store.files['settings.json']).toEqual({ autoSave: false })
    appearance.unmount()

    const settingsPage = await open(Settings, '/settings')
    expect(settingsPage.find('#status-auto-save').text()).toBe('Disabled')
    expect(settingsPage.text()).toContain('Save all current settings to persistent storage (Auto-save is disabled)')
    expect(settingsPage.find('#switch-auto-start').attributes('data-state')).toBe('checked')
    // Opening the settings page keeps the choices that wait for a save.
    expect(useSettingsStore().settings.theme).toBe('forest')
    expect(store.files['settings.json']).toEqual({ autoSave: false })
    await settingsPage.find('#btn-save-settings').trigger('click')
    await flushPromises()
    expect(store.saved['settings.json']).toMatchObject({ theme: 'forest', background: 'gradient-forest', autoSave: false })
    expect(settingsPage.find('#save-result').text()).toBe('Settings saved successfully!')
  })

  it.each([[Settings, '/settings'], [Appearance, '/appearance']])('%o reads the settings file again when it opens', async (component, path) => {
    store.files['settings.json'] = { theme: 'forest' }
    installBridge({ ...store, ...autostartHandlers({ value: false }), get_display_info: () => ({ monitors: [] }) })
    const first = await open(component, path)
    expect(useSettingsStore().settings.theme).toBe('forest')
    first.unmount()
    // Written by another window of the application meanwhile.
    store.files['settings.json'] = { theme: 'ocean', updateInterval: '5000' }
    const again = await open(component, path)
    expect(useSettingsStore().settings).toMatchObject({ theme: 'ocean', updateInterval: '5000' })
    again.unmount()
  })

  it('routes "/settings" and "/appearance" to their pages, and the sidebar offers Settings', async () => {
    const router = createAppRouter()
    expect(router.resolve('/settings').name).toBe('Settings')
    expect(router.resolve('/appearance').name).toBe('Appearance')
    expect(router.resolve('/appearance').meta.label).toBe('Appearance')
    expect(hasPage(router, '/settings') && hasPage(router, '/appearance')).toBe(true)
    expect(SIDEBAR_SECTIONS.flatMap((sec) => sec.items).some((i) => i.path === '/settings')).toBe(true)
  })

  it('draws the alert controls of the provided collaborators and opens its own update dialog', async () => {
    store.files['settings.json'] = { alerts: { ...defaultSettings().alerts, enabled: true } }
    const bridge = installBridge({
      ...store, ...autostartHandlers({ value: false }), get_display_info: () => ({ monitors: [] }),
      'plugin:updater|check': () => ({ rid: 7, currentVersion: '1.1.3', version: '1.2.0', body: 'Fixes' }),
    })
    const provide = {
      notifications: { isPermissionGranted: async () => false, requestPermission: async () => 'denied', sendNotification: vi.fn() },
      alertMonitor: reactive({ isMonitoring: true, driverCheckInProgress: false, alertHistory: [{ time: '21:00:01', type: 'cpu_temp', message: 'CPU temperature is 91°C (threshold: 85°C)' }], checkDriverUpdates: vi.fn() }),
    }
    const router = createAppRouter()
    router.push('/settings')
    await router.isReady()
    const page = mount(Settings, { global: { plugins: [pinia, router], provide }, attachTo: document.body })
    await flushPromises()
    expect(page.find('#notification-permission').text()).toContain('Notification Permission Required')
    expect(page.find('#switch-alerts').attributes('disabled')).toBeDefined()
    expect(page.find('#btn-check-drivers').exists()).toBe(true)
    expect(page.find('#btn-send-test').exists(), 'no test without permission').toBe(false)
    expect(page.find('#recent-alerts').text()).toContain('Monitoring Active')
    expect(page.find('#recent-alerts').text()).toContain('CPU temperature is 91°C')
    await page.find('#btn-check-updates').trigger('click')
    await flushPromises()
    expect(bridge.count('plugin:updater|check')).toBe(1)
    expect(document.getElementById('update-version')?.textContent).toBe('1.2.0')
    page.unmount()
  })

  it('without a monitor or a permission answer, offers no way to enable alerts', async () => {
    installBridge({ ...store, ...autostartHandlers({ value: false }), get_display_info: () => { throw 'no displays' } })
    const bare = await open(Settings, '/settings')
    expect(bare.find('#notification-permission').exists(), 'no permission answer: not permitted').toBe(true)
    expect(bare.find('#switch-alerts').attributes('disabled')).toBeDefined()
    expect(bare.find('#btn-check-updates').exists(), 'the updater is always there').toBe(true)
    expect(console.error).toHaveBeenCalledWith('Failed to fetch monitors:', 'no displays')
    bare.unmount()
  })

  // Pages are left and opened again all the time: what a visit hangs on the window, the
  // document or the body (listeners, portals) would stay for the life of the page.
  it.each([['Appearance', Appearance, '/appearance'], ['Settings', Settings, '/settings']])(
    'leaves no listener on the window or the document and no element in the body once %s is left', async (_, component, path) => {
      installBridge({ ...store, ...autostartHandlers({ value: false }), get_display_info: () => ({ monitors: [] }) })
      const live = new Set()
      for (const target of [window, document, document.documentElement, document.body]) {
        const { addEventListener: add, removeEventListener: remove } = target
        vi.spyOn(target, 'addEventListener').mockImplementation((type, fn, options) => {
          live.add(fn)
          return add.call(target, type, fn, options)
        })
        vi.spyOn(target, 'removeEventListener').mockImplementation((type, fn, options) => {
          live.delete(fn)
          return remove.call(target, type, fn, options)
        })
      }
      const before = document.body.children.length
      for (let visit = 0; visit < 3; visit++) {
        const page = await open(component, path)
        expect(page.find(`[data-page="${path.slice(1)}"]`).exists()).toBe(true)
        page.unmount()
        await flushPromises()
        expect(live.size, `listeners left after visit ${visit + 1}`).toBe(0)
        expect(document.body.children.length, `elements left in the body after visit ${visit + 1}`).toBe(before)
      }
    })

})
