import { defineStore } from 'pinia'
import { invoke } from '../shell/core.js'
import { getErrorMessage } from '../services/privileged.js'
import { supportAddresses } from '../pages/support/supportAddresses.js'
import { isPermissionGranted, sendNotification } from '../shell/notification.js'

export const PROFILE_KEY = 'zevov-chat-profile'
const HISTORY_EVERY_MS = 5000
const NOTIFY_TITLE = 'Kestrix Contact Center'

// An agent's message as a desktop notification, through the shell's notification plugin
// and only with the user's permission.
export async function notifyThroughShell(notification) {
  if (await isPermissionGranted()) await sendNotification(notification)
}

// What the store needs from outside, replaceable in tests: the socket, the notifier, the
// chat endpoint (the support addresses' one when not set), the clock.
const deps = {
  endpoint: null,
  createSocket: (url) => new WebSocket(url),
  notify: notifyThroughShell,
  now: () => Date.now(),
}
export function configureZevovChat(overrides) { Object.assign(deps, overrides) }

export const reconnectDelay = (attempts) => Math.min(30000, 1000 * 2 ** Math.min(attempts, 5))

export function notificationBody(text) {
  const t = String(text ?? '')
  if (!t) return 'Pesan baru dari agent.'
  return t.length > 80 ? `${t.slice(0, 80).trimEnd()}…` : t
}

const nowSeconds = () => Math.floor(deps.now() / 1000)
const isLocal = (m) => String(m.id).startsWith('local-')
const log = (...args) => console.debug('[ZeVovChat]', ...args)

export function normalizeMessage(raw) {
  const ts = Number(raw?.timestamp)
  const message = {
    id: String(raw?.id ?? ''), io: raw?.io === 'in' ? 'in' : 'out', type: raw?.type ?? 'text', text: raw?.text ?? '',
    timestamp: ts && Number.isFinite(ts) ? Math.floor(ts) : nowSeconds(), status: raw?.status ?? 'sent',
  }
  if (raw?.media) message.media = { url: raw.media.url, name: raw.media.name }
  return message
}

const INTEGER = /^\d+$/
export function compareMessages(a, b) {
  if (a.timestamp !== b.timestamp) return a.timestamp - b.timestamp
  if (a.io !== b.io) return a.io === 'in' ? -1 : 1
  if (INTEGER.test(a.id) && INTEGER.test(b.id)) {
    const d = BigInt(a.id) - BigInt(b.id)
    return d > 0n ? 1 : d < 0n ? -1 : 0
  }
  return a.id.localeCompare(b.id)
}

export function mergeHistory(current, serverMessages) {
  const incoming = (serverMessages ?? []).map(normalizeMessage)
  const ids = new Set(incoming.map((m) => m.id))
  const kept = current.filter((m) => (isLocal(m)
    ? !incoming.some((s) => s.io === m.io && s.text === m.text)
    : !ids.has(m.id)))
  return [...incoming, ...kept].sort(compareMessages)
}

// Outside the reactive state: the socket, the timers and the stop flag.
const inner = { socket: null, reconnectTimer: null, historyTimer: null, attempts: 0, stopped: false, credentialsRun: null }

