import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { breadcrumbTrail, isItemActive } from '../src/navigation/index.js'
import { createAppRouter } from '../src/router/index.js'
import { installBridge, storeHandlers } from './bridge.js'
import App from '../src/App.vue'
import { matchEntries, PALETTE_ENTRIES } from '../src/components/shell/palette.js'
import GlobalSearchCommand from '../src/components/shell/GlobalSearchCommand.vue'
import { createShortcutHandler } from '../src/components/shell/shortcuts.js'

vi.mock('vue-sonner', () => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
  Toaster: defineComponent({ name: 'Toaster', render: () => null }),
}))
vi.mock('vue3-apexcharts', () => ({
  default: defineComponent({ name: 'apexchart', render: () => h('div') }),
}))

// The sidebar entries of a release build, in section order, with the page each opens.
const RELEASE_ENTRIES = [
  ['Home', '/'], ['Monitoring', '/monitoring'], ['Screen Mirror', '/tools/screen-mirror'],
  ['Game Launcher', '/tools/game-launcher'], ['Tools', '/tools'], ['Drivers Download', '/drivers-download'],
  ['Support', '/support'], ['Settings', '/settings'],
]

const m = (current) => ({ minimum: current, maximum: current, current })
const STATS = {
  cpu: { name: 'AMD Ryzen 9 7950X', core_tctl_tdie: m(64.4), package_power_amd: m(88.8), cores: [] },
  gpus: [], ram: { name: 'DDR5', usage: m(50), used: m(16), available: m(16) },
  disks: [], network_adapters: [], battery: { name: '' },
}

// The whole main page through a start-up that succeeds; answers the page and its router.
async function startedApp() {
  installBridge({
    ...storeHandlers(),
    'plugin:app|version': () => '1.1.3',
    'plugin:app|identifier': () => 'KestrixWorks.MyKestrixV1',
    set_tray_tooltip: () => null,
    start_privileged_helper: () => ({ status: 'ready', message: null }),
    get_privileged_helper_status: () => ({ status: 'ready', message: null }),
    get_system_stats: () => STATS,
    'plugin:window|show': () => null,
    'plugin:window|set_focus': () => null,
    'plugin:window|is_minimized': () => false,
    'plugin:window|is_visible': () => true,
  })
  setActivePinia(createPinia())
  const router = createAppRouter()
  const wrapper = mount(App, { global: { plugins: [createPinia(), router] }, attachTo: document.body })
  for (let i = 0; i < 50 && wrapper.find('#main-page').attributes('data-startup') === 'loading'; i++) {
    await vi.advanceTimersByTimeAsync(200)
    await flushPromises()
  }
  return { wrapper, router }
}

