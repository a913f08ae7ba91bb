import { cpuVendor, current } from '../../composables/sampling.js'

const first = (...values) => values.find((v) => v !== undefined)
const plain = (v) => (typeof v === 'number' ? v : current(v))
const mean = (values) => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : undefined)
const lastCurrent = (list) => (Array.isArray(list) && list.length ? current(list[list.length - 1]) : undefined)

export function cpuPackageTemperature(cpu) {
  if (!cpu) return undefined
  const pkg = current(cpu.package_temperature?.[0]?.cpu_package)
  switch (cpuVendor(cpu)) {
    case 'intel': return first(pkg, current(cpu.core_max_temp), current(cpu.core_average_temp))
    case 'amd': return first(current(cpu.core_tctl_tdie), current(cpu.amd_ccd_temps?.ccds_average))
    default: return first(pkg, current(cpu.core_tctl_tdie), current(cpu.core_max_temp))
  }
}

export function cpuPackagePower(cpu) {
  if (!cpu) return undefined
  switch (cpuVendor(cpu)) {
    case 'intel': return current(cpu.package_power_intel)
    case 'amd': return current(cpu.package_power_amd)
    default: return first(current(cpu.package_power_intel), current(cpu.package_power_amd))
  }
}

export function coreRecords(cpu) {
  const perCore = cpu?.voltage?.per_core ?? []
  return (cpu?.cores ?? []).map((core, i) => {
    const threads = core.threads ?? []
    const of = (key) => mean(threads.map((t) => lastCurrent(t[key])).filter((v) => v !== undefined))
    return {
      index: i,
      threads: threads.length,
      temperature: of('temperature'),
      frequency: of('frequency'),
      load: of('load'),
      voltage: current(perCore[i]),
      coreType: core.core_type ?? 'Standard',
    }
  })
}

export const CORE_LABELS = { Performance: 'P-Core', Efficiency: 'E-Core', LowPowerEfficiency: 'LP E-Core' }
export const coreLabel = (record) => `${CORE_LABELS[record.coreType] ?? 'Core'} ${record.index}`

export const temperatureBand = (v) => (v === undefined ? 'muted' : v < 50 ? 'good' : v < 85 ? 'warning' : 'danger')
export const loadBand = (v) => (v === undefined ? 'muted' : v < 30 ? 'good' : v < 60 ? 'accent' : 'warning')

export function cpuDisplay(cpu) {
  const n = (v) => plain(v) ?? 0
  return {
    name: cpu?.name ?? '',
    cores: cpu?.core_count ?? 0,
    threads: cpu?.logical_processor_count ?? 0,
    totalLoad: n(cpu?.total_load).toFixed(1),
    averageLoad: n(cpu?.average_load).toFixed(1),
    packageTemperature: cpuPackageTemperature(cpu),
    averageTemperature: n(cpu?.average_temperature).toFixed(1),
    maximumTemperature: n(cpu?.maximum_temperature).toFixed(1),
    averageFrequency: n(cpu?.average_frequency).toFixed(0),
    maximumFrequency: n(cpu?.maximum_frequency).toFixed(0),
    busSpeed: n(cpu?.bus_speed).toFixed(0),
    packagePower: cpuPackagePower(cpu),
    averagePower: n(cpu?.average_power).toFixed(1),
    maximumPower: n(cpu?.maximum_power).toFixed(1),
    intelPower: cpuVendor(cpu) === 'intel' ? {
      cores: n(cpu?.intel_power?.cores), graphics: n(cpu?.intel_power?.graphics),
      memory: n(cpu?.intel_power?.memory), platform: n(cpu?.intel_power?.platform),
    } : null,
    voltageCore: n(cpu?.voltage?.core),
    voltageSoc: n(cpu?.voltage?.soc),
    hybrid: Boolean(cpu?.is_intel_hybrid),
    pCores: cpu?.p_core_count ?? 0,
    eCores: cpu?.e_core_count ?? 0,
    lpeCores: cpu?.lp_e_core_count ?? 0,
    eCoreArchitectures: cpu?.e_core_microarchitectures ?? [],
    coreRecords: coreRecords(cpu),
  }
}

export function batteryDisplay(battery) {
  const n = (v) => current(v) ?? 0
  const designed = n(battery?.designed_capacity)
  const full = n(battery?.fully_charged_capacity)
  const remaining = n(battery?.remaining_capacity)
  const charge = n(battery?.charge_rate)
  const discharge = n(battery?.discharge_rate)
  const degradation = designed > 0 ? ((designed - full) / designed) * 100 : 0
  const discharging = discharge > charge
  const rate = Math.max(charge, discharge)
  const energy = discharging ? remaining : Math.max(full - remaining, 0)
  const minutes = energy > 0 && rate > 0 ? (energy / 1000 / rate) * 60 : undefined
  return {
    name: battery?.name ?? '',
    chargeLevel: n(battery?.charge_level), voltage: n(battery?.voltages), current: n(battery?.current),
    designed, full, remaining, charge, discharge, degradation, discharging, rate, minutes,
  }
}

// Storage texts where 0 means "not reported by this drive".
export const UNSUPPORTED_TIP = 'May not be supported by hardware'
export function storageTemperatureText(metric) {
  const v = current(metric)
  return v === undefined || v === 0 ? { text: '0°C', tip: UNSUPPORTED_TIP } : { text: `${v.toFixed(1)}°C`, tip: null }
}
export function storageHealthText(metric, decimals = 0) {
  const v = current(metric)
  if (v === undefined) return { text: 'N/A%', tip: null }
  if (v === 0) return { text: '0%', tip: UNSUPPORTED_TIP }
  return { text: `${decimals === null ? v : v.toFixed(decimals)}%`, tip: null }
}

// Min, current and max of a chart card over the whole history.
export function historyStrip(history) {
  if (!history.length) return { min: 0, current: 0, max: 0 }
  const values = history.map((p) => p.current)
  return { min: Math.min(...values), current: values[values.length - 1], max: Math.max(...values) }
}