export const useZevovChatStore = defineStore('zevovChat', {
  state: () => ({
    status: 'idle', errorMessage: null, messages: [], hasReceivedAgentReply: false,
    credentials: null, contact: null, contactId: null, roomId: null,
  }),

  getters: {
    isConnected: (s) => s.status === 'ready',
    isBusy: (s) => ['connecting', 'authenticating', 'reconnecting'].includes(s.status),
    hasStarted: (s) => Boolean(s.contact),
    isWaitingForAgent: (s) => s.status === 'ready' && !s.hasReceivedAgentReply,
  },

  actions: {
    loadStoredProfile() {
      try {
        const p = JSON.parse(localStorage.getItem(PROFILE_KEY))
        return p && p.name && p.email && p.phone ? { name: p.name, email: p.email, phone: p.phone } : null
      } catch {
        return null
      }
    },

    send(event, data) {
      if (!this.credentials) throw new Error('Credentials are not loaded yet.')
      if (!inner.socket || inner.socket.readyState !== 1) throw new Error('WebSocket is not open.')
      const frame = {
        channel_code: 'WC', id: this.credentials.widgetId, token: this.credentials.widgetToken, source: 'fe',
        event, data, response: event !== 'bubble.status' && event !== 'close',
      }
      // The token stays out of the console.
      log('send', event, data)
      inner.socket.send(new TextEncoder().encode(JSON.stringify(frame)))
    },

    async start(contact) {
      if (this.isConnected && this.contact?.email === contact.email && this.contact?.phone === contact.phone) return
      inner.stopped = false
      this.errorMessage = null
      this.contact = { name: contact.name, email: contact.email, phone: contact.phone }
      localStorage.setItem(PROFILE_KEY, JSON.stringify(this.contact))
      if (!this.credentials) {
        try {
          this.credentials = await invoke('get_zevov_chat_credentials')
        } catch (error) {
          this.fail(getErrorMessage(error))
          return
        }
      }
      this.connect()
    },

    connect() {
      if (!this.contact || !this.credentials) {
        this.errorMessage = 'Missing contact or credentials.'
        this.status = 'error'
        return
      }
      this.status = 'connecting'
      this.errorMessage = null
      const socket = deps.createSocket(`${(deps.endpoint ?? supportAddresses.chatEndpoint).replace(/\/+$/, '')}/server`)
      socket.binaryType = 'arraybuffer'
      inner.socket = socket
      socket.onopen = () => {
        this.status = 'authenticating'
        try {
          this.send('init', { channel_code: 'WC', ...this.contact })
        } catch (error) {
          this.fail(getErrorMessage(error))
        }
      }
      socket.onerror = () => { this.errorMessage = 'WebSocket connection error.' }
      socket.onclose = () => {
        if (inner.socket === socket) inner.socket = null
        if (inner.stopped) {
          if (this.status !== 'error') this.status = 'closed'
          return
        }
        this.reconnect()
      }
      socket.onmessage = (event) => this.receive(event.data)
    },

    reconnect() {
      if (inner.stopped || !this.contact || !this.credentials) return
      this.stopTimers()
      this.status = 'reconnecting'
      inner.reconnectTimer = setTimeout(() => {
        inner.reconnectTimer = null
        inner.attempts += 1
        this.connect()
      }, reconnectDelay(inner.attempts))
    },

    stopTimers() {
      clearTimeout(inner.reconnectTimer)
      clearInterval(inner.historyTimer)
      inner.reconnectTimer = null
      inner.historyTimer = null
    },

    fail(text) {
      this.errorMessage = text
      this.status = 'error'
      inner.stopped = true
      clearInterval(inner.historyTimer)
      inner.historyTimer = null
      const socket = inner.socket
      inner.socket = null
      socket?.close()
    },

    receive(data) {
      let text
      if (typeof data === 'string') text = data
      else if (data instanceof ArrayBuffer || ArrayBuffer.isView(data)) text = new TextDecoder().decode(data)
      else {
        this.errorMessage = "Malformed server frame: Unexpected Blob data; binaryType should be 'arraybuffer'."
        return
      }
      let frame
      try {
        frame = JSON.parse(text)
      } catch (error) {
        this.errorMessage = `Malformed server frame: ${error.message}`
        return
      }
      log('event', frame?.event)
      const body = frame?.data ?? {}
      if (body.error) {
        this.fail(body.error.message || 'Unknown server error.')
        return
      }
      switch (frame?.event) {
        case 'init':
          if (body.contact?.id !== undefined && body.room?.id !== undefined) {
            this.contactId = body.contact.id
            this.roomId = body.room.id
            inner.attempts = 0
            this.status = 'ready'
            clearInterval(inner.historyTimer)
            inner.historyTimer = setInterval(() => {
              if (inner.socket?.readyState === 1 && !inner.stopped && this.roomId && this.contactId) this.refreshHistory()
            }, HISTORY_EVERY_MS)
            this.refreshHistory()
          }
          break
        case 'bubble.list':
          this.messages = mergeHistory(this.messages, body.messages)
          this.hasReceivedAgentReply = this.messages.some((m) => m.io === 'out')
          this.markCurrentAsRead()
          break
        case 'bubble.out':
          this.agentMessage(body.message)
          break
        case 'bubble.in':
          if (body.message?.io === 'out') this.agentMessage(body.message)
          else if (body.message) this.echo(body.message)
          break
        case 'bubble.status':
          for (const s of body.messages ?? []) {
            const m = this.messages.find((x) => x.id === String(s.id))
            if (m) m.status = s.status
          }
          break
        case 'ping':
          break
        default:
          console.warn('[ZeVovChat] unhandled event:', frame?.event)
      }
    },

    agentMessage(raw) {
      if (!raw) {
        console.warn('[ZeVovChat] agent event without a message')
        return
      }
      const message = normalizeMessage(raw)
      if (!this.messages.some((m) => m.id === message.id)) this.messages = [...this.messages, message].sort(compareMessages)
      this.hasReceivedAgentReply = true
      this.markCurrentAsRead()
      // A notification that fails changes nothing.
      Promise.resolve()
        .then(() => deps.notify?.({ title: NOTIFY_TITLE, body: notificationBody(message.text) }))
        .catch(() => {})
    },

    echo(raw) {
      const message = normalizeMessage(raw)
      if (this.messages.some((m) => m.id === message.id)) return
      const local = this.messages.findIndex((m) => isLocal(m) && m.io === message.io && m.text === message.text)
      const next = [...this.messages]
      if (local !== -1) next.splice(local, 1, message)
      else next.push(message)
      this.messages = next.sort(compareMessages)
      this.markCurrentAsRead()
    },

    sendText(raw) {
      const text = String(raw ?? '').trim()
      if (!text || !this.contact || !this.roomId || !this.contactId) return
      const message = { id: `local-${deps.now()}`, io: 'in', type: 'text', text, timestamp: nowSeconds(), status: 'pending' }
      this.messages = [...this.messages, message].sort(compareMessages)
      const entry = this.messages.find((m) => m.id === message.id)
      try {
        this.send('bubble.in', {
          contact_id: this.contactId, email: this.contact.email, full_name: this.contact.name,
          phone_number: this.contact.phone, room_id: this.roomId, type: 'text', text,
        })
        entry.status = 'sent'
      } catch (error) {
        entry.status = 'failed'
        this.errorMessage = `Failed to send message: ${getErrorMessage(error)}`
      }
    },

    markCurrentAsRead() {
      const last = this.messages.at(-1)
      if (!last) return
      try { this.send('bubble.status', { room_id: this.roomId, timestamp: last.timestamp }) } catch { /* best effort */ }
    },

    refreshHistory() {
      try { this.send('bubble.list', { room_id: this.roomId, contact_id: this.contactId }) } catch { /* best effort */ }
    },

    close() {
      inner.stopped = true
      this.stopTimers()
      if (inner.socket?.readyState === 1 && this.roomId) {
        try { this.send('close', { room_id: this.roomId }) } catch { /* closing anyway */ }
      }
      const socket = inner.socket
      inner.socket = null
      socket?.close()
      this.status = 'closed'
    },

    reset() {
      this.close()
      this.messages = []
      this.contact = null
      this.contactId = null
      this.roomId = null
      this.hasReceivedAgentReply = false
      this.errorMessage = null
      inner.attempts = 0
      inner.stopped = false
      this.status = 'idle'
      localStorage.removeItem(PROFILE_KEY)
    },
  },
})
