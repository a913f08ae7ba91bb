export const MAX_EVENTS = 100

export const VIEWS = [
  { id: 'all', label: 'All Data', icon: '📊' },
  { id: 'cpu', label: 'CPU', icon: '🖥️' },
  { id: 'gpus', label: 'GPU', icon: '🎮' },
  { id: 'ram', label: 'Memory', icon: '💾' },
  { id: 'storage', label: 'Storage', icon: '💿' },
  { id: 'network', label: 'Network', icon: '🌐' },
  { id: 'battery', label: 'Battery', icon: '🔋' },
  { id: 'raw', label: 'Raw LHM Data', icon: '🔍' },
  { id: 'keystatus', label: 'Key Status', icon: '⌨️' },
  { id: 'wmievent', label: 'WMI Events', icon: '📡' },
]

const STATS_FIELD = { cpu: 'cpu', gpus: 'gpus', ram: 'ram', storage: 'disks', network: 'network_adapters', battery: 'battery' }

export function initialInspectorState() {
  return { view: 'all', rawReport: null, keyStatus: null, keyMonitor: false, wmiListener: false, events: [] }
}

// The data a view shows, or null when there is none.
export function viewData(view, stats, state) {
  if (view === 'all') return stats ?? null
  if (view === 'raw') return state.rawReport
  if (view === 'keystatus') return state.keyStatus
  if (view === 'wmievent') return state.events.length ? state.events : null
  return stats?.[STATS_FIELD[view]] ?? null
}

// The viewer's text: the raw report is already formatted text.
export function viewerText(data) {
  if (data === null || data === undefined) return 'Loading...'
  return typeof data === 'string' ? data : JSON.stringify(data, null, 2)
}

export function itemCount(data) {
  if (data === null || data === undefined) return null
  const n = Array.isArray(data) ? data.length : 1
  return `${n} ${n === 1 ? 'item' : 'items'}`
}

// What the hardware data inspector does, over `state`, with its outside parts passed in.
export function createInspector({ invoke, listen, state, out = console }) {
  let unlisten = null
  let disposed = false

  function onEvent(payload) {
    state.events = [payload, ...state.events].slice(0, MAX_EVENTS)
    if (payload?.type === 'KEY_STATUS') {
      state.keyStatus = { ...state.keyStatus, caps_lock: Boolean(payload.caps_lock), num_lock: Boolean(payload.num_lock) }
    }
  }

  async function mount() {
    const off = await listen('wmi-event', (message) => onEvent(message.payload))
    if (disposed) off()
    else unlisten = off
  }

  function unmount() {
    disposed = true
    if (unlisten) unlisten()
    unlisten = null
  }

  async function fetchRaw() {
    try {
      const text = await invoke('get_raw_hardware_report')
      state.rawReport = JSON.stringify(JSON.parse(text), null, 2)
    } catch (error) {
      out.error('Failed to fetch raw hardware report:', error)
      state.rawReport = `Error: ${error?.message ?? error}`
    }
  }

  async function fetchKeyStatus() {
    try {
      state.keyStatus = await invoke('get_key_status')
    } catch (error) {
      out.error('Failed to fetch key status:', error)
    }
  }

  async function select(view) {
    state.view = view
    if (view === 'raw' && state.rawReport === null) await fetchRaw()
    if (view === 'keystatus' && state.keyStatus === null) await fetchKeyStatus()
  }

  async function toggleKeyMonitor() {
    try {
      await invoke(state.keyMonitor ? 'stop_key_monitor' : 'start_key_monitor')
      state.keyMonitor = !state.keyMonitor
    } catch (error) {
      out.error('Failed to toggle key monitor:', error)
    }
  }

  async function toggleWmiListener() {
    try {
      if (state.wmiListener) {
        await invoke('stop_wmi_event_listener')
        state.wmiListener = false
      } else {
        state.wmiListener = (await invoke('start_wmi_event_listener')) === true
      }
    } catch (error) {
      out.error('Failed to toggle WMI listener:', error)
    }
  }

  const clearEvents = () => { state.events = [] }

  return { mount, unmount, onEvent, select, fetchRaw, fetchKeyStatus, toggleKeyMonitor, toggleWmiListener, clearEvents }
}
