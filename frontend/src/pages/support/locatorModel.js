// The service-centre locator's pure rules: city suggestions, distances, order and the
// texts and links built from a point.

export const MAX_SUGGESTIONS = 8
const EARTH_RADIUS_KM = 6371

export function citySuggestions(cities, searchText) {
  const needle = String(searchText ?? '').trim().toLowerCase()
  return cities.filter((c) => !needle || c.toLowerCase().includes(needle)).slice(0, MAX_SUGGESTIONS)
}

// The city a Find searches: the one equal to the text ignoring case, else the first suggestion.
export function cityForSearch(cities, searchText) {
  const needle = String(searchText ?? '').trim().toLowerCase()
  return cities.find((c) => c.toLowerCase() === needle) ?? citySuggestions(cities, searchText)[0] ?? null
}

const radians = (deg) => (deg * Math.PI) / 180

export function haversineKm(from, to) {
  const dLat = radians(to.latitude - from.latitude)
  const dLng = radians(to.longitude - from.longitude)
  const a = Math.sin(dLat / 2) ** 2 +
    Math.cos(radians(from.latitude)) * Math.cos(radians(to.latitude)) * Math.sin(dLng / 2) ** 2
  return 2 * EARTH_RADIUS_KM * Math.asin(Math.min(1, Math.sqrt(a)))
}

export function distanceKm(location, point) {
  if (!location || !point.hasValidCoordinates) return undefined
  return haversineKm(location, point)
}

export function categoryRank(category) {
  const c = String(category ?? '').toLowerCase()
  return c === 'platinum' ? 0 : c === 'gold' ? 1 : 2
}

// Points with their distance (auto mode with a location) in the order the page lists them.
export function arrangePoints(points, mode, location) {
  const byDistance = mode === 'auto' && Boolean(location)
  const withDistance = points.map((p) => ({ ...p, distanceKm: byDistance ? distanceKm(location, p) : undefined }))
  return withDistance.sort((a, b) => {
    if (byDistance) {
      const da = a.distanceKm ?? Infinity
      const db = b.distanceKm ?? Infinity
      if (da !== db) return da < db ? -1 : 1
    }
    return categoryRank(a.category) - categoryRank(b.category) || a.name.localeCompare(b.name)
  })
}

export function formatDistance(km) {
  if (km === undefined || km === null) return 'Address only'
  if (km < 1) return `${Math.round(km * 1000)} m`
  return `${km < 10 ? km.toFixed(1) : km.toFixed(0)} km`
}

export function statusForCount(count) {
  if (count === 0) return 'No service centers matched the current search.'
  return `${count} service center${count === 1 ? '' : 's'} found.`
}

function destination(point) {
  if (point.hasValidCoordinates) return `${point.latitude},${point.longitude}`
  if (point.address) return point.address
  return `${point.name} ${point.city}`
}

export function directionsUrl(mapService, point, location) {
  const base = mapService.replace(/\/+$/, '')
  const params = new URLSearchParams({ api: '1' })
  if (location) {
    params.set('origin', `${location.latitude},${location.longitude}`)
    params.set('destination', destination(point))
    return `${base}/maps/dir/?${params}`
  }
  params.set('query', destination(point))
  return `${base}/maps/search/?${params}`
}
