import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { configureZevovChat, notificationBody, notifyThroughShell, PROFILE_KEY, useZevovChatStore } from '../src/stores/zevovChat.js'
import { installBridge } from './bridge.js'

const TOKEN = 'T'.repeat(72)
const contact = { name: 'Budi Santoso', email: 'budi@example.com', phone: '6281234567890' }

// A socket double: the test opens, answers and closes it; sent frames are decoded.
class FakeSocket {
  constructor(url) {
    this.url = url
    this.readyState = 0
    this.sent = []
    FakeSocket.all.push(this)
  }
  send(bytes) { this.sent.push(JSON.parse(new TextDecoder().decode(bytes))) }
  close() {
    if (this.readyState === 3) return
    this.readyState = 3
    this.onclose?.()
  }
  open() { this.readyState = 1; this.onopen?.() }
  refuse() { this.onerror?.(); this.readyState = 3; this.onclose?.() }
  frame(event, data) { this.onmessage?.({ data: JSON.stringify({ event, data }) }) }
  events() { return this.sent.map((f) => f.event) }
}
FakeSocket.all = []

// Lets the notification's promise chain run (it goes out after the message is stored).
const settle = async () => { for (let i = 0; i < 5; i++) await Promise.resolve() }

describe('support chat store', () => {
  let notified
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date('2026-12-26T10:00:00Z'))
    setActivePinia(createPinia())
    FakeSocket.all = []
    notified = []
    localStorage.clear()
    installBridge({ get_zevov_chat_credentials: () => ({ widgetId: 'W'.repeat(72), widgetToken: TOKEN }) })
    configureZevovChat({ createSocket: (url) => new FakeSocket(url), notify: (n) => notified.push(n), now: () => Date.now() })
    vi.spyOn(console, 'debug').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
  })
  afterEach(() => {
    useZevovChatStore().reset()
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  async function ready() {
    const store = useZevovChatStore()
    await store.start(contact)
    const socket = FakeSocket.all.at(-1)
    socket.open()
    socket.frame('init', { contact: { id: 77 }, room: { id: 'r1' } })
    return { store, socket }
  }

  it('initialises, lists the history and keeps the token out of the console', async () => {
    const { store, socket } = await ready()
    expect(socket.url).toBe('wss://chat.zevov.example/server')
    expect(store.status).toBe('ready')
    expect(socket.sent[0]).toEqual({
      channel_code: 'WC', id: 'W'.repeat(72), token: TOKEN, source: 'fe', event: 'init',
      data: { channel_code: 'WC', ...contact }, response: true,
    })
    expect(socket.sent[1]).toMatchObject({ event: 'bubble.list', data: { room_id: 'r1', contact_id: 77 }, response: true })
    await vi.advanceTimersByTimeAsync(10000)
    expect(socket.events().filter((e) => e === 'bubble.list')).toHaveLength(3)
    const printed = JSON.stringify(console.debug.mock.calls)
    expect(printed).not.toContain(TOKEN)
    expect(JSON.parse(localStorage.getItem(PROFILE_KEY))).toEqual(contact)
  })

  it('backs off 1, 2, 4, 8, 16, 30 and 30 s against a server that refuses every connection', async () => {
    const store = useZevovChatStore()
    await store.start(contact)
    const delays = []
    for (let i = 0; i < 7; ++i) {
      const count = FakeSocket.all.length
      FakeSocket.all.at(-1).refuse()
      expect(store.status).toBe('reconnecting')
      let waited = 0
      while (FakeSocket.all.length === count && waited < 60000) {
        await vi.advanceTimersByTimeAsync(500)
        waited += 500
      }
      delays.push(waited / 1000)
    }
    expect(delays).toEqual([1, 2, 4, 8, 16, 30, 30])
  })

  it('shows a sent message once after its echo and merges history', async () => {
    const { store, socket } = await ready()
    store.sendText('  Halo, laptop saya mati  ')
    expect(store.messages).toHaveLength(1)
    expect(store.messages[0]).toMatchObject({ io: 'in', status: 'sent', text: 'Halo, laptop saya mati' })
    expect(socket.sent.at(-1)).toMatchObject({
      event: 'bubble.in',
      data: { contact_id: 77, email: contact.email, full_name: contact.name, phone_number: contact.phone, room_id: 'r1', type: 'text', text: 'Halo, laptop saya mati' },
    })
    store.sendText('kedua')
    const ts = Math.floor(Date.now() / 1000)
    socket.frame('bubble.in', { message: { id: 501, io: 'in', text: 'Halo, laptop saya mati', timestamp: ts } })
    expect(store.messages.map((m) => m.id)).toEqual(['501', expect.stringMatching(/^local-/)])
    // A history without the second local message keeps it; a known id is not doubled.
    socket.frame('bubble.list', { messages: [
      { id: 501, io: 'in', text: 'Halo, laptop saya mati', timestamp: ts },
      { id: 502, io: 'out', text: 'Baik, kami bantu', timestamp: ts + 5 },
    ] })
    expect(store.messages.map((m) => m.text)).toEqual(['Halo, laptop saya mati', 'kedua', 'Baik, kami bantu'])
    expect(store.hasReceivedAgentReply).toBe(true)
    socket.frame('bubble.out', { message: { id: 502, io: 'out', text: 'Baik, kami bantu', timestamp: ts + 5 } })
    expect(store.messages).toHaveLength(3)
    socket.frame('bubble.status', { messages: [{ id: 501, status: 'read' }] })
    expect(store.messages[0].status).toBe('read')
    expect(socket.sent.at(-1).event).toBe('bubble.status')
    expect(socket.sent.at(-1).response).toBe(false)
  })

  it('notifies an agent message with its first 80 characters', async () => {
    const { socket } = await ready()
    socket.frame('bubble.out', { message: { id: 9, io: 'out', text: 'x'.repeat(100), timestamp: 1 } })
    await settle()
    expect(notified).toEqual([{ title: 'Kestrix Contact Center', body: `${'x'.repeat(80)}…` }])
    expect(notificationBody('')).toBe('Pesan baru dari agent.')
    expect(notificationBody(`${'a'.repeat(79)}  b`)).toBe(`${'a'.repeat(79)}…`)
  })

  describe('through the notification plugin', () => {
    function shellNotifications({ granted = true, refuse = false } = {}) {
      const bridge = installBridge({
        get_zevov_chat_credentials: () => ({ widgetId: 'W'.repeat(72), widgetToken: TOKEN }),
        'plugin:notification|is_permission_granted': () => granted,
        'plugin:notification|notify': () => { if (refuse) throw 'No notification server is running'; return null },
      })
      configureZevovChat({ notify: notifyThroughShell })
      return bridge
    }
    const sent = (bridge) => bridge.calls.filter((c) => c.cmd === 'plugin:notification|notify').map((c) => c.args)

    it('sends an agent message, from "bubble.out" and from an agent "bubble.in", as a notification', async () => {
      const bridge = shellNotifications()
      const { socket } = await ready()
      socket.frame('bubble.out', { message: { id: 9, io: 'out', text: 'Halo, ada yang bisa kami bantu?', timestamp: 1 } })
      socket.frame('bubble.in', { message: { id: 10, io: 'out', text: '', timestamp: 2 } })
      await settle()
      expect(sent(bridge)).toEqual([
        { options: { title: 'Kestrix Contact Center', body: 'Halo, ada yang bisa kami bantu?' } },
        { options: { title: 'Kestrix Contact Center', body: 'Pesan baru dari agent.' } },
      ])
    })

    it('sends nothing without the permission, nor for the user\'s own echo', async () => {
      const bridge = shellNotifications({ granted: false })
      const { store, socket } = await ready()
      socket.frame('bubble.out', { message: { id: 9, io: 'out', text: 'Halo', timestamp: 1 } })
      await settle()
      expect(bridge.count('plugin:notification|is_permission_granted')).toBe(1)
      expect(sent(bridge)).toEqual([])
      expect(store.messages.map((m) => m.text)).toEqual(['Halo'])

      shellNotifications({ granted: true })
      socket.frame('bubble.in', { message: { id: 11, io: 'in', text: 'saya', timestamp: 3 } })
      await settle()
      expect(sent(window.__MK_IPC__)).toEqual([])
    })

    it('a refused notification changes nothing in the conversation', async () => {
      const bridge = shellNotifications({ refuse: true })
      const { store, socket } = await ready()
      socket.frame('bubble.out', { message: { id: 9, io: 'out', text: 'Halo', timestamp: 1 } })
      await settle()
      expect(sent(bridge)).toHaveLength(1)
      expect(store.status).toBe('ready')
      expect(store.errorMessage).toBe(null)
      expect(store.hasReceivedAgentReply).toBe(true)
    })
  })

  it('fails on a server error frame, keeps state on a malformed one, and closes with "close"', async () => {
    const { store, socket } = await ready()
    socket.onmessage({ data: 'not json' })
    expect(store.errorMessage).toMatch(/^Malformed server frame: /)
    expect(store.status).toBe('ready')
    store.close()
    expect(socket.sent.at(-1)).toMatchObject({ event: 'close', data: { room_id: 'r1' }, response: false })
    expect(store.status).toBe('closed')
    const again = await ready()
    again.socket.frame('bubble.list', { error: { message: 'Widget disabled' } })
    expect(again.store.status).toBe('error')
    expect(again.store.errorMessage).toBe('Widget disabled')
    await vi.advanceTimersByTimeAsync(60000)
    expect(FakeSocket.all).toHaveLength(2)
  })
})
