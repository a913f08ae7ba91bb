// What the OSD card shows for a notice: one card type at a time, its state class, text and
// label. The back end uses `size` and `position` to size and place the window; the page
// ignores them.

export const VISIBLE_MS = 1500
export const CLOSE_DELAY_MS = 200
export const PULSE_MS = 350
export const FETCH_ATTEMPTS = 5
export const FETCH_INTERVAL_MS = 200

const POWER_TEXT = { 'Silent Mode': 'Silent', 'Balanced Mode': 'Balanced', 'Performance Mode': 'Performance' }
const POWER_CLASS = { 'Silent Mode': 'silent', 'Balanced Mode': 'balanced', 'Performance Mode': 'performance' }

export function initialCard() {
  return { type: null, touchpad: true, powerMode: 'Balanced Mode', capsLock: false, numLock: false }
}

// Takes a notice into the card (the theme and opacities are applied by applyLook).
export function applyNotice(card, payload) {
  card.type = payload.osd_type
  const on = payload.value === 'true'
  if (payload.osd_type === 'touchpad') card.touchpad = on
  else if (payload.osd_type === 'powerMode') card.powerMode = payload.value
  else if (payload.osd_type === 'capsLock') card.capsLock = on
  else if (payload.osd_type === 'numLock') card.numLock = on
}

// The theme class and the opacity properties on the page's root element.
export function applyLook(root, payload) {
  if (payload.theme) {
    for (const cls of [...root.classList]) if (cls.startsWith('theme-')) root.classList.remove(cls)
    root.classList.add(`theme-${payload.theme}`)
  }
  if (typeof payload.opacity === 'number') root.style.setProperty('--osd-opacity', String(payload.opacity / 100))
  if (typeof payload.bg_opacity === 'number') root.style.setProperty('--osd-bg-opacity', String(payload.bg_opacity / 100))
}

// {stateClass, text, label, icon} for the card; icon names one of the page's icons.
export function cardView(card) {
  switch (card.type) {
    case 'touchpad':
      return card.touchpad
        ? { stateClass: 'enabled', text: 'Enabled', label: 'Touchpad', icon: 'touchpad' }
        : { stateClass: 'disabled', text: 'Disabled', label: 'Touchpad', icon: 'touchpad-off' }
    case 'powerMode': {
      const stateClass = POWER_CLASS[card.powerMode] ?? 'balanced'
      return { stateClass, text: POWER_TEXT[card.powerMode] ?? card.powerMode, label: 'Power Mode', icon: `power-${stateClass}` }
    }
    case 'capsLock':
      return { stateClass: card.capsLock ? 'enabled' : 'disabled', text: card.capsLock ? 'ON' : 'OFF', label: 'Caps Lock', icon: 'caps-lock' }
    case 'numLock':
      return card.numLock
        ? { stateClass: 'enabled', text: 'ON', label: 'Num Lock', icon: 'num-lock-on' }
        : { stateClass: 'disabled', text: 'OFF', label: 'Num Lock', icon: 'num-lock-off' }
    default:
      return null
  }
}
