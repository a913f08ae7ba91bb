import { invoke as shellInvoke } from '../shell/core.js'
import { getErrorMessage } from './privileged.js'

// The driver catalogue as the pages use it: the back end performs the searches; this turns
// its answers into one driver record, matches devices to catalogue entries, compares
// versions and builds links to the catalogue. The catalogue's key never reaches the page:
// links are built without it and the back end adds it when it downloads from the catalogue.

export const MIN_HARDWARE_ID_LENGTH = 8

export const PLACEHOLDER_SKUS = new Set([
  'default string', 'to be filled by o.e.m.', 'to be filled by o.e.m', 'system sku', 'system product name',
  'system version', 'not specified', 'none', 'n/a', 'na', 'unknown', 'invalid', 'oem', 'o.e.m.', 'notebook', 'default',
])

const collapse = (text) => String(text ?? '').replace(/\s+/g, ' ').trim()

// The catalogue client, made with the invoke function it calls (the shell's by default).
export function createDriverApi(invoke = shellInvoke) {
  let config = null
  let pending = null
  async function getConfig() {
    if (config) return config
    if (!pending) {
      pending = invoke('get_driver_api_config')
        .then((answer) => { config = answer; return answer })
        .catch((error) => { throw new Error(getErrorMessage(error)) })
        .finally(() => { pending = null })
    }
    return pending
  }
  return {
    getConfig,
    searchBySku: (sku) => invoke('search_driver_by_sku', { sku }),
    async buildAuthedUrl(path) {
      const { baseUrl } = await getConfig()
      const p = String(path ?? '')
      return `${baseUrl}${p.startsWith('/') ? p : `/${p}`}`
    },
  }
}

let shared = null
export function useDriverApi() {
  shared ??= createDriverApi()
  return shared
}

export const isSearchableHardwareId = (text) => String(text ?? '').trim().length >= MIN_HARDWARE_ID_LENGTH

export function isUsableHardwareId(text) {
  const id = String(text ?? '').trim()
  if (id.length < MIN_HARDWARE_ID_LENGTH || /^todo/i.test(id)) return false
  return /^[A-Za-z0-9\\&_()*.,-]+$/.test(id)
}

const PARTIAL_RULES = [
  [/ACPI\\VEN_([A-Z0-9]+)&DEV_([A-Z0-9]+)/i, (m) => `${m[1]}${m[2]}`],
  [/ACPI\\([A-Z0-9]+)/i, (m) => m[1]],
  [/PCI\\(VEN_[A-Z0-9]+&DEV_[A-Z0-9]+)/i, (m) => m[1]],
  [/(VEN_[A-Z0-9]+&DEV_[A-Z0-9]+)/i, (m) => m[1]],
  [/(VID_[A-Z0-9]+&PID_[A-Z0-9]+)/i, (m) => m[1]],
  [/SWC\\([A-Z0-9_&-]+)/i, (m) => m[1]],
  [/HID\\([A-Z0-9_&]+)/i, (m) => m[1]],
  [/MONITOR\\([A-Z0-9]+)/i, (m) => m[1]],
]

export function partialHardwareId(text) {
  const id = String(text ?? '').trim()
  for (const [pattern, pick] of PARTIAL_RULES) {
    const m = id.match(pattern)
    if (m) return pick(m)
  }
  return id
}

export function compareVersions(a, b) {
  const parts = (v) => String(v ?? '').replace(/[^0-9.]/g, '').split('.').map((p) => parseInt(p, 10) || 0)
  const x = parts(a)
  const y = parts(b)
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0)
    if (d) return d > 0 ? 1 : -1
  }
  return 0
}

function hardwareIdsOf(items) {
  const seen = new Set()
  for (const item of Array.isArray(items) ? items : []) {
    const raw = item?.hwIdString ?? item?.hwidString
    if (typeof raw !== 'string') continue
    const id = raw.trim().toUpperCase()
    if (isUsableHardwareId(id)) seen.add(id)
  }
  return [...seen]
}

const positiveInt = (n) => (Number.isInteger(Number(n)) && Number(n) > 0 ? Number(n) : 0)

