// When each tool page was last opened: a map from route to ISO time, kept as JSON in local
// storage under "toolTimestamps".

export const TIMESTAMPS_KEY = 'toolTimestamps'

const MINUTE = 60 * 1000
const HOUR = 60 * MINUTE
const DAY = 24 * HOUR

// The stored map; a value that is not a JSON object counts as no map at all, so the next
// opening replaces it with a fresh one.
export function readTimestamps(storage) {
  try {
    const map = JSON.parse(storage.getItem(TIMESTAMPS_KEY))
    return map !== null && typeof map === 'object' && !Array.isArray(map) ? map : {}
  } catch {
    return {}
  }
}

// Records `now` as the opening time of `route` and writes the whole map back.
export function recordOpening(storage, map, route, now = new Date()) {
  const next = { ...map, [route]: now.toISOString() }
  storage.setItem(TIMESTAMPS_KEY, JSON.stringify(next))
  return next
}

// "Never used", "Just now", "{m}m ago", "{h}h ago", "{d}d ago" (whole units, rounded down),
// or from 7 days on the date in the local form. A time that cannot be read counts as never.
export function formatLastUse(iso, now = new Date()) {
  const then = iso ? new Date(iso) : null
  if (!then || Number.isNaN(then.getTime())) return 'Never used'
  const elapsed = now.getTime() - then.getTime()
  if (elapsed < MINUTE) return 'Just now'
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}m ago`
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h ago`
  if (elapsed < 7 * DAY) return `${Math.floor(elapsed / DAY)}d ago`
  return then.toLocaleDateString()
}
