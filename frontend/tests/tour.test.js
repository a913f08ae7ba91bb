import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h, ref } from 'vue'
import { createMemoryHistory, createRouter, RouterView } from 'vue-router'
import { installBridge, storeHandlers } from './bridge.js'
import FirstRunTour from '../src/components/tour/FirstRunTour.vue'
import { TOUR_STEPS } from '../src/components/tour/tourSteps.js'
import { createWarrantyPrompt } from '../src/services/warrantyPrompt.js'
import { createAppRouter } from '../src/router/index.js'
import App from '../src/App.vue'

vi.mock('vue-sonner', () => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
  Toaster: defineComponent({ name: 'Toaster', render: () => null }),
}))
vi.mock('vue3-apexcharts', () => ({ default: defineComponent({ name: 'apexchart', render: () => h('div') }) }))

// Pages holding the tour's targets, as the real ones do; `without` leaves targets out.
function pages(without = []) {
  const page = (name, ids) => defineComponent({
    name, render: () => h('div', { 'data-page': name }, ids.filter((id) => !without.includes(id)).map((id) => h('button', { id }, id))),
  })
  return [
    { path: '/', component: page('home', []) },
    { path: '/monitoring', component: page('monitoring', ['btn-start-monitoring', 'btn-logging']) },
    { path: '/tools', component: page('tools', ['tool-screen-mirror', 'tool-game-launcher']) },
    { path: '/drivers-download', component: page('drivers-download', ['drivers-search-input']) },
  ]
}

const mounted = []
const NAV_IDS = ['nav-home', 'nav-monitoring', 'nav-tools', 'nav-drivers-download', 'nav-settings']

// A shell with a sidebar, the page area and the tour, which reports to `changes`.
function mountShell({ without = [], sidebar = true } = {}) {
  const router = createRouter({ history: createMemoryHistory(), routes: pages(without) })
  const changes = []
  const tour = ref(null)
  const Shell = defineComponent({
    setup: () => () => h('div', [
      sidebar ? h('nav', { id: 'sidebar-nav' }, NAV_IDS.filter((id) => !without.includes(id)).map((id) => h('button', { id }, id))) : null,
      h('main', [h(RouterView)]),
      h(FirstRunTour, { ref: tour, onActiveChange: (active) => changes.push(active) }),
    ]),
  })
  const wrapper = mount(Shell, { global: { plugins: [router] }, attachTo: document.body })
  mounted.push(wrapper)
  return { wrapper, router, changes, tour }
}

const popover = () => document.querySelector('.driver-popover')
const popoverTitle = () => popover()?.querySelector('.driver-popover-title')?.textContent.trim() ?? null
// The highlighted element's id; the library centres a popover without a target on a
// stand-in element of its own.
const highlighted = () => {
  const id = document.querySelector('.driver-active-element')?.id ?? null
  return id === 'driver-dummy-element' ? 'centred' : id
}
const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text)

async function settle(ms = 500) {
  await vi.advanceTimersByTimeAsync(ms)
  await flushPromises()
}

async function clickAndSettle(element, ms) {
  element.click()
  await settle(ms)
}

// Moves the fake clock one frame at a time until the tour shows the stop titled `title` with
// its highlight in place, for at most `limitMs` of the tour's time, and fails naming the stop.
// Waiting on the stop rather than a fixed stretch of time keeps the work each step costs (the
// library animates every frame) to what the step needs, so a loaded machine does not run
// the test past its time limit.
async function untilStop(title, limitMs = 1000) {
  for (let spent = 0; ; spent += 16) {
    await flushPromises()
    if (popoverTitle() === title && highlighted() !== null) return
    if (spent >= limitMs) throw new Error(`the tour did not show "${title}" within ${limitMs} ms of its time (it shows "${popoverTitle()}")`)
    await vi.advanceTimersByTimeAsync(16)
  }
}

async function clickUntilStop(element, title, limitMs) {
  element.click()
  await untilStop(title, limitMs)
}

