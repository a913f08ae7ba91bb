// The dashboard's derived values from the system store's inventories and statistics and the
// selected GPU and disk. Missing numbers count as 0 unless a fallback text is given.
import {
  formatByteSize, formatCapacity, formatFrequency, formatGigabytes, formatMegabytes, formatMemorySpeed,
  formatPercent, formatPower, formatTemperature, memoryTypeName,
} from '../../services/formatters.js'

const collapse = (text) => String(text ?? '').replace(/\s+/g, ' ').trim()
// Statistics carry most readings as {minimum, maximum, current}; inventories as plain numbers.
const read = (v) => {
  const x = typeof v === 'number' ? v : v?.current
  return typeof x === 'number' && Number.isFinite(x) ? x : undefined
}
const num = (v) => read(v) ?? 0
const first = (...values) => values.map(read).find((v) => v !== undefined)
const oneDecimal = (v) => Math.round(num(v) * 10) / 10
const clamp = (v) => Math.min(100, Math.max(0, num(v)))

export const getSeverityTone = (value) => (value >= 95 ? 'critical' : value >= 85 ? 'warning' : 'ok')

export function compactName(text, max = 48) {
  const t = collapse(text)
  return t.length > max ? `${t.slice(0, max - 3)}...` : t
}

const has = (text, words) => words.some((w) => text.includes(w))

export function cpuTypeOf(wmiName, statsName) {
  const t = `${wmiName ?? ''} ${statsName ?? ''}`.toLowerCase()
  if (has(t, ['intel', 'core ultra', 'core i', 'xeon', 'pentium', 'celeron'])) return 'intel'
  if (has(t, ['amd', 'ryzen', 'threadripper', 'epyc', 'athlon'])) return 'amd'
  return 'unknown'
}

export function gpuTypeOf(gpu) {
  const byType = { intel: 'intel', amd: 'amd', nvidia: 'nvidia' }[String(gpu?.gpu_type ?? '').toLowerCase()]
  if (byType) return byType
  const name = String(gpu?.name ?? '').toLowerCase()
  if (has(name, ['nvidia', 'geforce', 'rtx', 'gtx', 'quadro'])) return 'nvidia'
  if (has(name, ['amd', 'radeon', 'firepro'])) return 'amd'
  if (has(name, ['intel', 'arc', 'iris', 'uhd graphics'])) return 'intel'
  return 'unknown'
}

export function availableGpus(stats) {
  return (stats?.gpus ?? [])
    .map((g, i) => ({ key: String(i), name: g.name || `GPU ${i + 1}`, primary: g.is_primary !== false }))
    .filter((g) => g.primary)
    .map(({ key, name }) => ({ key, name }))
}

export function cpuTemperatureOf(type, cpu) {
  const pkg = cpu?.package_temperature?.[0]?.cpu_package
  const v = type === 'intel' ? first(pkg, cpu?.core_max_temp, cpu?.core_average_temp)
    : type === 'amd' ? first(cpu?.core_tctl_tdie, cpu?.amd_ccd_temps?.ccds_average)
      : first(pkg, cpu?.core_tctl_tdie, cpu?.core_max_temp)
  return oneDecimal(v)
}

export function cpuPowerOf(type, cpu) {
  const v = type === 'intel' ? read(cpu?.package_power_intel) : type === 'amd' ? read(cpu?.package_power_amd)
    : first(cpu?.package_power_intel, cpu?.package_power_amd)
  return oneDecimal(v)
}

export function primaryMonitor(monitors) {
  return monitors.find((m) => m.is_primary) ?? monitors[0]
}

export function displaySpec(monitors) {
  const m = primaryMonitor(monitors)
  if (!m) return { label: 'No display data', detail: 'Display unavailable' }
  const parts = []
  if (num(m.frequency) > 0) parts.push(`${Math.round(m.frequency)}Hz`)
  if (num(m.diagonal) > 0) parts.push(`${m.diagonal.toFixed(1)} inch`)
  parts.push(monitors.length > 1 ? `${monitors.length} displays` : 'Primary display')
  return { label: `${m.width}x${m.height}`, detail: parts.join(' · ') }
}

export function batteryFlowLabel(batteryInfo, statsBattery) {
  if (!batteryInfo) return 'No battery module detected'
  const charge = num(statsBattery?.charge_rate)
  const discharge = num(statsBattery?.discharge_rate)
  const rate = charge > 0 ? charge : discharge > 0 ? discharge : null
  return rate === null ? String(batteryInfo.state ?? '') : `${batteryInfo.state ?? ''} ${formatPower(Math.abs(rate))}`
}

export function globalStatus(isOffline, peak) {
  if (isOffline) return { tone: 'critical', label: 'Telemetry Offline', detail: 'Connection to backend services is unstable.' }
  if (peak >= 95) return { tone: 'critical', label: 'Thermal Alert', detail: `Peak temperature ${formatTemperature(peak)}` }
  if (peak >= 85) return { tone: 'warning', label: 'Load Elevated', detail: `Peak temperature ${formatTemperature(peak)}` }
  return { tone: 'ok', label: 'Optimal', detail: 'Sensors nominal and streaming live.' }
}