describe('application shell', () => {
  it.each([
    ['/tools', '/tools/backup', true],
    ['/', '/tools/backup', false],
    ['/', '/', true],
    ['/tools', '/tools/screen-mirror', false],
    ['/tools/screen-mirror', '/tools/screen-mirror', true],
    ['/tools/game-launcher', '/tools/game-launcher/library', true],
    ['/tools', '/toolsmith', false],
    ['/monitoring', '/monitoring', true],
  ])('item %s on %s is active: %s', (item, path, active) => {
    expect(isItemActive(item, path)).toBe(active)
  })

  it.each([
    ['/tools/drivers-backup', 'driversBackup', '/tools/drivers-backup', 'Drivers Backup', false],
    ['/tools/android-screen-capture', undefined, '/tools/screen-mirror', 'Screen Mirror', true],
    ['/drivers-lookup', undefined, '/drivers-download', 'Drivers Download', true],
    ['/process-manager', undefined, '/tools/process-manager', 'Process Manager', true],
    ['/backup', undefined, '/tools/backup', 'Backup', true],
  ])('the route table has %s as name %s, leading to %s, labelled %s, hidden %s', (path, name, target, label, hidden) => {
    const router = createAppRouter()
    const route = router.getRoutes().find((r) => r.path === path)
    expect(route.name).toBe(name)
    expect(route.redirect ?? route.path).toBe(target)
    expect(route.meta).toEqual({ label, hidden, independentActive: false })
  })

  it('derives the breadcrumb from the labels or the path segment', () => {
    expect(breadcrumbTrail('/tools/backup')).toEqual([
      { label: 'Home', path: '/' }, { label: 'Tools', path: '/tools' }, { label: 'Backup', path: '/tools/backup' },
    ])
    expect(breadcrumbTrail('/tools/some-new-tool').at(-1)).toEqual({ label: 'Some new tool', path: '/tools/some-new-tool' })
    expect(breadcrumbTrail('/')).toEqual([{ label: 'Home', path: '/' }])
  })

  describe('the sidebar the page shows', () => {
    afterEach(() => {
      vi.useRealTimers()
      vi.unstubAllEnvs()
      vi.restoreAllMocks()
      delete window.__MK_IPC__
      document.body.innerHTML = ''
    })

    it('offers the release entries whose page this build ships, in section order, each opening its page', async () => {
      // Date stays real: the page's event handlers compare event times with it.
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
      vi.stubEnv('DEV', false)
      for (const c of ['log', 'warn', 'error', 'debug', 'info']) vi.spyOn(console, c).mockImplementation(() => {})
      const { wrapper, router } = await startedApp()
      expect(wrapper.find('#main-page').attributes('data-startup')).toBe('ready')
      const shipped = RELEASE_ENTRIES.filter(([, path]) => router.resolve(path).matched.some((r) => r.components))
      expect(shipped.length).toBeGreaterThan(0)
      const buttons = wrapper.findAll('nav button[id^="nav-"]')
      expect(buttons.map((b) => b.text())).toEqual(shipped.map(([title]) => title))
      vi.useRealTimers()  // the pages load as modules: real time, bounded below
      for (const [index, [, path]] of shipped.entries()) {
        await router.push('/no-such-page').catch(() => {})
        await flushPromises()
        await wrapper.findAll('nav button[id^="nav-"]')[index].trigger('click')
        for (let i = 0; i < 250 && router.currentRoute.value.path === '/no-such-page'; i++) {
          await new Promise((resolve) => setTimeout(resolve, 20))
          await flushPromises()
        }
        expect(router.currentRoute.value.matched.some((r) => r.components), `${path} opens a page, not ${router.currentRoute.value.fullPath}`).toBe(true)
        expect(isItemActive(path, router.currentRoute.value.path), `${path} is the active entry`).toBe(true)
      }
      wrapper.unmount()
    })
  })

  it.each([
    ['winget', ['App Installer']],
    ['xyz', []],
    ['CPU', ['Monitoring']],
    ['Âppéarance', ['Appearance']],
    ['backup', ['Backup', 'Drivers Backup']],
  ])('the palette query %s finds %j', (query, titles) => {
    expect(matchEntries(query).map((e) => e.title)).toEqual(titles)
  })

  describe('the command palette', () => {
    async function openPalette() {
      const router = createAppRouter()
      router.push('/')
      await router.isReady()
      const wrapper = mount(GlobalSearchCommand, { props: { open: true, entries: PALETTE_ENTRIES, 'onUpdate:open': (v) => wrapper.setProps({ open: v }) }, global: { plugins: [router] }, attachTo: document.body })
      await flushPromises()
      const input = () => document.querySelector('[data-palette] input')
      const key = async (k) => { input().dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })); await flushPromises() }
      const selected = () => document.querySelector('[data-palette] [aria-selected="true"]')?.dataset.paletteEntry
      return { router, wrapper, input, key, selected }
    }
    afterEach(() => { document.body.innerHTML = '' })

    it.each([
      ['ArrowDown once', ['ArrowDown'], PALETTE_ENTRIES[1].path],
      ['ArrowUp from the first wraps to the last', ['ArrowUp'], PALETTE_ENTRIES.at(-1).path],
      ['down then up', ['ArrowDown', 'ArrowDown', 'ArrowUp'], PALETTE_ENTRIES[1].path],
      ['down past the last wraps to the first', Array(PALETTE_ENTRIES.length).fill('ArrowDown'), PALETTE_ENTRIES[0].path],
    ])('%s highlights the right entry', async (_name, keys, expected) => {
      const { wrapper, key, selected } = await openPalette()
      expect(selected()).toBe(PALETTE_ENTRIES[0].path)
      for (const k of keys) await key(k)
      expect(selected()).toBe(expected)
      wrapper.unmount()
    })

    it('Enter opens the highlighted entry of the filtered list and closes; Escape closes', async () => {
      const { router, wrapper, input, key, selected } = await openPalette()
      input().value = 'backup'
      input().dispatchEvent(new Event('input'))
      await flushPromises()
      expect(selected()).toBe('/tools/backup')
      await key('ArrowDown')
      await key('Enter')
      await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/tools/drivers-backup'), { timeout: 10000 })
      expect(wrapper.props('open')).toBe(false)

      await wrapper.setProps({ open: true })
      await flushPromises()
      await key('Escape')
      expect(wrapper.props('open')).toBe(false)
      wrapper.unmount()
    })
  })

  describe('keyboard shortcuts', () => {
    const items = ['/a', '/b', '/c'].map((path, i) => ({ path, title: `Item ${i}` }))
    const setup = () => {
      let focused = -1
      const calls = { palette: 0, sidebar: 0, go: [] }
      const handler = createShortcutHandler({
        togglePalette: () => calls.palette++, toggleSidebar: () => calls.sidebar++, items: () => items,
        focused: () => focused, setFocused: (i) => { focused = i }, go: (p) => calls.go.push(p),
      })
      const press = (key, mods = {}) => {
        const event = { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, preventDefault: vi.fn(), stopPropagation: vi.fn(), ...mods }
        handler(event)
        return event
      }
      return { calls, press, focused: () => focused }
    }

    it('toggles the palette and the sidebar', () => {
      const { calls, press } = setup()
      expect(press('k', { ctrlKey: true }).stopPropagation).toHaveBeenCalled()
      press('K', { metaKey: true })
      press('[', { ctrlKey: true })
      press('[', { ctrlKey: true, shiftKey: true }) // the back end's global hide shortcut
      expect(calls).toMatchObject({ palette: 2, sidebar: 1 })
    })

    it('goes by number only to items that exist and moves the focus around', () => {
      const { calls, press, focused } = setup()
      press('2', { altKey: true })
      press('9', { altKey: true })
      press('ArrowUp', { altKey: true })
      expect(focused()).toBe(2)
      press('ArrowDown', { altKey: true })
      expect(focused()).toBe(0)
      press('Enter', { altKey: true })
      press('Home', { altKey: true })
      press('2') // without Alt nothing happens
      expect(calls.go).toEqual(['/b', '/a', '/a'])
    })
  })
})
