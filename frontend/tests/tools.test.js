import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { createAppRouter } from '../src/router/index.js'
import { formatLastUse, readTimestamps, recordOpening, TIMESTAMPS_KEY } from '../src/pages/tools/lastUse.js'
import { createWindowsToolOpener } from '../src/pages/tools/windowsTools.js'
import { installBridge } from './bridge.js'
import { createToastDouble } from './toastDouble.js'
import Tools from '../src/pages/tools/Tools.vue'

const toasts = vi.hoisted(() => ({ list: [] }))
vi.mock('vue-sonner', () => {
  const raise = (kind) => (title, options = {}) => { toasts.list.push({ kind, title, ...options }); return options.id ?? toasts.list.length }
  return { toast: { loading: raise('loading'), success: raise('success'), info: raise('info'), warning: raise('warning'), error: raise('error') }, Toaster: defineComponent({ render: () => null }) }
})

const NOW = new Date('2026-12-26T12:00:00Z')
const ago = (ms) => new Date(NOW.getTime() - ms).toISOString()
const S = 1000
const MIN = 60 * S
const HOUR = 60 * MIN
const DAY = 24 * HOUR

describe('tool last-use texts', () => {
  it.each([
    ['no time', 'Never used', undefined],
    ['an unreadable time', 'Never used', 'yesterday-ish'],
    ['59 seconds ago', 'Just now', ago(59 * S)],
    ['a clock set back', 'Just now', ago(-5 * MIN)],
    ['one minute ago', '1m ago', ago(MIN)],
    ['59 minutes 59 seconds ago', '59m ago', ago(60 * MIN - S)],
    ['60 minutes ago', '1h ago', ago(60 * MIN)],
    ['23 hours 59 minutes ago', '23h ago', ago(DAY - MIN)],
    ['24 hours ago', '1d ago', ago(DAY)],
    ['just under 7 days ago', '6d ago', ago(7 * DAY - S)],
    ['exactly 7 days ago', new Date(ago(7 * DAY)).toLocaleDateString(), ago(7 * DAY)],
  ])('%s reads %j', (_name, text, iso) => {
    expect(formatLastUse(iso, NOW)).toBe(text)
  })

  it.each([
    ['not JSON', '{broken'],
    ['a list', '["/tools/backup"]'],
    ['null', 'null'],
    ['a number', '5'],
  ])('a stored value that is %s reads as no times and is replaced by a fresh map', (_name, stored) => {
    localStorage.setItem(TIMESTAMPS_KEY, stored)
    const map = readTimestamps(localStorage)
    expect(map).toEqual({})
    recordOpening(localStorage, map, '/tools/utilities', NOW)
    expect(JSON.parse(localStorage.getItem(TIMESTAMPS_KEY))).toEqual({ '/tools/utilities': NOW.toISOString() })
  })
})

describe('Quick Access', () => {
  it('turns the loading toast into success, or into an error with the error line', async () => {
    const toast = createToastDouble()
    const out = { error: vi.fn() }
    const state = { error: 'Failed to open Control Panel: earlier', opening: {} }
    let finish
    const invoke = vi.fn(() => new Promise((resolve, reject) => { finish = { resolve, reject } }))
    const open = createWindowsToolOpener({ invoke, toast, out, state })
    const tool = { id: 'device-manager', name: 'Device Manager' }

    const first = open(tool)
    expect(state.error).toBe('')
    expect(state.opening).toEqual({ 'device-manager': true })
    await open(tool) // a second press while the first runs is ignored
    expect(invoke).toHaveBeenCalledTimes(1)
    expect(invoke).toHaveBeenCalledWith('open_windows_tool', { toolId: 'device-manager' })
    finish.reject('The system cannot find the file specified. (2)')
    await first
    expect(state.opening).toEqual({})
    expect(state.error).toBe('Failed to open Device Manager: The system cannot find the file specified. (2)')
    expect(toast.shown.map(({ kind, title, description, duration }) => ({ kind, title, description, duration }))).toEqual([
      { kind: 'loading', title: 'Opening Device Manager...', description: undefined, duration: undefined },
      { kind: 'error', title: 'Failed to open Device Manager', description: 'The system cannot find the file specified. (2)', duration: 4000 },
    ])
    expect(toast.last().id).toBe(toast.shown[0].id)
    expect(out.error).toHaveBeenCalledWith('Error opening utility:', 'The system cannot find the file specified. (2)')

    const second = open({ id: 'registry-editor', name: 'Registry Editor' })
    expect(state.error).toBe('')
    finish.resolve(null)
    await second
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Registry Editor opened', description: 'Utility launched successfully', duration: 2000 })
  })
})

describe('Tools page', () => {
  beforeEach(() => {
    localStorage.clear()
    toasts.list.length = 0
  })
  afterEach(() => {
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  const mountPage = async () => {
    const router = createAppRouter()
    router.push('/tools')
    await router.isReady()
    const wrapper = mount(Tools, { global: { plugins: [router] }, attachTo: document.body })
    await flushPromises()
    return { router, wrapper }
  }

  it('shows the stored last-use times and records an opening before navigating', async () => {
    localStorage.setItem(TIMESTAMPS_KEY, JSON.stringify({ '/tools/backup': new Date(Date.now() - 2 * HOUR - MIN).toISOString() }))
    const { router, wrapper } = await mountPage()
    const lastUse = (route) => wrapper.find(`[data-tool-route="${route}"] [data-last-use]`).text()
    expect(lastUse('/tools/backup')).toBe('2h ago')
    expect(lastUse('/tools/utilities')).toBe('Never used')

    await wrapper.find('[data-tool-route="/tools/utilities"]').trigger('click')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/tools/utilities'), { timeout: 5000 })
    const stored = JSON.parse(localStorage.getItem(TIMESTAMPS_KEY))
    expect(Object.keys(stored).sort()).toEqual(['/tools/backup', '/tools/utilities'])
    expect(Date.now() - new Date(stored['/tools/utilities']).getTime()).toBeLessThan(5000)
    wrapper.unmount()
  })

  it('a tool card of a page this build does not ship does nothing', async () => {
    const { router, wrapper } = await mountPage()
    // Every card's page ships in this build: take one away to see the card stay inert.
    router.removeRoute('driversBackup')
    await wrapper.find('[data-tool-route="/tools/drivers-backup"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/tools')
    expect(localStorage.getItem(TIMESTAMPS_KEY)).toBeNull()
    wrapper.unmount()
  })

  it('a failed Quick Access opening shows its error line under the title', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    installBridge({ open_windows_tool: ({ toolId }) => { throw `Failed to open ${toolId}.msc` } })
    const { wrapper } = await mountPage()
    expect(wrapper.find('#tools-error').exists()).toBe(false)
    await wrapper.find('[data-windows-tool="device-manager"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('#tools-error').text()).toBe('Failed to open Device Manager: Failed to open device-manager.msc')
    expect(toasts.list.at(-1)).toMatchObject({ kind: 'error', title: 'Failed to open Device Manager' })
    expect(wrapper.findAll('[data-windows-tool]').map((b) => b.text())).toEqual([
      'Registry Editor', 'Display Settings', 'System Information', 'Device Manager', 'System Properties', 'Remote Desktop', 'Control Panel', 'Restore Points',
    ])
    wrapper.unmount()
  })
})
