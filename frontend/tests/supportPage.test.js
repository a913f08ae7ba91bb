import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { installBridge } from './bridge.js'
import { isValidContact, retryContact, statusBadge } from '../src/pages/support/chatPanel.js'
import { detectLabel, emptyResult, locatorHeader } from '../src/pages/support/locatorView.js'
import { createWarrantyPrompt } from '../src/services/warrantyPrompt.js'
import { SUPPORT_ADDRESSES_FILE, loadSupportAddresses, supportAddresses } from '../src/pages/support/supportAddresses.js'
import Support from '../src/pages/support/Support.vue'
import ServiceCenterLocator from '../src/pages/support/ServiceCenterLocator.vue'

vi.mock('vue-sonner', () => ({ toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() } }))

describe('chat panel rules', () => {
  const contacts = [
    ['a complete contact', { name: 'Budi', email: 'budi@example.com', phone: '6281234567890' }, true],
    ['padding is trimmed', { name: ' Budi ', email: ' budi@example.com ', phone: ' 6281234567 ' }, true],
    ['a leading plus', { name: 'Budi', email: 'budi@example.com', phone: '+6281234567' }, false],
    ['spaces in the phone', { name: 'Budi', email: 'budi@example.com', phone: '62 812 3456 7' }, false],
    ['seven digits', { name: 'Budi', email: 'budi@example.com', phone: '1234567' }, false],
    ['sixteen digits', { name: 'Budi', email: 'budi@example.com', phone: '1234567890123456' }, false],
    ['an email without a dot after the at', { name: 'Budi', email: 'budi@example', phone: '6281234567' }, false],
    ['a blank name', { name: '  ', email: 'budi@example.com', phone: '6281234567' }, false],
  ]
  it.each(contacts)('start chat: %s', (_name, form, valid) => {
    expect(isValidContact(form)).toBe(valid)
  })

  it('names each status and falls back to Idle', () => {
    expect(['ready', 'reconnecting', 'error', 'closed', 'idle', 'weird'].map((s) => statusBadge(s).label))
      .toEqual(['Connected', 'Reconnecting...', 'Error', 'Disconnected', 'Idle', 'Idle'])
  })

  it('a retry completes the form from the stored profile and needs all three fields', () => {
    const profile = { name: 'Stored', email: 's@example.com', phone: '6280000000' }
    expect(retryContact(null, { name: 'Budi', email: '', phone: '' }, profile)).toEqual({ ...profile, name: 'Budi' })
    expect(retryContact(null, { name: 'Budi', email: '', phone: '' }, null)).toBeNull()
    expect(retryContact(profile, { name: '', email: '', phone: '' }, null)).toBe(profile)
  })
})

describe('locator view', () => {
  it('shows the detected position to six decimals and the rounded accuracy', () => {
    const state = { mode: 'auto', location: { latitude: -6.2, longitude: 106.816666666, accuracyMeters: 35.6 }, detecting: false }
    expect(locatorHeader(state)).toEqual({ title: 'Detected Location', location: '-6.200000 · 106.816667 · 36 m' })
    expect(detectLabel(state)).toBe('Redetect')
    expect(emptyResult(state).title).toBe('No nearby service centers were returned')
  })

  it('names the chosen city in manual mode and asks for a search when idle', () => {
    expect(locatorHeader({ mode: 'manual', selectedCity: 'Bandung' })).toEqual({ title: 'City Search', location: 'Bandung' })
    expect(emptyResult({ mode: 'manual', selectedCity: 'Bandung' }).title).toBe('No service centers found for Bandung')
    expect(locatorHeader({ mode: 'idle', location: null })).toEqual({ title: 'Service Point Lookup', location: 'Auto or manual' })
    expect(detectLabel({ detecting: true, location: null })).toBe('Detecting...')
  })
})

