import { defineStore } from 'pinia'
import { ref } from 'vue'
import { toast } from 'vue-sonner'
import { invoke } from '../shell/core.js'
import { getErrorMessage, getPrivilegedErrorCode, isHelperUnavailableError, withRetry } from '../services/privileged.js'
import { useSettingsStore } from './settings.js'

export const THROTTLE_MULTIPLIER = 5
export const BATTERY_EVERY_POLLS = 5
export const CIRCUIT_FAILURES = 5
export const CIRCUIT_PAUSE_MS = 30000
export const SLOW_POLL_MS = 2000
export const OFFLINE_AFTER_FAILURES = 3

const MONITOR_TOASTS = {
  ready: ['success', () => 'Hardware monitoring is active.'],
  starting: ['info', () => 'Administrator access is required for hardware monitoring. Approve the UAC prompt to start MyKestrix service.'],
  denied: ['warning', () => 'Hardware monitoring is running in limited mode because administrator access was denied.'],
  unavailable: ['error', (detail) => detail || 'MyKestrix service is unavailable. Telemetry is limited.'],
  limited: ['info', () => 'Hardware monitoring requires administrator access.'],
}

export const useSystemStore = defineStore('system', () => {
  const systemStats = ref(null)
  const wmiInfo = ref(null)
  const batteryInfo = ref(null)
  const monitorInfo = ref(null)
  const storageInfo = ref(null)
  const error = ref(null)
  const loading = ref(false)
  const isOffline = ref(false)
  const hardwareMonitorStatus = ref('limited')
  const hardwareMonitorError = ref(null)

  let consecutiveFailures = 0
  let lastToastKey = null

  // Inventory answers asked for ahead of the request that uses them (the start-up asks
  // beside the helper's status poll, since these come from the back end alone): the next
  // request for the same inventory takes the answer instead of asking again, once.
  const early = new Map()
  function ask(command) {
    const answer = early.get(command)
    if (!answer) return invoke(command)
    early.delete(command)
    return answer
  }
  function prefetchInventories() {
    for (const command of ['get_battery_info', 'get_wmic_info', 'get_display_info', 'get_storage_info']) {
      if (early.has(command)) continue
      const answer = invoke(command)
      answer.catch(() => {}) // the request that takes it handles a failure
      early.set(command, answer)
    }
  }

  // Poller state.
  let timer = null
  let throttled = false
  let updating = false
  let batteryUpdating = false
  let generation = 0
  let pollCount = 0
  let statsFailures = 0
  let circuitOpen = false
  let circuitTimer = null

  function toastMonitorState(status, detail) {
    const key = `${status}|${detail ?? ''}`
    if (key === lastToastKey) return
    lastToastKey = key
    const [kind, text] = MONITOR_TOASTS[status]
    toast[kind](text(detail))
  }

  function markOnline() {
    consecutiveFailures = 0
    isOffline.value = false
  }

  function countFailure() {
    consecutiveFailures += 1
    if (consecutiveFailures >= OFFLINE_AFTER_FAILURES) isOffline.value = true
  }

  function markReady() {
    const changed = hardwareMonitorStatus.value !== 'ready'
    hardwareMonitorStatus.value = 'ready'
    hardwareMonitorError.value = null
    if (changed) toastMonitorState('ready', null)
  }

  function markLimited(err) {
    const code = getPrivilegedErrorCode(err)
    const status = { PRIVILEGED_HELPER_STARTING: 'starting', PRIVILEGED_HELPER_DENIED: 'denied', PRIVILEGED_HELPER_UNAVAILABLE: 'unavailable' }[code] ?? 'limited'
    hardwareMonitorStatus.value = status
    hardwareMonitorError.value = getErrorMessage(err)
    toastMonitorState(status, hardwareMonitorError.value)
  }

  async function requestStats() {
    try {
      systemStats.value = await withRetry(() => invoke('get_system_stats'))
      markReady()
    } catch (err) {
      if (isHelperUnavailableError(err)) {
        markLimited(err)
        if (getPrivilegedErrorCode(err) === 'PRIVILEGED_HELPER_NOT_RUNNING') hardwareMonitorStatus.value = 'starting'
      }
      throw err
    }
  }

  function pollInterval() {
    const settings = useSettingsStore()
    const base = Number.parseInt(settings.settings.updateInterval, 10)
    const interval = Number.isNaN(base) ? 1000 : base
    return { base: interval, interval: throttled ? interval * THROTTLE_MULTIPLIER : interval }
  }

  function openCircuit() {
    circuitOpen = true
    console.warn(`[system] Stats poll circuit opened after ${statsFailures} failures. Pausing for 30s.`)
    circuitTimer = setTimeout(() => {
      circuitOpen = false
      circuitTimer = null
      statsFailures = 0
      console.warn('[system] Stats poll circuit reset. Resuming.')
    }, CIRCUIT_PAUSE_MS)
  }

  function closeCircuit() {
    if (circuitTimer) clearTimeout(circuitTimer)
    circuitTimer = null
    circuitOpen = false
  }

  async function updateSystemStats({ throwOnError = false } = {}) {
    if (updating || circuitOpen) return
    updating = true
    const started = Date.now()
    try {
      await requestStats()
      statsFailures = 0
      markOnline()
    } catch (err) {
      if (isHelperUnavailableError(err)) {
        statsFailures = 0
      } else {
        statsFailures += 1
        console.error('Error fetching system stats:', err)
        countFailure()
        if (statsFailures >= CIRCUIT_FAILURES) openCircuit()
      }
      if (throwOnError) throw err
    } finally {
      updating = false
      const took = Date.now() - started
      if (took > SLOW_POLL_MS) console.warn(`[system] Slow stats poll: ${took}ms`)
    }
  }

  async function updateBatteryInfo() {
    if (batteryUpdating) return
    batteryUpdating = true
    try {
      batteryInfo.value = await ask('get_battery_info')
      markOnline()
    } catch (err) {
      console.debug('Unable to fetch battery info during polling:', err)
    } finally {
      batteryUpdating = false
    }
  }

  // Inventory requests: a helper that is not usable limits the monitor; any other failure
  // counts towards the offline state.
  async function inventory(command, target, consoleText) {
    try {
      target.value = await withRetry(() => ask(command))
      markOnline()
    } catch (err) {
      if (isHelperUnavailableError(err)) markLimited(err)
      else {
        console.error(consoleText, err)
        countFailure()
      }
    }
  }

  async function initializeDiskMetadata() {
    try {
      await withRetry(() => invoke('refresh_disk_metadata'))
      markOnline()
    } catch (err) {
      if (isHelperUnavailableError(err)) markLimited(err)
      else {
        console.error('Error initializing disk metadata:', err)
        countFailure()
      }
    }
  }

  const updateStorageInfo = () => inventory('get_storage_info', storageInfo, 'Error fetching storage info:')

  async function updateWmiInfo() {
    loading.value = true
    try {
      wmiInfo.value = await withRetry(() => ask('get_wmic_info'))
      markOnline()
    } catch (err) {
      error.value = (err && (typeof err === 'string' ? err : err.message)) || 'An unknown error occurred'
      console.error('Failed to fetch system info:', err)
      countFailure()
    } finally {
      loading.value = false
    }
  }

  async function updateMonitorInfo() {
    try {
      monitorInfo.value = await withRetry(() => ask('get_display_info'))
      markOnline()
    } catch (err) {
      console.error('Failed to fetch monitor info:', err)
      countFailure()
    }
  }

  function schedule(gen) {
    timer = setTimeout(async () => {
      if (gen !== generation) return
      await updateSystemStats()
      if (gen !== generation) return
      if (pollCount % BATTERY_EVERY_POLLS === 0) updateBatteryInfo()
      pollCount += 1
      if (gen === generation) schedule(gen)
    }, pollInterval().interval)
  }

  function stopPolling() {
    generation += 1
    if (timer) clearTimeout(timer)
    timer = null
    closeCircuit()
    statsFailures = 0
    pollCount = 0
  }

  function startPolling() {
    stopPolling()
    schedule(generation)
  }

  function setPollingThrottled(on) {
    if (throttled === Boolean(on)) return
    throttled = Boolean(on)
    const { base, interval } = pollInterval()
    if (throttled) console.log(`[system] Polling throttled → ${interval}ms (base: ${base}ms, multiplier: ${THROTTLE_MULTIPLIER}×)`)
    else console.log(`[system] Polling restored → ${interval}ms (base: ${base}ms, multiplier: 1×)`)
    startPolling()
  }

  async function retryAll() {
    error.value = null
    consecutiveFailures = 0
    isOffline.value = false
    await initializeDiskMetadata()
    await Promise.all([updateBatteryInfo(), updateWmiInfo(), updateMonitorInfo(), updateSystemStats(), updateStorageInfo()])
  }

  return {
    systemStats, wmiInfo, batteryInfo, monitorInfo, storageInfo, error, loading, isOffline,
    hardwareMonitorStatus, hardwareMonitorError,
    updateSystemStats, updateWmiInfo, updateBatteryInfo, updateMonitorInfo, updateStorageInfo,
    initializeDiskMetadata, prefetchInventories, startPolling, stopPolling, setPollingThrottled, retryAll,
    isPolling: () => timer !== null,
  }
})
