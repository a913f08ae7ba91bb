// The service-centre locator's state and actions, made with what it needs (the back end's
// invoke, the toasts, the opener and the map service's address), so tests pass doubles.
import { reactive } from 'vue'
import { arrangePoints, cityForSearch, citySuggestions, directionsUrl, statusForCount } from './locatorModel.js'

const INITIAL_STATUS = 'Detect your location or search by city to find the nearest Kestrix service centers.'

// A failure's own text when it is non-blank text or carries a non-blank message.
export function failureText(error, fallback) {
  if (typeof error === 'string' && error.trim()) return error
  if (error && typeof error.message === 'string' && error.message.trim()) return error.message
  return fallback
}

export function createLocator({ invoke, toast, openUrl, mapService }) {
  const state = reactive({
    cities: [], searchText: '', selectedCity: null, points: [], location: null, mode: 'idle',
    detecting: false, loadingCities: false, loadingPoints: false, hasResults: false, alert: null, status: INITIAL_STATUS,
  })

  async function loadCities() {
    state.loadingCities = true
    try {
      state.cities = await invoke('get_service_point_cities')
    } catch (error) {
      state.alert = failureText(error, 'Failed to load the Kestrix city list.')
      toast.error('City list unavailable', { description: state.alert })
    } finally {
      state.loadingCities = false
    }
  }

  const suggestions = () => citySuggestions(state.cities, state.searchText)

  async function searchPoints(query) {
    state.loadingPoints = true
    try {
      const points = await invoke('get_service_points', { query })
      state.points = arrangePoints(points, state.mode, state.location)
      state.hasResults = true
      state.alert = null
      state.status = statusForCount(state.points.length)
    } catch (error) {
      state.points = []
      state.hasResults = false
      state.alert = failureText(error, 'Failed to load Kestrix service centers.')
      state.status = "We couldn't load service center data right now."
      toast.error('Service center lookup failed', { description: state.alert })
    } finally {
      state.loadingPoints = false
    }
  }

  async function detect() {
    if (state.detecting || state.loadingPoints) return
    state.detecting = true
    state.status = 'Requesting Windows location access...'
    try {
      state.location = await invoke('detect_windows_location')
    } catch (error) {
      state.alert = failureText(error, 'Windows location could not be detected. Use the city search below.')
      state.status = 'Auto-detection failed. You can still search by city.'
      toast.error('Location detection failed', { description: state.alert })
      return
    } finally {
      state.detecting = false
    }
    state.selectedCity = null
    state.points = []
    state.mode = 'auto'
    state.status = 'Loading nearby Kestrix service centers...'
    await searchPoints({ lat: state.location.latitude, lng: state.location.longitude })
  }

  async function searchCity(city) {
    state.alert = null
    state.selectedCity = city
    state.searchText = city
    state.location = null
    state.points = []
    state.mode = 'manual'
    state.status = `Loading Kestrix service centers in ${city}...`
    await searchPoints({ city })
  }

  async function find() {
    if (!state.cities.length) {
      state.alert = 'The Kestrix city list is not available yet. Try again in a moment.'
      return
    }
    if (!state.searchText.trim()) {
      state.alert = 'Enter or select a city to search for service centers.'
      return
    }
    const city = cityForSearch(state.cities, state.searchText)
    if (!city) {
      state.alert = 'Select a city from the list to search for service centers.'
      return
    }
    await searchCity(city)
  }

  async function openDirections(point) {
    try {
      await openUrl(directionsUrl(mapService, point, state.mode === 'auto' ? state.location : null))
    } catch (error) {
      toast.error('Unable to open directions', { description: failureText(error, 'The map application could not be opened.') })
    }
  }

  return { state, loadCities, suggestions, detect, find, searchCity, openDirections }
}
