import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { cleanWarrantyText, maskSerial, useWarrantyStore } from '../src/stores/warranty.js'
import { installBridge } from './bridge.js'

const coverage = { serialNumber: 'SN12345678', warrantyStatus: 'Active', warrantyExpired: '2027-01-31' }
const success = JSON.stringify({ result: '1', message: 'Success', data: [coverage, { serialNumber: 'second' }] })

describe('warranty store', () => {
  let bridge
  let answer
  beforeEach(() => {
    setActivePinia(createPinia())
    answer = () => success
    bridge = installBridge({ lookup_warranty: (args) => answer(args) })
  })
  afterEach(() => vi.useRealTimers())

  const replies = [
    ['a plain response', success],
    ['a byte-order mark and NULs', `\uFEFF${success.slice(0, 10)}\u0000${success.slice(10)}\u0000`],
    ['noise around the JSON', `PS> output:\r\n${success}\r\nDone.`],
    ['an envelope holding the response', JSON.stringify({ status: 200, message: 'OK', data: JSON.parse(success) })],
    ['an envelope whose data is noisy JSON text',
      JSON.stringify({ status: 200, message: 'OK', data: `garbage ${success} trailing` })],
  ]
  it.each(replies)('keeps the first coverage record from %s', async (_name, text) => {
    const store = useWarrantyStore()
    await store.checkWarranty('  SN12345678 ')
    expect(store.data).toEqual(coverage)
    expect(store.error).toBeNull()
    expect(store.statusMessage).toBe('Warranty synced successfully.')
    expect(store.lastSuccessAt).toBe(store.lastCheckedAt)
    expect(bridge.calls.at(-1).args).toEqual({ serial: 'SN12345678' })
    answer = () => text
    await store.refreshWarranty()
    expect(store.data).toEqual(coverage)
    expect(store.loading).toBe(false)
  })

  const failures = [
    ['a serial the service does not know', JSON.stringify({ result: '0', message: ' serial number not found ', data: [] }),
      'Serial number is not registered yet. Please register your e-warranty first.', true],
    ['another record', JSON.stringify({ status: 404, message: 'Nothing here' }), 'Nothing here', false],
    ['a record without any text', JSON.stringify({ status: 404 }), 'No warranty information found', false],
    ['an empty body', '\uFEFF \u0000 ', 'Warranty response body was empty', false],
    ['a JSON array', '[1]', 'Warranty response format is invalid', false],
  ]
  it.each(failures)('answers %s without coverage', async (_name, text, error, registration) => {
    answer = () => text
    const store = useWarrantyStore()
    await store.checkWarranty('SN1')
    expect(store.data).toBeNull()
    expect(store.requiresRegistration).toBe(registration)
    expect(store.error).toBe(error)
    expect(store.loading).toBe(false)
  })

  it('skips a lookup without a serial and one already answered', async () => {
    const store = useWarrantyStore()
    await store.checkWarranty('n/a')
    expect(store.error).toBe('BIOS serial number is unavailable')
    expect(bridge.count('lookup_warranty')).toBe(0)
    await store.checkWarranty('SN1')
    await store.checkWarranty('SN1')
    expect(bridge.count('lookup_warranty')).toBe(1)
  })

  it('gives up after 30 seconds, automatic and manual alike', async () => {
    vi.useFakeTimers()
    answer = () => new Promise(() => {})
    const store = useWarrantyStore()
    const automatic = store.checkWarranty('SN1')
    await vi.advanceTimersByTimeAsync(30000)
    await automatic
    expect(store.error).toBe('Warranty request timed out after 30 seconds')
    expect(store.loading).toBe(false)
    const manual = store.refreshWarranty('SN1')
    await vi.advanceTimersByTimeAsync(30000)
    await manual
    expect(store.error).toBe(
      'Manual lookup failed: Warranty request timed out after 30 seconds. Please check your internet connection and try again.')
  })

  it('ignores a stale answer after a cancel and a second click while one runs', async () => {
    let release
    answer = () => new Promise((resolve) => { release = resolve })
    const store = useWarrantyStore()
    const first = store.checkWarranty('SN1')
    await store.refreshWarranty('SN1')
    expect(bridge.count('lookup_warranty')).toBe(1)
    store.cancelPendingLookup()
    expect(store.statusMessage).toBe('Warranty lookup canceled')
    release(success)
    await first
    expect(store.data).toBeNull()
    expect(store.loading).toBe(false)
  })

  it('cleans and masks', () => {
    expect(cleanWarrantyText('x{"a":{"b":1}}y')).toBe('{"a":{"b":1}}')
    expect(maskSerial('ABCDEFGH')).toBe('ABCDEFGH')
    expect(maskSerial('ABCDEFGHI')).toBe('ABCD...FGHI')
  })
})
