// What the Screen mirror page does, over `state` (initialScreenMirrorState, reactive on the
// page), with `invoke`, `toast`, `logger` and the timer functions passed in.
import { getErrorMessage } from '../../services/privileged.js'
import { castOptionsToSend, initialCastOptions, portOf, resetCastOptions } from './options.js'

const CATEGORY = 'android-screen-capture'
export const DEVICE_POLL_MS = 5000
export const STATUS_POLL_MS = 2000
const NO_ACTIVE_CAST = 'No active cast found'

export function initialScreenMirrorState() {
  return {
    devices: [],
    selected: null,
    info: null,
    running: false,
    pid: null,
    busy: { devices: false, starting: false, stopping: false, connecting: false, pairing: false, tcpip: false, ip: false },
    guideOpen: true,
    wirelessOpen: false,
    wirelessTab: 'connect',
    advancedOpen: false,
    reminderShown: true,
    wireless: { address: '', port: '5555', pairAddress: '', pairPort: '', pairCode: '', tcpipSerial: null, tcpipPort: '5555', deviceIp: null },
    options: initialCastOptions(),
  }
}

export const isNetworkSerial = (serial) => serial.includes(':')
export const usbDevices = (devices) => devices.filter((d) => d.state === 'device' && !isNetworkSerial(d.serial))
const nameOf = (device) => device.model || device.serial