const SLOT_FIELDS = ['Capacity', 'DeviceLocator', 'Manufacturer', 'PartNumber', 'ConfiguredClockSpeed', 'Speed']

export function memorySlots(modules) {
  return (modules ?? []).filter((m) => SLOT_FIELDS.some((f) => m?.[f] !== undefined && m?.[f] !== null)).map((m, i) => {
    const type = memoryTypeName(m.SMBIOSMemoryType)
    const speed = m.ConfiguredClockSpeed || m.Speed
    return {
      key: `${m.DeviceLocator || 'memory-slot'}-${i}`,
      locator: m.DeviceLocator || `Slot ${i + 1}`,
      capacity: m.Capacity ? formatByteSize(Number(m.Capacity), 0) : 'N/A',
      speed: speed ? formatMemorySpeed(speed) : 'Speed unavailable',
      type: type === 'Unknown' ? 'Memory type unavailable' : type,
      manufacturer: compactName(m.Manufacturer, 28) || 'Unknown manufacturer',
      partNumber: compactName(m.PartNumber, 32) || 'Part number unavailable',
    }
  })
}

const usageLayer = (label, value, detail) => {
  const progress = clamp(value)
  return { label, detail, progress, tone: getSeverityTone(progress), value: formatPercent(num(value)) }
}
const tempLayer = (label, value, detail) =>
  ({ label, detail, progress: clamp(value), tone: getSeverityTone(num(value)), value: formatTemperature(num(value)) })

// Everything the page shows apart from the warranty card.
export function dashboardMetrics({ wmiInfo, systemStats, batteryInfo, monitorInfo, isOffline }, gpu, disk) {
  const stats = systemStats ?? {}
  const cpu = stats.cpu ?? {}
  const ram = stats.ram ?? {}
  const wmiCpu = wmiInfo?.cpu ?? wmiInfo?.processor ?? {}
  const system = wmiInfo?.system ?? {}
  const modules = wmiInfo?.memory ?? []
  const monitors = monitorInfo?.monitors ?? (Array.isArray(monitorInfo) ? monitorInfo : [])
  const cpuType = cpuTypeOf(wmiCpu.Name, cpu.name)
  const gpus = availableGpus(stats)
  const cpuTemperature = cpuTemperatureOf(cpuType, cpu)
  const gpuTemperature = num(gpu?.temperature)
  const storageTemperature = num(disk?.temperature)
  const peak = Math.max(cpuTemperature, gpuTemperature, storageTemperature)
  const dedicated = num(gpu?.memory?.total) > 0 ? formatMegabytes(num(gpu.memory.total)) : null
  const shared = num(gpu?.memory?.d3d_shared_memory_total) > 0 ? formatMegabytes(num(gpu.memory.d3d_shared_memory_total)) : null
  const vramSize = dedicated ?? shared ?? 'N/A'
  const mod0 = modules[0]
  const memoryProfile = mod0 ? `${memoryTypeName(mod0.SMBIOSMemoryType)} • ${formatMemorySpeed(mod0.ConfiguredClockSpeed)}` : 'Memory unavailable'
  const fill = num(disk?.used_capacity)
  const used = (num(disk?.size) * fill) / 100
  const display = displaySpec(monitors)
  const hasBattery = Boolean(batteryInfo)
  const batteryPercentage = read(batteryInfo?.state_of_charge) ?? 100
  const model = system.Model || 'Unknown Platform'
  const manufacturer = system.Manufacturer || 'Unknown Manufacturer'
  const sku = collapse(system.SystemSKUNumber) || 'N/A'
  const gpuLoad = Math.max(num(gpu?.load?.core), num(gpu?.load?.d3d_3d))
  const ramUsedLabel = formatGigabytes(num(ram.used))
  const ramTotalLabel = formatGigabytes(num(ram.total), 0)
  const deviceCount = 1 + gpus.length + (stats.disks ?? []).length + monitors.length
  const flow = batteryFlowLabel(batteryInfo, stats.battery)

  return {
    isDataLoaded: Boolean(wmiInfo && systemStats), cpuType, gpuType: gpuTypeOf(gpu), gpus,
    cpuName: wmiCpu.Name || 'Unknown CPU', cpuTemperature, cpuPower: cpuPowerOf(cpuType, cpu),
    cpuLoad: num(cpu.average_load), cpuClock: num(cpu.average_frequency),
    cpuCores: num(cpu.core_count), cpuThreads: num(cpu.logical_processor_count),
    pCores: num(cpu.p_core_count), eCores: num(cpu.e_core_count), lpeCores: num(cpu.lp_e_core_count),
    ramUsage: num(ram.usage), gpuLoad, gpuTemperature,
    gpuPower: num(gpu?.power) || num(gpu?.power_total),
    storageFill: fill, storageTemperature,
    storageReadRate: num(disk?.throughput?.read_rate), storageWriteRate: num(disk?.throughput?.write_rate),
    vramDedicated: dedicated, vramShared: shared, isIntegratedGpu: Boolean(dedicated && shared), vramSize,
    hasBattery, batteryPercentage, batteryHealth: num(batteryInfo?.health_percentage),
    batteryVoltageLabel: read(batteryInfo?.voltage) !== undefined ? `${read(batteryInfo.voltage).toFixed(2)} V` : 'N/A',
    batteryFlowLabel: flow, batteryState: batteryInfo?.state,
    memoryProfile, ramDisplayName: collapse(ram.name) || 'System Memory', memorySlots: memorySlots(modules),
    ramUsedLabel, ramAvailableLabel: formatGigabytes(num(ram.available)), ramTotalLabel,
    storageUsedLabel: formatByteSize(used), storageFreeLabel: formatByteSize(num(disk?.size) - used),
    manufacturerDisplay: manufacturer, systemModel: model, systemSkuNumber: sku,
    displayCount: monitors.length, displaySpecLabel: display.label, displaySpecDetail: display.detail,
    deviceCount, peakTemperature: peak, globalStatus: globalStatus(isOffline, peak),
    headerChips: [
      { label: 'Manufacturer', value: manufacturer },
      { label: 'Memory', value: memoryProfile },
      { label: 'Displays', value: monitors.length ? `${monitors.length} active` : 'No display data' },
      { label: 'Live Devices', value: `${deviceCount} indexed` },
    ],
    basicRingGroups: [
      { title: 'Usage Rings', subtitle: 'Live load across core resources', layers: [
        usageLayer('CPU', cpu.average_load, `${formatFrequency(num(cpu.average_frequency))} clock`),
        usageLayer('Memory', ram.usage, `${ramUsedLabel} of ${ramTotalLabel}`),
        usageLayer('GPU', gpuLoad, gpu?.name || 'No active GPU'),
      ] },
      { title: 'Temperature Rings', subtitle: 'Thermal state with safe, warn, and critical zones', layers: [
        tempLayer('CPU', cpuTemperature, 'Processor package'),
        tempLayer('GPU', gpuTemperature, gpu?.name || 'Graphics'),
        tempLayer('Storage', storageTemperature, disk?.wmi_model || disk?.name || 'Drive sensor'),
      ] },
    ],
    basicSpecBadges: [
      { label: 'Model', value: compactName(model, 28), detail: sku === 'N/A' ? manufacturer : sku, tone: 'accent' },
      { label: 'CPU', value: compactName(wmiCpu.Name || 'Unknown CPU', 28), detail: 'Processor' },
      { label: 'RAM', value: ramTotalLabel, detail: memoryProfile },
      { label: 'GPU', value: compactName(gpu?.name || 'No active GPU', 28),
        detail: vramSize === 'N/A' ? 'Graphics adapter' : `${vramSize} VRAM` },
      { label: 'Storage', value: disk?.size ? formatCapacity(disk.size) : 'N/A',
        detail: compactName(disk?.wmi_model || disk?.name || 'No storage', 28) },
      { label: 'Battery', value: hasBattery ? formatPercent(batteryPercentage) : 'AC', detail: flow,
        tone: hasBattery ? (batteryPercentage <= 15 ? 'critical' : batteryPercentage <= 30 ? 'warning' : undefined) : undefined },
      { label: 'Display', value: display.label, detail: display.detail },
    ],
  }
}

