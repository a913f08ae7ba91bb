// Number and date texts shown across the pages.

const trim = (value, decimals) => String(Number(value.toFixed(Math.max(0, decimals))))
const isMissing = (v) => v === null || v === undefined || Number.isNaN(v)

export function formatByteSize(bytes, decimals = 2) {
  if (bytes === 0) return '0 Bytes'
  if (isMissing(bytes) || bytes < 0) return 'N/A'
  const units = ['Bytes', 'KB', 'MB', 'GB', 'TB', 'PB']
  const index = Math.min(5, Math.max(0, Math.floor(Math.log(bytes) / Math.log(1024))))
  return `${trim(bytes / 1024 ** index, decimals)} ${units[index]}`
}

export function formatMegabytes(value, decimals = 2) {
  if (value === 0) return '0 MB'
  return formatByteSize(value, decimals)
}

export function formatCapacity(bytes, decimals = 0) {
  if (bytes === 0) return '0 GB'
  if (isMissing(bytes) || bytes < 0) return 'N/A'
  if (bytes >= 1e12) {
    const d = decimals === 0 ? 1 : decimals
    return `${(bytes / 1e12).toFixed(d)} TB (${(bytes / 2 ** 40).toFixed(d)} TiB)`
  }
  return `${(bytes / 1e9).toFixed(decimals)} GB (${(bytes / 2 ** 30).toFixed(decimals)} GiB)`
}

export function formatGigabytes(value, decimals = 1) {
  if (value === 0) return '0 GB'
  if (isMissing(value) || value < 0) return 'N/A'
  return `${value.toFixed(decimals)} GB`
}

export function formatMemorySpeed(value) {
  if (value === 0) return '0 MT/s'
  if (isMissing(value) || value < 0) return 'N/A'
  return `${value} MT/s`
}

export function formatTemperature(value, decimals = 0) {
  if (isMissing(value)) return 'N/A'
  if (value === 0) return '0°C'
  return `${value.toFixed(decimals)}°C`
}

export function formatPower(value, decimals = 1) {
  if (isMissing(value)) return 'N/A'
  if (value === 0) return '0 W'
  return `${value.toFixed(decimals)} W`
}

export function formatPercent(value, decimals = 0) {
  if (isMissing(value)) return 'N/A'
  if (value === 0) return '0%'
  return `${value.toFixed(decimals)}%`
}

export function formatFrequency(mhz) {
  if (mhz === 0) return '0 MHz'
  if (isMissing(mhz) || mhz < 0) return 'N/A'
  if (mhz >= 1000) return `${trim(mhz / 1000, 2)} GHz`
  if (mhz >= 1) return `${trim(mhz, 1)} MHz`
  return `${trim(mhz * 1000, 1)} KHz`
}

const MEMORY_TYPES = { 24: 'DDR3', 26: 'DDR4', 34: 'DDR5', 28: 'LPDDR3', 30: 'LPDDR4', 35: 'LPDDR5' }
export const memoryTypeName = (code) => MEMORY_TYPES[code] ?? 'Unknown'

export function formatDateTime(value, fallback = 'N/A') {
  if (value === null || value === undefined || value === '') return fallback
  const date = value instanceof Date ? value : new Date(value)
  if (Number.isNaN(date.getTime())) return fallback
  return date.toLocaleString('en-US', {
    day: '2-digit', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit',
  })
}