describe('warranty registration prompt', () => {
  const logger = () => ({ lines: [], info(...a) { this.lines.push(a) }, error(...a) { this.lines.push(a) } })

  it('looks up each usable serial once and masks it in the log', async () => {
    const checked = []
    const log = logger()
    const prompt = createWarrantyPrompt({ warranty: { checkWarranty: async (s) => checked.push(s) }, logger: log,
      isShown: () => true, openRegistration: () => {} })
    for (const serial of ['', 'N/A', 'n/a', 'KX1234567890', 'KX1234567890']) await prompt.onSerial(serial)
    expect(checked).toEqual(['KX1234567890'])
    expect(JSON.stringify(log.lines)).not.toContain('KX1234567890')
    expect(JSON.stringify(log.lines)).toContain('KX12...7890')
  })

  it('opens once per serial and check time, and keeps it pending until the window is revealed', async () => {
    const warranty = { requiresRegistration: true, serial: 'KX1', lastCheckedAt: null }
    let shown = false
    const opened = []
    const prompt = createWarrantyPrompt({ warranty, logger: logger(), isShown: () => shown, openRegistration: () => opened.push(1) })
    prompt.onRegistrationState()
    expect(prompt.state.open).toBe(false)
    shown = true
    prompt.reveal()
    expect(prompt.state.open).toBe(true)
    prompt.dismiss()
    prompt.onRegistrationState()
    prompt.reveal()
    expect(prompt.state.open).toBe(false)
    warranty.lastCheckedAt = '2026-12-26T10:00:00Z'
    prompt.onRegistrationState()
    expect(prompt.state.open).toBe(true)
    await prompt.activate()
    expect(prompt.state.open).toBe(false)
    expect(opened).toHaveLength(1)
  })
})