export function createScreenMirror({ invoke, toast, logger, state, timers = globalThis, console: out = globalThis.console }) {
  const intervals = []

  async function loadDevices() {
    state.busy.devices = true
    try {
      state.devices = (await invoke('get_adb_devices')) ?? []
      if (state.selected && !state.devices.some((d) => d.serial === state.selected.serial)) {
        state.selected = null
        state.info = null
      }
    } catch (error) {
      out.error('Failed to get devices:', error)
    } finally {
      state.busy.devices = false
    }
  }

  async function syncStatus({ silent = false } = {}) {
    try {
      const wasRunning = state.running
      const knownPid = state.pid
      const status = await invoke('get_cast_status')
      state.running = Boolean(status?.running)
      state.pid = status?.pid ?? null
      if (!silent && wasRunning && !state.running && knownPid != null) {
        logger.info(CATEGORY, 'Cast process exited', { pid: knownPid })
        toast.info('Cast session ended', { description: `Cast process PID ${knownPid} is no longer running.` })
      }
    } catch (error) {
      out.error('Failed to sync cast status:', error)
    }
  }

  // Which opening is current: a page left before its opening's calls have answered is closed
  // by then, and polls started after that would keep running (and keep the left page and its
  // state alive) with nothing to stop them.
  let opening = 0

  async function open() {
    const mine = ++opening
    state.guideOpen = true
    try {
      await invoke('start_adb_server')
    } catch {
      return
    }
    if (mine !== opening) return
    await loadDevices()
    if (mine !== opening) return
    await syncStatus({ silent: true })
    if (mine !== opening) return
    intervals.push(timers.setInterval(loadDevices, DEVICE_POLL_MS))
    intervals.push(timers.setInterval(() => syncStatus(), STATUS_POLL_MS))
  }

  function close() {
    opening++
    for (const id of intervals.splice(0)) timers.clearInterval(id)
  }

  async function selectDevice(device) {
    if (device && device.state !== 'device') return
    state.selected = device ?? null
    state.info = null
    if (!device) return
    try {
      const info = await invoke('get_device_info', { serial: device.serial })
      if (state.selected?.serial === device.serial) state.info = info
    } catch (error) {
      out.error('Failed to get device info:', error)
    }
  }

  async function startCast() {
    await syncStatus({ silent: true })
    if (state.running) {
      toast.info('Cast already running', {
        description: state.pid != null ? `Stop the current cast first. Active PID: ${state.pid}` : 'Stop the current cast before starting another session.',
      })
      return
    }
    const device = state.selected
    if (!device) {
      toast.error('Please select a device')
      return
    }
    state.busy.starting = true
    logger.info(CATEGORY, 'Starting cast', { device: nameOf(device), maxSize: state.options.max_size, bitRate: state.options.bit_rate })
    try {
      const answer = await invoke('start_cast', { options: castOptionsToSend(state.options, device.serial) })
      state.pid = answer?.pid ?? null
      state.running = true
      logger.info(CATEGORY, 'Cast started successfully', { pid: state.pid })
      toast.success('Cast started', { description: `Mirroring ${nameOf(device)} (PID ${state.pid})` })
    } catch (error) {
      await syncStatus({ silent: true })
      const text = getErrorMessage(error)
      logger.error(CATEGORY, 'Failed to start cast', { error: text })
      toast.error('Failed to start cast', { description: text })
    } finally {
      state.busy.starting = false
    }
  }

  async function stopCast() {
    await syncStatus({ silent: true })
    if (!state.running && state.pid == null) {
      toast.info(NO_ACTIVE_CAST)
      return
    }
    const pid = state.pid
    state.busy.stopping = true
    logger.info(CATEGORY, 'Stopping cast', { pid })
    try {
      const answer = await invoke('stop_cast', { pid: pid ?? null })
      state.running = false
      state.pid = null
      logger.info(CATEGORY, 'Cast stopped', { pid })
      if (answer === NO_ACTIVE_CAST) toast.info(answer)
      else toast.success('Cast stopped', { description: pid != null ? `Stopped PID ${pid}` : answer })
    } catch (error) {
      const text = getErrorMessage(error)
      logger.error(CATEGORY, 'Failed to stop cast', { error: text })
      toast.error('Failed to stop cast', { description: text })
    } finally {
      state.busy.stopping = false
    }
  }

  function resetOptions() {
    state.options = resetCastOptions()
    toast.success('Options reset to defaults')
  }

  async function disconnect(serial) {
    try {
      await invoke('disconnect_adb', { serial })
      toast.success('Device disconnected')
      await loadDevices()
    } catch (error) {
      toast.error('Failed to disconnect', { description: getErrorMessage(error) })
    }
  }

  async function connect() {
    const w = state.wireless
    if (!w.address) {
      toast.error('Please enter IP address')
      return
    }
    state.busy.connecting = true
    try {
      const answer = await invoke('connect_wireless_adb', { ipAddress: w.address, port: portOf(w.port, 5555) })
      toast.success(answer)
      state.wirelessOpen = false
      await loadDevices()
    } catch (error) {
      toast.error('Connection failed', { description: getErrorMessage(error) })
    } finally {
      state.busy.connecting = false
    }
  }

  async function pair() {
    const w = state.wireless
    if (!w.pairAddress || !w.pairPort || !w.pairCode) {
      toast.error('Please fill all fields')
      return
    }
    state.busy.pairing = true
    try {
      const answer = await invoke('pair_wireless_device', { ipAddress: w.pairAddress, port: portOf(w.pairPort, undefined), pairingCode: w.pairCode })
      toast.success(answer)
      state.wirelessTab = 'connect'
      w.address = w.pairAddress
    } catch (error) {
      toast.error('Pairing failed', { description: getErrorMessage(error) })
    } finally {
      state.busy.pairing = false
    }
  }

  async function getIp() {
    const serial = state.wireless.tcpipSerial
    if (!serial) {
      toast.error('Please select a device')
      return
    }
    state.busy.ip = true
    try {
      const ip = await invoke('get_device_ip', { serial })
      state.wireless.deviceIp = ip
      state.wireless.address = ip
      toast.success(`Device IP: ${ip}`)
    } catch (error) {
      toast.error('Failed to get IP', { description: getErrorMessage(error) })
    } finally {
      state.busy.ip = false
    }
  }

  async function enableTcpip() {
    const serial = state.wireless.tcpipSerial
    if (!serial) {
      toast.error('Please select a device')
      return
    }
    state.busy.tcpip = true
    try {
      const answer = await invoke('enable_tcpip_mode', { serial, port: portOf(state.wireless.tcpipPort, 5555) })
      toast.success(answer)
    } catch (error) {
      toast.error('Failed to enable TCP/IP', { description: getErrorMessage(error) })
      return
    } finally {
      state.busy.tcpip = false
    }
    await getIp()
  }

  return { open, close, loadDevices, syncStatus, selectDevice, startCast, stopCast, resetOptions, disconnect, connect, pair, getIp, enableTcpip }
}
