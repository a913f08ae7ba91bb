// Rules of the chat panel: the contact form's check, the header's initials and status, the
// time under a bubble and the contact a retry starts with.
export const CHAT_TITLE = 'Kestrix Contact Center'
export const SAMPLE_PHONE = '6281234567890'
export const QUICK_REPLIES = ['Device won\'t turn on', 'Driver issue', 'Warranty question', 'Battery problem', 'Screen issue',
  'Performance is slow']

const EMAIL = /^\S+@\S+\.\S+$/
const PHONE = /^\d{8,15}$/

export function trimmedContact(form) {
  return { name: String(form.name ?? '').trim(), email: String(form.email ?? '').trim(), phone: String(form.phone ?? '').trim() }
}

export function isValidContact(form) {
  const c = trimmedContact(form)
  return c.name !== '' && EMAIL.test(c.email) && PHONE.test(c.phone)
}

export const initials = (title) => title.split(/\s+/).filter(Boolean).slice(0, 2).map((w) => w[0].toUpperCase()).join('')

const STATUS = {
  ready: ['Connected', 'good'], connecting: ['Connecting...', 'busy'], authenticating: ['Authenticating...', 'busy'],
  reconnecting: ['Reconnecting...', 'busy'], error: ['Error', 'error'], closed: ['Disconnected', 'muted'],
}
export function statusBadge(status) {
  const [label, dot] = STATUS[status] ?? ['Idle', 'muted']
  return { label, dot }
}

export const timeLabel = (timestamp) =>
  new Date(timestamp).toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit', hour12: true })

// The store's contact, else the form completed from the stored profile; none when a field
// is still missing.
export function retryContact(storeContact, form, profile) {
  if (storeContact) return storeContact
  const c = trimmedContact(form)
  const merged = { name: c.name || profile?.name || '', email: c.email || profile?.email || '', phone: c.phone || profile?.phone || '' }
  return merged.name && merged.email && merged.phone ? merged : null
}
