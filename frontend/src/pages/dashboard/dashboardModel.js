// Pure rules of the dashboard's view model: drive selection, the battery badge's tone and the
// warranty card. The page's composables feed them from the system and warranty stores.
import { formatDateTime } from '../../services/formatters.js'

const collapse = (text) => String(text ?? '').replace(/\s+/g, ' ').trim()
const DAY_MS = 86400000

export function isRemovableDisk(disk) {
  const bus = String(disk?.bus_type ?? '').toLowerCase()
  const media = String(disk?.media_type ?? '').toLowerCase()
  const iface = String(disk?.interface_type ?? '').toLowerCase()
  return bus === 'usb' || bus === '7' || media.includes('removable') || media.includes('external') || iface === 'usb'
}

export function diskEntries(disks) {
  return (disks ?? []).map((d, i) => ({
    key: String(i), name: d.wmi_model || d.name || `Disk ${i + 1}`, removable: isRemovableDisk(d),
  }))
}

// The selection after the disk list changed from `previous` to `next`: a newly attached
// removable drive is shown at once; a selection that vanished falls back to the first.
export function nextDiskSelection(previous, next, selected) {
  if (!next.length) return ''
  if (next.length > previous.length) {
    const known = new Set(previous.map((d) => d.name))
    const attached = next.find((d) => d.removable && !known.has(d.name))
    if (attached) return attached.key
  }
  return next.some((d) => d.key === selected) ? selected : next[0].key
}

export function batteryBadgeTone(percentage, hasBattery) {
  if (!hasBattery) return undefined
  if (percentage <= 15) return 'critical'
  if (percentage <= 30) return 'warning'
  return undefined
}

// A leading YYYY MM DD (optionally "-" or "/" between) is that local date; other text is
// parsed as a date; anything else gives null.
export function parseWarrantyDate(text) {
  if (text === null || text === undefined || text === '') return null
  const m = /^(\d{4})[-/]?(\d{2})[-/]?(\d{2})/.exec(String(text))
  if (m) return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  const d = new Date(text)
  return Number.isNaN(d.getTime()) ? null : d
}

export function dateLabel(text, fallback) {
  const d = parseWarrantyDate(text)
  return d ? d.toLocaleDateString('en-US', { day: '2-digit', month: 'short', year: 'numeric' }) : fallback
}

const midnight = (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate())

export function daysLeft(expiryText, now) {
  const expiry = parseWarrantyDate(expiryText)
  if (!expiry) return null
  return Math.ceil((midnight(expiry) - midnight(now)) / DAY_MS)
}

export function dayCountLabel(days) {
  if (days === null || days === undefined) return 'Time unavailable'
  const n = Math.abs(days)
  return days < 0 ? `${n} day${n === 1 ? '' : 's'} ago` : `${days} day${days === 1 ? '' : 's'}`
}

export function warrantyProgress(activationText, expiryText, now) {
  const start = parseWarrantyDate(activationText)
  const end = parseWarrantyDate(expiryText)
  if (!start || !end) return 0
  const span = midnight(end) - midnight(start)
  if (span <= 0) return now >= midnight(end) ? 100 : 0
  return Math.min(100, Math.max(0, ((now - midnight(start)) / span) * 100))
}

// The warranty card from the BIOS serial and the warranty store's state.
export function warrantyCard(wmiInfo, warranty, now = new Date()) {
  const serial = collapse(wmiInfo?.bios?.SerialNumber)
  const canRefresh = Boolean(serial) && serial.toUpperCase() !== 'N/A'
  const record = warranty.data
  const activation = record?.warrantyActivation ?? record?.adp?.coverageStart
  const expiry = record?.warrantyExpired ?? record?.adp?.coverageEnd
  const expiryLabel = dateLabel(expiry, 'Expiry unavailable')
  const left = daysLeft(expiry, now)

  let status
  if (warranty.loading && !record) {
    status = { tone: 'ok', label: 'Checking coverage', detail: 'Running a manual warranty lookup with a 30-second timeout.' }
  } else if (warranty.requiresRegistration) {
    status = { tone: 'warning', label: 'Registration required',
      detail: 'Serial number is not registered in Kestrix system yet. Register your e-warranty first.' }
  } else if (warranty.error) {
    status = { tone: 'warning', label: 'Warranty unavailable', detail: warranty.error }
  } else if (!serial) {
    status = { tone: 'warning', label: 'Serial unavailable', detail: 'BIOS serial number is required for warranty lookup.' }
  } else if (!record) {
    status = { tone: 'ok', label: 'Ready to check',
      detail: 'Use the refresh button to run a manual warranty lookup for this device.' }
  } else {
    const label = record.warrantyStatus || record.status || 'Coverage'
    if (left === null) {
      status = { tone: 'ok', label, detail: record.warrantyTypeDescription || 'Coverage information available' }
    } else if (left < 0) {
      status = { tone: 'critical', label, detail: `Expired ${expiryLabel}` }
    } else {
      status = { tone: left <= 30 ? 'warning' : 'ok', label, detail: `${dayCountLabel(left)} remaining` }
    }
  }

  let syncNote
  if (!canRefresh) syncNote = 'Waiting for BIOS serial number before manual warranty lookup can run.'
  else if (warranty.loading) syncNote = 'Manual warranty lookup is running. Request timeout is 30 seconds.'
  else if (warranty.requiresRegistration) {
    const checked = warranty.lastCheckedAt ? `Last check on ${formatDateTime(warranty.lastCheckedAt)}. ` : ''
    syncNote = `${checked}Serial number is not registered yet. Use the registration link to activate e-warranty.`
  } else if (record && warranty.lastSuccessAt) syncNote = `Warranty synced successfully on ${formatDateTime(warranty.lastSuccessAt)}.`
  else if (warranty.error && warranty.lastCheckedAt) syncNote = `Last check on ${formatDateTime(warranty.lastCheckedAt)}: ${warranty.error}`
  else syncNote = warranty.statusMessage || 'Use the refresh button to test warranty lookup manually.'

  return {
    biosSerialNumber: serial, canRefreshWarranty: canRefresh, warrantyStatusMeta: status, warrantySyncNote: syncNote,
    warrantyActivationLabel: dateLabel(activation, 'Activation unavailable'), warrantyExpiryLabel: expiryLabel,
    warrantyProgress: warrantyProgress(activation, expiry, now), daysLeft: left,
    showWarrantyRegistrationButton: warranty.requiresRegistration && !warranty.loading, hasWarrantyData: Boolean(record),
  }
}
