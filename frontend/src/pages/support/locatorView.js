// What the locator card shows for its state: the header, the location line and the texts of
// an empty result.
export function locatorHeader(state) {
  if (state.mode === 'auto' && state.location) {
    const { latitude, longitude, accuracyMeters } = state.location
    return { title: 'Detected Location',
      location: [latitude.toFixed(6), longitude.toFixed(6), `${Math.round(accuracyMeters ?? 0)} m`].join(' · ') }
  }
  if (state.mode === 'manual' && state.selectedCity) return { title: 'City Search', location: state.selectedCity }
  return { title: 'Service Point Lookup', location: 'Auto or manual' }
}

export function emptyResult(state) {
  if (state.mode === 'manual' && state.selectedCity) {
    return { title: `No service centers found for ${state.selectedCity}`, hint: 'Try a different city from the Kestrix service point list.' }
  }
  if (state.mode === 'auto' && state.location) {
    return { title: 'No nearby service centers were returned', hint: 'Try detecting your location again or search by city instead.' }
  }
  return { title: 'Find a nearby service center', hint: 'Use Windows location detection or search by city to see actual Kestrix service centers.' }
}

export const detectLabel = (state) => (state.detecting ? 'Detecting...' : state.location ? 'Redetect' : 'Detect')
