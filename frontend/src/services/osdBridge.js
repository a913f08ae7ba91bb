import { getPrivilegedErrorCode } from './privileged.js'

// The main page's side of the on-screen display: it follows the back end's "wmi-event"
// (touchpad, power mode) and key-status events (Caps Lock, Num Lock) and asks the back end
// to show a card in the OSD window with the user's OSD settings. The tray's "osd-toggled"
// switches it on and off.
//
// deps: {invoke, listen, settings (the settings store), helper (the privilegedHelper store),
// console (default: the global one)}.

export const POWER_MODES = { 17: 'Silent Mode', 18: 'Balanced Mode', 19: 'Performance Mode' }
export const TOUCHPAD_ON = 17
export const TOUCHPAD_OFF = 34

export function createOsdBridge(deps) {
  const { invoke, listen, settings, helper } = deps
  const out = deps.console ?? console

  const state = {
    latestEvent: null,
    capsLockEnabled: null,
    numLockEnabled: null,
    touchpadEnabled: true,
    powerMode: 'Balanced Mode',
    lastTouchpadCode: null,
    // Follows the setting, which loads after the bridge is made and which the tray switches.
    get osdEnabled() { return settings.settings.osdEnabled !== false },
  }
  const subscriptions = []

  function showCard(osdType, value) {
    if (!state.osdEnabled) return
    const s = settings.settings
    invoke('show_osd', {
      osdType,
      value,
      displayIndex: s.osdDisplay ?? -1,
      theme: s.osdTheme || s.theme,
      opacity: s.osdOpacity ?? 100,
      bgOpacity: s.osdBgOpacity ?? 80,
      size: s.osdSize ?? 100,
      position: s.osdPosition ?? 'top-left',
    }).catch(() => {
      // A card that could not be shown is not worth a message: the next one tries again.
    })
  }

  function takeLock(key, value, osdType) {
    if (typeof value !== 'boolean') return
    const previous = state[key]
    state[key] = value
    if (previous === null || previous !== value) showCard(osdType, value ? 'true' : 'false')
  }

  function onWmiEvent(payload) {
    try {
      state.latestEvent = payload
      if (!payload) return
      if (payload.type === 'KEY_STATUS') {
        takeLock('capsLockEnabled', payload.caps_lock, 'capsLock')
        takeLock('numLockEnabled', payload.num_lock, 'numLock')
        return
      }
      if (payload.type !== 'WMI_EVENT' || !Array.isArray(payload.data)) return
      const mode = POWER_MODES[payload.data[1]]
      if (mode && mode !== state.powerMode) {
        state.powerMode = mode
        showCard('powerMode', mode)
      }
      const touchpad = payload.data[2]
      if (touchpad === TOUCHPAD_ON || touchpad === TOUCHPAD_OFF) {
        state.touchpadEnabled = touchpad === TOUCHPAD_ON
        if (touchpad !== state.lastTouchpadCode) {
          state.lastTouchpadCode = touchpad
          showCard('touchpad', state.touchpadEnabled ? 'true' : 'false')
        }
      }
    } catch (error) {
      out.error('[FE-EVENT] Error processing event:', error)
    }
  }

  function onOsdToggled(enabled) {
    // The back end has saved the setting already; the page only follows it.
    settings.settings.osdEnabled = Boolean(enabled)
  }

  async function setupEventListener() {
    subscriptions.push(await listen('osd-toggled', (message) => onOsdToggled(message.payload)))
    try {
      const keys = await invoke('get_key_status')
      if (typeof keys?.caps_lock === 'boolean') state.capsLockEnabled = keys.caps_lock
      if (typeof keys?.num_lock === 'boolean') state.numLockEnabled = keys.num_lock
    } catch {
      // Unknown until the first key event.
    }
    subscriptions.push(await listen('wmi-event', (message) => onWmiEvent(message.payload)))
  }

  async function helperUnavailable(error, waitingText) {
    const code = getPrivilegedErrorCode(error)
    if (code === 'PRIVILEGED_HELPER_DENIED') helper.markDenied()
    else if (code === 'PRIVILEGED_HELPER_NOT_RUNNING' || code === 'PRIVILEGED_HELPER_UNAVAILABLE') await helper.refreshStatus().catch(() => {})
    else return false
    out.warn(waitingText)
    return true
  }

  async function startWmiEventListener() {
    try {
      const available = await invoke('start_wmi_event_listener')
      if (available === false) out.warn('[FE-WMI] WMI event listener not available on this system')
    } catch (error) {
      if (!(await helperUnavailable(error, '[FE-WMI] WMI event listener waiting for MyKestrix service'))) {
        out.error('[FE-WMI] Error starting WMI event listener:', error)
      }
    }
    try {
      await invoke('start_key_monitor')
    } catch (error) {
      if (!(await helperUnavailable(error, '[FE-KEY] Key monitor waiting for MyKestrix service'))) {
        out.error('[FE-KEY] Error starting key monitor:', error)
      }
    }
  }

  function prewarmOsdWindow() {
    return invoke('prewarm_osd_window').catch(() => {
      // The first card then builds the window itself.
    })
  }

  function cleanupOsdBridge() {
    while (subscriptions.length) subscriptions.pop()()
  }

  return { state, setupEventListener, startWmiEventListener, prewarmOsdWindow, cleanupOsdBridge, onWmiEvent }
}
