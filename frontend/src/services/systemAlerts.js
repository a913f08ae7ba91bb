import { reactive, watch } from 'vue'
import { compareVersions, findCatalogueEntry, indexByHardwareId, normalizeSkuResults } from './driverApi.js'

// System alerts: while the user has them on, the live statistics are checked every five
// seconds against the thresholds of the `alerts` settings, and the driver catalogue is
// asked, at the chosen frequency, for drivers newer than the installed ones. Findings go out
// as desktop notifications. One monitor per main page; the components that show it (the
// Settings page) read the same one through useSystemAlerts().

export const CHECK_EVERY_MS = 5000
export const HISTORY_LIMIT = 50
export const DRIVER_CHECK_PERIODS = { daily: 86400000, weekly: 604800000, monthly: 2592000000 }
export const driverCheckPeriod = (frequency) => DRIVER_CHECK_PERIODS[frequency] ?? DRIVER_CHECK_PERIODS.monthly

const one = (v) => Number(v).toFixed(1)
const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined)
const collapse = (text) => String(text ?? '').replace(/\s+/g, ' ').trim()

export function cpuVendorOf(wmiInfo) {
  const name = String((wmiInfo?.cpu ?? wmiInfo?.processor)?.Name ?? '').toLowerCase()
  if (name.includes('intel')) return 'intel'
  if (name.includes('amd')) return 'amd'
  return 'unknown'
}

// Every alert one statistics record calls for, with the thresholds given.
export function findThresholdAlerts(stats, wmiInfo, t) {
  const found = []
  const cpu = stats?.cpu
  const vendor = cpuVendorOf(wmiInfo)
  const cpuTemp = vendor === 'intel' ? num(cpu?.package_temperature?.[0]?.cpu_package?.current)
    : vendor === 'amd' ? num(cpu?.core_tctl_tdie?.current) : undefined
  if (cpuTemp !== undefined && cpuTemp > t.cpuTempThreshold) {
    found.push({ title: 'High CPU Temperature', body: `CPU temperature is ${one(cpuTemp)}°C (threshold: ${t.cpuTempThreshold}°C)`, type: 'cpu_temp' })
  }
  ;(stats?.gpus ?? []).forEach((gpu, i) => {
    const temp = num(gpu?.temperature?.current)
    if (temp !== undefined && temp > t.gpuTempThreshold) {
      found.push({ title: 'High GPU Temperature', body: `${gpu?.name || `GPU ${i}`}: ${one(temp)}°C (threshold: ${t.gpuTempThreshold}°C)`, type: `gpu_temp_${i}` })
    }
  })
  const load = num(cpu?.total_load) ?? num(cpu?.average_load)
  if (load !== undefined && load > t.cpuUsageThreshold) {
    found.push({ title: 'High CPU Usage', body: `CPU usage is ${one(load)}% (threshold: ${t.cpuUsageThreshold}%)`, type: 'cpu_usage' })
  }
  const ram = num(stats?.ram?.usage?.current)
  if (ram !== undefined && ram > t.ramUsageThreshold) {
    found.push({ title: 'High Memory Usage', body: `RAM usage is ${one(ram)}% (threshold: ${t.ramUsageThreshold}%)`, type: 'ram_usage' })
  }
  ;(stats?.disks ?? []).forEach((disk, i) => {
    const used = num(disk?.used_capacity?.current)
    if (used !== undefined && used > t.diskUsageThreshold) {
      found.push({ title: 'High Disk Usage', body: `${disk?.wmi_model || disk?.name || `Disk ${i}`}: ${one(used)}% full (threshold: ${t.diskUsageThreshold}%)`, type: `disk_usage_${i}` })
    }
  })
  return found
}

// The installed devices the catalogue has a newer driver for.
export function findDriverUpdates(devices, catalogueEntries) {
  const index = indexByHardwareId(catalogueEntries)
  const updates = []
  for (const device of devices ?? []) {
    const ids = device?.HardwareID
    if (!Array.isArray(ids) || !ids.length || !device?.DriverVersion) continue
    const match = findCatalogueEntry(ids, index)
    if (match && compareVersions(match.driver.version, device.DriverVersion) > 0) {
      updates.push({ name: device.Name || 'Unknown Device', installed: device.DriverVersion, available: match.driver.version })
    }
  }
  return updates
}

export const driverUpdateMessage = (updates) => (updates.length === 1
  ? `${updates[0].name}: ${updates[0].installed} → ${updates[0].available}`
  : `${updates.length} driver updates available`)

const timeOfDay = (ms) => new Date(ms).toLocaleTimeString()

