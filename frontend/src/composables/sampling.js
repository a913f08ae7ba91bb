// What the monitoring page reads out of one SystemStats record.

export function cpuVendor(cpu) {
  const name = String(cpu?.name ?? '').toLowerCase()
  if (name.includes('intel')) return 'intel'
  if (name.includes('amd')) return 'amd'
  return 'unknown'
}

// The element at the selected index, else the first, else none.
export const selectAt = (list, index) => (Array.isArray(list) && list.length ? (list[index] ?? list[0]) : undefined)

export const current = (metric) => (typeof metric?.current === 'number' ? metric.current : undefined)

// The record keeps an adapter's data totals (`downloaded`, `uploaded`) in the hardware
// report's unit, GiB, as the monitoring library reports its data sensors; the byte forms
// (formatDataSize) take bytes.
export const gibToBytes = (gib) => (gib === undefined || gib === null ? gib : gib * 1024 ** 3)

export function cpuTemperature(cpu) {
  if (!cpu) return undefined
  return cpuVendor(cpu) === 'intel' ? current(cpu.package_temperature?.[0]?.cpu_package) : current(cpu.core_tctl_tdie)
}

export function cpuPower(cpu) {
  if (!cpu) return undefined
  return cpuVendor(cpu) === 'intel' ? current(cpu.package_power_intel) : current(cpu.package_power_amd)
}

// 0 or missing gives no sample; others keep one decimal.
const nonZero1 = (v) => (v === undefined || v === 0 ? undefined : Math.round(v * 10) / 10)

export function takeSample(stats, { gpuIndex = 0, networkIndex = 0, storageIndex = 0 } = {}) {
  const gpu = selectAt(stats?.gpus, gpuIndex)
  const adapter = selectAt(stats?.network_adapters, networkIndex)
  const disk = selectAt(stats?.disks, storageIndex)
  return {
    cpuTemp: nonZero1(cpuTemperature(stats?.cpu)),
    cpuPower: nonZero1(cpuPower(stats?.cpu)),
    gpuTemp: nonZero1(current(gpu?.temperature)),
    gpuPower: nonZero1(current(gpu?.power)),
    networkDownload: current(adapter?.download_speed),
    networkUpload: current(adapter?.upload_speed),
    storageTemp: nonZero1(current(disk?.temperature)),
    storageActivity: nonZero1(current(disk?.total_activity)),
  }
}