describe('first-run tour', () => {
  let bridge
  let store
  // The page loads the tour library when a tour starts; loaded here first, that load is
  // settled within the fake clock's steps instead of taking real time while the clock runs.
  beforeAll(async () => {
    await Promise.all([import('driver.js'), import('driver.js/dist/driver.css')])
  })
  beforeEach(() => {
    vi.useFakeTimers()
    store = storeHandlers()
    bridge = installBridge(store)
    setActivePinia(createPinia())
    vi.spyOn(console, 'warn').mockImplementation(() => {})
  })
  afterEach(() => {
    for (const wrapper of mounted.splice(0)) if (wrapper.vm) wrapper.unmount()
    vi.useRealTimers()
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  it('offers the welcome dialog, walks its 11 stops across the pages and stores the flag on Finish', async () => {
    const { wrapper, router, changes, tour } = mountShell()
    await router.push('/')
    tour.value.checkAndShow()
    await settle(50)
    expect(changes).toEqual([true])
    expect(document.querySelector('#tour-welcome')?.textContent).toContain('Set Up MyKestrix Tour')
    expect(document.querySelector('#tour-welcome')?.textContent).toContain('Starts on the Basic Dashboard')

    await clickUntilStop(button('Start Guided Tour'), TOUR_STEPS[0].title)
    expect(document.querySelector('#tour-welcome')).toBeNull()
    const seen = []
    for (let i = 0; i < TOUR_STEPS.length; i++) {
      seen.push({
        title: popoverTitle(), path: router.currentRoute.value.path, target: highlighted(),
        progress: popover().querySelector('.driver-popover-progress-text').textContent.trim(),
      })
      const next = popover().querySelector('.driver-popover-next-btn')
      if (i < TOUR_STEPS.length - 1) {
        expect(next.textContent.trim()).toBe('Next')
        await clickUntilStop(next, TOUR_STEPS[i + 1].title)
      } else {
        expect(next.textContent.trim()).toBe('Finish')
      }
    }
    expect(seen.map((s) => [s.title, s.path, s.target])).toEqual([
      ['MyKestrix Navigation', '/', 'sidebar-nav'],
      ['Dashboard Home', '/', 'nav-home'],
      ['Historical Monitoring', '/', 'nav-monitoring'],
      ['Start a Capture Session', '/monitoring', 'btn-logging'],
      ['Device Tools', '/monitoring', 'nav-tools'],
      ['Screen Mirror', '/tools', 'tool-screen-mirror'],
      ['Game Launcher', '/tools', 'tool-game-launcher'],
      ['Drivers Download', '/tools', 'nav-drivers-download'],
      ['Driver Search', '/drivers-download', 'drivers-search-input'],
      ['Application Settings', '/drivers-download', 'nav-settings'],
      ['Tour Complete', '/drivers-download', 'centred'],
    ])
    expect(seen[0].progress).toBe('1 of 11')
    expect(seen[10].progress).toBe('11 of 11')
    expect(store.saved['settings.json']).toBeUndefined()

    await clickAndSettle(popover().querySelector('.driver-popover-next-btn'))
    expect(popover()).toBeNull()
    expect(changes).toEqual([true, false])
    expect(store.saved['settings.json']).toEqual({ firstRunTourCompleted: true })
    expect(bridge.count('plugin:store|save')).toBe(1)
    wrapper.unmount()
    expect(changes).toEqual([true, false])
  })

  it('Back returns to the previous stop and opens its page again', async () => {
    const { router, tour } = mountShell()
    await router.push('/')
    tour.value.checkAndShow()
    await settle(50)
    await clickUntilStop(button('Start Guided Tour'), TOUR_STEPS[0].title)
    for (let i = 1; i <= 5; i++) await clickUntilStop(popover().querySelector('.driver-popover-next-btn'), TOUR_STEPS[i].title)
    expect([popoverTitle(), router.currentRoute.value.path]).toEqual(['Screen Mirror', '/tools'])
    await clickUntilStop(popover().querySelector('.driver-popover-prev-btn'), TOUR_STEPS[4].title)
    expect(popover().querySelector('.driver-popover-prev-btn').textContent.trim()).toBe('Back')
    await clickUntilStop(popover().querySelector('.driver-popover-prev-btn'), TOUR_STEPS[3].title)
    expect([popoverTitle(), router.currentRoute.value.path, highlighted()]).toEqual(['Start a Capture Session', '/monitoring', 'btn-logging'])
  })

  it('neither Escape nor a click on the overlay ends the tour', async () => {
    const { router, changes, tour } = mountShell()
    await router.push('/')
    tour.value.checkAndShow()
    await settle(50)
    await clickAndSettle(button('Start Guided Tour'))
    for (const type of ['keydown', 'keyup']) document.dispatchEvent(new KeyboardEvent(type, { key: 'Escape', bubbles: true }))
    await settle()
    const overlay = document.querySelector('.driver-overlay')
    expect(overlay).not.toBeNull()
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click']) overlay.dispatchEvent(new MouseEvent(type, { bubbles: true }))
    await settle()
    for (const type of ['keydown', 'keyup']) document.dispatchEvent(new KeyboardEvent(type, { key: 'ArrowRight', bubbles: true }))
    await settle()
    expect(popoverTitle()).toBe('MyKestrix Navigation')
    expect(changes).toEqual([true])
    expect(store.saved['settings.json']).toBeUndefined()
  })

  it('a stop whose target never appears shows its popover in the middle after 3.5 s', async () => {
    const { router, tour } = mountShell({ without: ['drivers-search-input', 'nav-settings'] })
    await router.push('/')
    tour.value.checkAndShow()
    await settle(50)
    await clickUntilStop(button('Start Guided Tour'), TOUR_STEPS[0].title)
    for (let i = 1; i <= 7; i++) await clickUntilStop(popover().querySelector('.driver-popover-next-btn'), TOUR_STEPS[i].title)
    expect(popoverTitle()).toBe('Drivers Download')
    await clickAndSettle(popover().querySelector('.driver-popover-next-btn'), 3000)
    expect(popoverTitle()).toBe('Drivers Download')
    expect(console.warn).not.toHaveBeenCalled()
    await untilStop('Driver Search', 1000)
    expect([popoverTitle(), router.currentRoute.value.path, highlighted()]).toEqual(['Driver Search', '/drivers-download', 'centred'])
    expect(console.warn).toHaveBeenCalledWith('Tour: target #drivers-search-input was not ready')
    await clickUntilStop(popover().querySelector('.driver-popover-next-btn'), 'Application Settings', 4500)
    expect([popoverTitle(), highlighted()]).toEqual(['Application Settings', 'centred'])
    expect(console.warn).toHaveBeenCalledWith('Tour: target #nav-settings was not ready')
  })

  it('Skip stores the flag, reports the end and shows nothing again', async () => {
    const { changes, tour } = mountShell()
    tour.value.checkAndShow()
    tour.value.checkAndShow()
    await settle(50)
    expect(changes).toEqual([true])
    // The dialog stays through Escape and a click outside it.
    document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
    await settle(50)
    expect(document.querySelector('#tour-welcome')).not.toBeNull()
    await clickAndSettle(button('Skip'))
    expect(document.querySelector('#tour-welcome')).toBeNull()
    expect(popover()).toBeNull()
    expect(changes).toEqual([true, false])
    expect(store.saved['settings.json']).toEqual({ firstRunTourCompleted: true })
    tour.value.checkAndShow()
    await settle(50)
    expect(changes).toEqual([true, false])
    expect(document.querySelector('#tour-welcome')).toBeNull()
  })

  it('with the flag already set nothing is offered', async () => {
    store.files['settings.json'] = { firstRunTourCompleted: true }
    const { useSettingsStore } = await import('../src/stores/settings.js')
    const { changes, tour } = mountShell()
    await useSettingsStore().loadSettings()
    tour.value.checkAndShow()
    await settle(50)
    expect(changes).toEqual([])
    expect(document.querySelector('#tour-welcome')).toBeNull()
  })

  it('without a sidebar the tour is skipped after 2 s and marked completed', async () => {
    const { changes, tour } = mountShell({ sidebar: false })
    tour.value.checkAndShow()
    await settle(50)
    await clickAndSettle(button('Start Guided Tour'), 1900)
    expect(changes).toEqual([true])
    await settle(200)
    expect(console.warn).toHaveBeenCalledWith('Tour: Sidebar not ready, skipping tour')
    expect(changes).toEqual([true, false])
    expect(popover()).toBeNull()
    expect(store.saved['settings.json']).toEqual({ firstRunTourCompleted: true })
  })

  it('leaving the page mid-tour destroys it and reports the end without a save', async () => {
    const { wrapper, router, changes, tour } = mountShell()
    await router.push('/')
    tour.value.checkAndShow()
    await settle(50)
    await clickAndSettle(button('Start Guided Tour'))
    expect(popover()).not.toBeNull()
    wrapper.unmount()
    await settle()
    expect(popover()).toBeNull()
    expect(changes).toEqual([true, false])
    expect(bridge.count('plugin:store|save')).toBe(0)
  })
})

describe('warranty prompt and the tour', () => {
  const logger = { info() {}, error() {} }
  it('a prompt that arrives during the tour waits for its end, also past the window being shown', () => {
    const warranty = { requiresRegistration: true, serial: 'KX14A2501234', lastCheckedAt: '2026-12-26T20:00:00Z' }
    let touring = true
    const prompt = createWarrantyPrompt({ warranty, logger, isShown: () => true, isTourRunning: () => touring, openRegistration: () => {} })
    prompt.onRegistrationState()
    expect(prompt.state.open).toBe(false)
    prompt.reveal() // the end of the start-up, the welcome dialog still up
    expect(prompt.state.open).toBe(false)
    touring = false
    prompt.reveal() // the tour's end
    expect(prompt.state.open).toBe(true)
    prompt.dismiss()
    prompt.reveal()
    expect(prompt.state.open).toBe(false)
  })
})

describe('the main page with the tour and a serial the warranty service does not know', () => {
  const m = (current) => ({ minimum: current, maximum: current, current })
  const STATS = {
    cpu: { name: 'AMD Ryzen 9 7950X', core_tctl_tdie: m(64.4), package_power_amd: m(88.8), cores: [] },
    gpus: [], ram: { name: 'DDR5', usage: m(50), used: m(16), available: m(16) },
    disks: [], network_adapters: [], battery: { name: '' },
  }
  let wrapper
  afterEach(() => {
    wrapper?.unmount()
    wrapper = null
    vi.useRealTimers()
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  async function startApp(settingsFile) {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
    for (const c of ['log', 'warn', 'error', 'debug', 'info']) vi.spyOn(console, c).mockImplementation(() => {})
    const store = storeHandlers(settingsFile ? { 'settings.json': settingsFile } : {})
    const bridge = installBridge({
      ...store,
      'plugin:app|version': () => '1.1.3',
      'plugin:app|identifier': () => 'KestrixWorks.MyKestrixV1',
      set_tray_tooltip: () => null,
      start_privileged_helper: () => ({ status: 'ready', message: null }),
      get_privileged_helper_status: () => ({ status: 'ready', message: null }),
      get_system_stats: () => STATS,
      get_wmic_info: () => ({ bios: { SerialNumber: ' KX14A2501234 ' } }),
      lookup_warranty: () => JSON.stringify({ result: '0', message: 'Serial number not found', data: [] }),
      'plugin:window|show': () => null,
      'plugin:window|set_focus': () => null,
      'plugin:window|is_minimized': () => false,
      'plugin:window|is_visible': () => true,
    })
    setActivePinia(createPinia())
    wrapper = mount(App, { global: { plugins: [createPinia(), createAppRouter()] }, attachTo: document.body })
    for (let i = 0; i < 50 && wrapper.find('#main-page').attributes('data-startup') === 'loading'; i++) {
      await vi.advanceTimersByTimeAsync(200)
      await flushPromises()
    }
    expect(wrapper.find('#main-page').attributes('data-startup')).toBe('ready')
    await vi.advanceTimersByTimeAsync(200)
    await flushPromises()
    expect(bridge.count('lookup_warranty')).toBe(1)
    return { store }
  }

  it('holds the registration prompt behind the welcome dialog and shows it once the tour is skipped', async () => {
    const { store } = await startApp()
    expect(document.querySelector('#tour-welcome')).not.toBeNull()
    expect(document.querySelector('#warranty-prompt')).toBeNull()
    document.querySelector('#tour-skip').click()
    await flushPromises()
    expect(document.querySelector('#tour-welcome')).toBeNull()
    expect(document.querySelector('#warranty-prompt')?.textContent).toContain('Warranty Status Not Found')
    expect(store.saved['settings.json']).toMatchObject({ firstRunTourCompleted: true })
  })

  it('with the tour done before, no welcome dialog and the prompt comes at once', async () => {
    await startApp({ firstRunTourCompleted: true })
    expect(document.querySelector('#tour-welcome')).toBeNull()
    expect(document.querySelector('#warranty-prompt')?.textContent).toContain('Warranty Status Not Found')
  })
})
