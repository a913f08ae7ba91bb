import { describe, expect, it } from 'vitest'
import {
  arrangePoints, cityForSearch, citySuggestions, directionsUrl, formatDistance, haversineKm, statusForCount,
} from '../src/pages/support/locatorModel.js'
import { createLocator } from '../src/pages/support/locator.js'
import { createToastDouble } from './toastDouble.js'

const here = { latitude: -6.2, longitude: 106.8, accuracyMeters: 20 }
// Points due north of `here` at about the given distance.
const north = (km) => ({ latitude: -6.2 + km / 111.195, longitude: 106.8 })
const point = (name, category, place, extra = {}) => ({
  id: name, name, category, city: 'Jakarta', address: `${name} street`, phone: '-', operatingHours: '-',
  latitude: place?.latitude ?? null, longitude: place?.longitude ?? null, hasValidCoordinates: Boolean(place), ...extra,
})

describe('service-centre locator', () => {
  it('measures great-circle distances', () => {
    expect(haversineKm({ latitude: 0, longitude: 0 }, { latitude: 0, longitude: 1 })).toBeCloseTo(111.195, 2)
    expect(haversineKm(here, north(12.34))).toBeCloseTo(12.34, 2)
  })

  it('orders by distance with unplaced points last, then by category and name', () => {
    const points = [
      point('No place', 'Platinum', null),
      point('Far gold', 'Gold', north(12.34)),
      point('Near', 'Service Point', north(0.4)),
      point('Mid', 'platinum', north(3.21)),
      point('Mid B', 'gold', north(3.21)),
    ]
    const auto = arrangePoints(points, 'auto', here)
    expect(auto.map((p) => p.name)).toEqual(['Near', 'Mid', 'Mid B', 'Far gold', 'No place'])
    expect(auto.map((p) => formatDistance(p.distanceKm))).toEqual(['400 m', '3.2 km', '3.2 km', '12 km', 'Address only'])
    const manual = arrangePoints(points, 'manual', here)
    expect(manual.map((p) => p.name)).toEqual(['Mid', 'No place', 'Far gold', 'Mid B', 'Near'])
    expect(manual.every((p) => p.distanceKm === undefined)).toBe(true)
  })

  const finds = [
    ['an exact match ignoring case before any suggestion', 'jakarta', 'Jakarta'],
    ['a part of several names takes the first suggestion', 'ban', 'Bandung'],
    ['nothing matching', 'zzz', null],
  ]
  it.each(finds)('finds %s', (_name, text, city) => {
    expect(cityForSearch(['Bandung', 'Banjarmasin', 'Jakarta Barat', 'Jakarta'], text)).toBe(city)
  })

  it('suggests at most eight cities', () => {
    const cities = Array.from({ length: 12 }, (_, i) => `City ${i}`)
    expect(citySuggestions(cities, '')).toHaveLength(8)
    expect(citySuggestions(cities, ' CITY 1')).toEqual(['City 1', 'City 10', 'City 11'])
  })

  it('builds directions from the location, or a search without one', () => {
    const placed = point('Care', 'Gold', { latitude: -6.25, longitude: 106.85 })
    expect(directionsUrl('https://maps.test/', placed, here))
      .toBe('https://maps.test/maps/dir/?api=1&origin=-6.2%2C106.8&destination=-6.25%2C106.85')
    expect(directionsUrl('https://maps.test', point('Care', 'Gold', null, { address: 'Jl. A & B' }), null))
      .toBe('https://maps.test/maps/search/?api=1&query=Jl.+A+%26+B')
    expect(directionsUrl('https://maps.test', point('Care', 'Gold', null, { address: '' }), null))
      .toBe('https://maps.test/maps/search/?api=1&query=Care+Jakarta')
  })

  it('counts results', () => {
    expect(statusForCount(1)).toBe('1 service center found.')
    expect(statusForCount(3)).toBe('3 service centers found.')
    expect(statusForCount(0)).toBe('No service centers matched the current search.')
  })
})


describe('locator actions', () => {
  const jakarta = { id: 'a', name: 'Care', category: 'Gold', city: 'Jakarta', address: 'Jl. A', phone: '-',
    operatingHours: '-', latitude: -6.21, longitude: 106.8, hasValidCoordinates: true }
  function setup(handlers) {
    const calls = []
    const opened = []
    const toast = createToastDouble()
    const invoke = async (cmd, args) => {
      calls.push({ cmd, args })
      return handlers[cmd](args)
    }
    const locator = createLocator({ invoke, toast, openUrl: async (u) => opened.push(u), mapService: 'https://maps.test' })
    return { locator, calls, opened, toast }
  }

  it('detects, lists by distance and opens directions from the location', async () => {
    const { locator, calls, opened } = setup({
      get_service_point_cities: () => ['Jakarta'],
      detect_windows_location: () => ({ latitude: -6.2, longitude: 106.8, accuracyMeters: 12 }),
      get_service_points: () => [jakarta],
    })
    await locator.loadCities()
    await locator.detect()
    expect(calls.at(-1)).toEqual({ cmd: 'get_service_points', args: { query: { lat: -6.2, lng: 106.8 } } })
    expect(locator.state.mode).toBe('auto')
    expect(locator.state.points[0].distanceKm).toBeCloseTo(1.11, 2)
    expect(locator.state.status).toBe('1 service center found.')
    await locator.openDirections(locator.state.points[0])
    expect(opened).toEqual(['https://maps.test/maps/dir/?api=1&origin=-6.2%2C106.8&destination=-6.21%2C106.8'])
  })

  it('searches a city chip and reports failures with their toasts', async () => {
    const { locator, calls, toast } = setup({
      get_service_point_cities: () => { throw 'Kestrix service point API is currently unavailable. Please try again later.' },
      detect_windows_location: () => { throw { message: ' ' } },
      get_service_points: () => [],
    })
    await locator.loadCities()
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'City list unavailable' })
    await locator.find()
    expect(locator.state.alert).toBe('The Kestrix city list is not available yet. Try again in a moment.')
    await locator.detect()
    expect(locator.state.alert).toBe('Windows location could not be detected. Use the city search below.')
    expect(toast.last().title).toBe('Location detection failed')
    locator.state.cities = ['Bandung', 'Jakarta']
    locator.state.searchText = 'JAKARTA'
    await locator.find()
    expect(calls.at(-1)).toEqual({ cmd: 'get_service_points', args: { query: { city: 'Jakarta' } } })
    expect(locator.state.status).toBe('No service centers matched the current search.')
    expect(locator.state.mode).toBe('manual')
  })
})