// deps: {settings (the settings store), system (the system store), notifier
// {isPermissionGranted, sendNotification}, invoke, driverApi {searchBySku}, now,
// setInterval, clearInterval}.
export function createSystemAlerts(deps) {
  const now = deps.now ?? (() => Date.now())
  const every = deps.setInterval ?? ((fn, ms) => setInterval(fn, ms))
  const stopEvery = deps.clearInterval ?? ((id) => clearInterval(id))
  const { settings, system, notifier } = deps
  const alerts = () => settings.settings.alerts ?? {}

  const state = reactive({ isMonitoring: false, lastAlerts: {}, alertHistory: [], driverCheckInProgress: false })
  let timer = null

  async function sendAlert(title, body, type, bypassCooldown = false) {
    const a = alerts()
    if (!a.enabled) {
      console.log('⚠️ Alerts disabled, skipping notification')
      return false
    }
    if (!bypassCooldown) {
      const last = state.lastAlerts[type]
      if (last !== undefined && now() - last < Number(a.cooldownSeconds) * 1000) return false
    }
    let granted = false
    try { granted = Boolean(await notifier.isPermissionGranted()) } catch { granted = false }
    if (!granted) {
      console.warn('🔕 Notification permission not granted')
      return false
    }
    try {
      await notifier.sendNotification({ title, body })
    } catch (error) {
      console.error('Failed to send notification:', error)
      return false
    }
    const at = now()
    state.lastAlerts = { ...state.lastAlerts, [type]: at }
    state.alertHistory = [{ time: timeOfDay(at), type, message: body }, ...state.alertHistory].slice(0, HISTORY_LIMIT)
    return true
  }

  async function checkThresholds() {
    const a = alerts()
    const stats = system.systemStats
    if (!a.enabled || !stats) return
    for (const alert of findThresholdAlerts(stats, system.wmiInfo, a)) await sendAlert(alert.title, alert.body, alert.type)
  }

  async function checkDriverUpdates() {
    const a = alerts()
    if (!a.driverUpdateCheck || state.driverCheckInProgress) return
    if (now() - Number(a.lastDriverCheck ?? 0) < driverCheckPeriod(a.driverUpdateFrequency)) return
    const sku = collapse(system.wmiInfo?.system?.SystemSKUNumber)
    if (!sku) return
    state.driverCheckInProgress = true
    try {
      const [devices, reply] = await Promise.all([
        deps.invoke('get_hardware_ids', { filterMicrosoft: true }),
        deps.driverApi.searchBySku(sku),
      ])
      const entries = reply?.success ? normalizeSkuResults(reply) : null
      if (!entries?.length) {
        console.log('🚗 No drivers found for SKU', sku)
        return
      }
      const updates = findDriverUpdates(devices, entries)
      await settings.updateAlertsSetting({ ...alerts(), lastDriverCheck: now() })
      if (updates.length) await sendAlert('Driver Updates Available', driverUpdateMessage(updates), 'driver_updates', true)
    } catch (error) {
      console.error('❌ Failed to check driver updates:', error)
    } finally {
      state.driverCheckInProgress = false
    }
  }

  // "Check Now" of the Settings page: runs whenever driver checks are on.
  async function checkDriverUpdatesNow() {
    if (state.driverCheckInProgress) return
    await settings.updateAlertsSetting({ ...alerts(), lastDriverCheck: 0 })
    await checkDriverUpdates()
  }

  function startMonitoring() {
    if (state.isMonitoring) return
    state.isMonitoring = true
    timer = every(() => { checkThresholds() }, CHECK_EVERY_MS)
    checkThresholds()
    checkDriverUpdates()
  }

  function stopMonitoring() {
    if (timer !== null) stopEvery(timer)
    timer = null
    state.isMonitoring = false
  }

  // The monitor follows the setting from its creation until dispose().
  const stopWatching = watch(() => Boolean(alerts().enabled), (on) => (on ? startMonitoring() : stopMonitoring()), { immediate: true })

  function dispose() {
    stopWatching()
    stopMonitoring()
    if (active === monitor) active = null
  }

  const monitor = { state, sendAlert, checkThresholds, checkDriverUpdates, checkDriverUpdatesNow, startMonitoring, stopMonitoring, dispose }
  active = monitor
  return monitor
}

let active = null
// The main page's monitor (null before the start-up created it).
export const useSystemAlerts = () => active

// The start-up's alert step: with alerts on, the notification permission is asked for when
// it is not granted yet; then the monitor is made, once (a retried step reuses it).
export async function initSystemAlerts(deps, existing = null) {
  if (deps.settings.settings.alerts?.enabled && !(await deps.notifier.isPermissionGranted())) {
    await deps.notifier.requestPermission()
  }
  return existing ?? createSystemAlerts(deps)
}