export function indexByHardwareId(entries) {
  const index = new Map()
  for (const entry of entries ?? [])
    for (const id of entry.hardwareIds ?? []) {
      const key = String(id).trim().toUpperCase()
      if (isUsableHardwareId(key)) index.set(key, entry)
    }
  return index
}

export function findCatalogueEntry(deviceIds, index) {
  if (!deviceIds?.length || !index?.size) return null
  const ids = deviceIds.map((id) => String(id ?? '').trim().toUpperCase()).filter(Boolean)
  for (const id of ids) if (index.has(id)) return { driver: index.get(id), approximate: false }
  const keys = [...index.keys()].filter((k) => k.length >= MIN_HARDWARE_ID_LENGTH)
  for (const id of ids) {
    if (id.length < MIN_HARDWARE_ID_LENGTH) continue
    const key = keys.find((k) => k.includes(id) || id.includes(k))
    if (key) return { driver: index.get(key), approximate: true }
  }
  return null
}

export function cleanSku(text) {
  const sku = collapse(text)
  if (!sku || PLACEHOLDER_SKUS.has(sku.toLowerCase()) || sku.length < 3) return ''
  return sku
}

export function normalizeSkuResults(response) {
  const items = response?.driver
  if (!Array.isArray(items) || !items.length) return null
  const byUrl = new Map()
  for (const item of items) {
    const f = item?.driverFile
    if (!f?.downloadUrl || byUrl.has(f.downloadUrl)) continue
    byUrl.set(f.downloadUrl, {
      id: f.id ?? f.downloadUrl,
      name: f.name ?? 'Unknown Driver',
      provider: f.provider ?? null,
      version: f.version ?? '',
      releaseDate: f.releaseDate ?? null,
      description: f.description ?? null,
      downloadUrl: f.downloadUrl,
      fileName: f.fileUrl ?? null,
      fileSizeBytes: positiveInt(f.fileSizeBytes),
      fileHashSha256: f.fileHashSha256 ?? null,
      hardwareIds: hardwareIdsOf(f.hardwareIds),
      product: null,
      deviceClassName: null,
      source: 'sku',
      isApproximateMatch: false,
    })
  }
  return [...byUrl.values()]
}

export function normalizeHwidResults(response, searchedId) {
  const items = response?.data
  if (!Array.isArray(items) || !items.length) return null
  const searched = String(searchedId ?? '').trim().toUpperCase()
  const byUrl = new Map()
  for (const item of items) {
    if (!item?.download_url) continue
    const hardwareIds = hardwareIdsOf(item.hwids)
    byUrl.set(item.download_url, {
      id: item.file_id ?? item.download_url,
      name: item.driver_name ?? 'Unknown Driver',
      provider: item.provider ?? null,
      version: item.version ?? '',
      releaseDate: item.release_date ?? null,
      description: item.description ?? null,
      downloadUrl: item.download_url,
      fileName: null,
      fileSizeBytes: positiveInt(item.file_size_bytes),
      fileHashSha256: null,
      hardwareIds,
      product: {
        productId: item.product_id ?? null,
        name: item.product_name ?? null,
        series: item.series_name ?? null,
        model: item.model_name ?? null,
        skus: typeof item.skus === 'string' ? item.skus.split(',').map((s) => s.trim()).filter(Boolean) : [],
        detailUrl: item.detail_url ?? null,
      },
      deviceClassName: item.device_class_name ?? null,
      source: 'hwid',
      isApproximateMatch: !searched || !hardwareIds.includes(searched),
    })
  }
  return [...byUrl.values()]
}

export function productInfo(response) {
  const p = response?.product
  if (!p || typeof p !== 'object' || Array.isArray(p)) return null
  return p.product_id || p.model ? p : null
}

export function downloadFileName(entry, fallback) {
  if (entry?.fileName) return entry.fileName
  if (fallback) return fallback
  const base = String(entry?.name ?? '').replace(/[^A-Za-z0-9]+/g, '_').replace(/^_+|_+$/g, '') || 'driver'
  return `${base}${entry?.version ? `_${entry.version}` : ''}.zip`
}