export const QUICK_ACTIONS = [
  { label: 'Monitoring', detail: 'Open live graphs', path: '/monitoring', icon: 'monitoring' },
  { label: 'Drivers Download', detail: 'Get matched drivers', path: '/drivers-download', icon: 'drivers' },
  { label: 'Screen Mirror', detail: 'Mirror Android devices', path: '/tools/screen-mirror', icon: 'screenMirror' },
]

// The lines "Copy System Info" writes, "N/A" standing for each missing value.
export function systemInfoText(wmiInfo, systemStats, releaseDateLabel) {
  const v = (x) => (x === undefined || x === null || x === '' ? 'N/A' : x)
  const mod0 = wmiInfo?.memory?.[0]
  const memory = `${formatGigabytes(num(systemStats?.ram?.total), 0)} ${memoryTypeName(mod0?.SMBIOSMemoryType)} @ ${formatMemorySpeed(mod0?.ConfiguredClockSpeed)}`
  return [
    'System Information', '==================',
    `Manufacturer: ${v(wmiInfo?.system?.Manufacturer)}`, `Model: ${v(wmiInfo?.system?.Model)}`,
    `SKU Number: ${v(wmiInfo?.system?.SystemSKUNumber)}`, `OS: ${v(wmiInfo?.os?.Caption)}`,
    `BIOS: ${v(wmiInfo?.bios?.Name)}`, `Serial Number: ${v(wmiInfo?.bios?.SerialNumber)}`,
    `Release Date: ${releaseDateLabel}`, '',
    `CPU: ${v((wmiInfo?.cpu ?? wmiInfo?.processor)?.Name)}`, `Memory: ${memory}`,
    `GPU: ${v(systemStats?.gpus?.[0]?.name)}`,
  ].join('\n')
}