describe('support page', () => {
  beforeEach(() => {
    for (const c of ['log', 'warn', 'error', 'debug']) vi.spyOn(console, c).mockImplementation(() => {})
    setActivePinia(createPinia())
  })
  afterEach(() => {
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  it('opens the WhatsApp link through the shell and starts on the chat tab', async () => {
    const bridge = installBridge({ 'plugin:shell|open': () => null })
    const wrapper = mount(Support, { attachTo: document.body })
    await flushPromises()
    expect(wrapper.find('#support-chat').exists()).toBe(true)
    expect(wrapper.find('#service-center-locator').exists()).toBe(false)
    await wrapper.find('#support-whatsapp').trigger('click')
    await flushPromises()
    expect(bridge.calls.find((c) => c.cmd === 'plugin:shell|open').args).toEqual({ path: supportAddresses.whatsApp })
  })

  it('the locator searches a city chip and shows its points with their phone fallback', async () => {
    const bridge = installBridge({
      get_service_point_cities: () => ['Bandung', 'Jakarta Barat', 'Jakarta Selatan'],
      get_service_points: () => [
        { id: '2', name: 'Care Gold', category: 'Gold', city: 'Bandung', address: 'Jl. B', phone: '-', operatingHours: 'Mon\nTue', hasValidCoordinates: false },
        { id: '1', name: 'Care Platinum', category: 'Platinum', city: 'Bandung', address: 'Jl. A', phone: '022', operatingHours: '', hasValidCoordinates: false },
      ],
      'plugin:opener|open_url': () => null,
    })
    const wrapper = mount(ServiceCenterLocator, { attachTo: document.body })
    await flushPromises()
    expect(wrapper.findAll('#locator-chips button').map((b) => b.text())).toEqual(['Bandung', 'Jakarta Barat', 'Jakarta Selatan'])
    await wrapper.find('[data-city="Bandung"]').trigger('click')
    await flushPromises()
    expect(bridge.calls.find((c) => c.cmd === 'get_service_points').args).toEqual({ query: { city: 'Bandung' } })
    const points = wrapper.findAll('#locator-points li')
    expect(points.map((p) => p.find('.point-name').text())).toEqual(['Care Platinum', 'Care Gold'])
    expect(points[1].text()).toContain('Phone unavailable')
    expect(wrapper.find('#locator-status').text()).toBe('2 service centers found.')
    await points[0].find('.point-directions').trigger('click')
    await flushPromises()
    const url = bridge.calls.find((c) => c.cmd === 'plugin:opener|open_url').args.url
    expect(url).toBe(`${supportAddresses.mapService}/maps/search/?api=1&query=Jl.+A`)
  })
})

describe('chat panel', () => {
  beforeEach(() => {
    for (const c of ['log', 'warn', 'error', 'debug']) vi.spyOn(console, c).mockImplementation(() => {})
    setActivePinia(createPinia())
    localStorage.clear()
  })
  afterEach(() => {
    vi.restoreAllMocks()
    delete window.__MK_IPC__
    document.body.innerHTML = ''
  })

  async function connectedPanel() {
    const bridge = installBridge({ 'plugin:opener|open_url': () => null })
    const { useZevovChatStore } = await import('../src/stores/zevovChat.js')
    const chat = useZevovChatStore()
    Object.assign(chat, { status: 'ready', contact: { name: 'Budi', email: 'b@example.com', phone: '6281234567' },
      roomId: 'r1', contactId: 'c1', hasReceivedAgentReply: true })
    const sent = []
    chat.sendText = (text) => sent.push(text)
    chat.refreshHistory = () => sent.push('<history>')
    const { default: SupportChat } = await import('../src/pages/support/SupportChat.vue')
    const wrapper = mount(SupportChat, { attachTo: document.body })
    await flushPromises()
    return { bridge, chat, sent, wrapper }
  }

  it('asks for the history when shown connected; Enter sends and empties, Shift+Enter does not', async () => {
    const { sent, wrapper } = await connectedPanel()
    expect(sent).toEqual(['<history>'])
    const composer = wrapper.find('#chat-composer')
    await composer.setValue('Halo')
    await composer.trigger('keydown', { key: 'Enter', shiftKey: true })
    expect(sent).toEqual(['<history>'])
    await composer.trigger('keydown', { key: 'Enter' })
    expect(sent).toEqual(['<history>', 'Halo'])
    expect(composer.element.value).toBe('')
  })

  it('agent HTML is shown sanitised and its links open through the opener', async () => {
    const { bridge, chat, wrapper } = await connectedPanel()
    chat.messages = [{ id: '9', io: 'out', type: 'text', timestamp: Date.now(), status: 'sent',
      text: '<p style="color:red" class="x">See <a href="https://kestrix.example/help">help</a><img src=x onerror="alert(1)"></p>' }]
    await flushPromises()
    const html = wrapper.find('.chat-html')
    expect(html.html()).not.toMatch(/style=|class="x"|onerror|<img/)
    await html.find('a').trigger('click')
    expect(bridge.calls.find((c) => c.cmd === 'plugin:opener|open_url').args).toEqual({ url: 'https://kestrix.example/help' })
  })

  it('disables the composer and quick replies while not connected', async () => {
    const { chat, wrapper } = await connectedPanel()
    chat.status = 'reconnecting'
    await flushPromises()
    expect(wrapper.find('#chat-composer').attributes('placeholder')).toBe('Waiting for connection...')
    expect(wrapper.find('#chat-composer').attributes('disabled')).toBeDefined()
    expect(wrapper.findAll('button').filter((b) => b.text() === 'Driver issue')[0].attributes('disabled')).toBeDefined()
  })
})

describe('support address overrides from the store file', () => {
  const defaults = { ...supportAddresses }
  afterEach(() => Object.assign(supportAddresses, defaults))
  const storeWith = (entries) => async (path) => {
    expect(path).toBe(SUPPORT_ADDRESSES_FILE)
    return { entries: async () => entries }
  }

  const cases = [
    ['no file keeps the defaults', [], {}],
    ['a local chat server and map service', [['chatEndpoint', 'wss://127.0.0.1:4431'], ['mapService', 'https://127.0.0.1:4432/maps']],
      { chatEndpoint: 'wss://127.0.0.1:4431', mapService: 'https://127.0.0.1:4432/maps' }],
    ['a plain-text chat socket is refused', [['chatEndpoint', 'ws://127.0.0.1:4431']], {}],
    ['an http registration page is refused', [['eWarranty', 'http://127.0.0.1:4432']], {}],
    ['an unknown key and a non-text value are skipped', [['adminPanel', 'https://x.example'], ['whatsApp', 42]], {}],
    ['a broken address is skipped', [['whatsApp', 'https://']], {}],
  ]
  it.each(cases)('%s', async (_name, entries, changed) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const result = await loadSupportAddresses(storeWith(entries))
    expect(result).toEqual({ ...defaults, ...changed })
    expect(warn).toHaveBeenCalledTimes(entries.length - Object.keys(changed).length)
    warn.mockRestore()
  })

  it('a store that fails to open leaves the defaults', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(await loadSupportAddresses(async () => { throw new Error('store refused') })).toEqual(defaults)
    expect(warn).toHaveBeenCalledWith('Support address overrides not loaded:', expect.any(Error))
    warn.mockRestore()
  })
})
