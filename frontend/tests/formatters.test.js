import { describe, expect, it } from 'vitest'
import * as f from '../src/services/formatters.js'
import { cn } from '../src/lib/utils.js'

describe('formatters', () => {
  it.each([
    ['formatByteSize', [1536], '1.5 KB'],
    ['formatByteSize', [0], '0 Bytes'],
    ['formatByteSize', [-1], 'N/A'],
    ['formatByteSize', [1024 ** 3 * 2], '2 GB'],
    ['formatByteSize', [1024 ** 6 * 3], '3072 PB'],
    ['formatByteSize', [1500, -1], '1 KB'],
    ['formatByteSize', [1023], '1023 Bytes'],
    ['formatMegabytes', [0], '0 MB'],
    ['formatMegabytes', [2048], '2 KB'],
    ['formatCapacity', [512110190592], '512 GB (477 GiB)'],
    ['formatCapacity', [2e12], '2.0 TB (1.8 TiB)'],
    ['formatCapacity', [2e12, 2], '2.00 TB (1.82 TiB)'],
    ['formatCapacity', [0], '0 GB'],
    ['formatCapacity', [-5], 'N/A'],
    ['formatGigabytes', [15.94], '15.9 GB'],
    ['formatGigabytes', [0], '0 GB'],
    ['formatMemorySpeed', [3200], '3200 MT/s'],
    ['formatMemorySpeed', [0], '0 MT/s'],
    ['formatTemperature', [55.6], '56°C'],
    ['formatTemperature', [undefined], 'N/A'],
    ['formatTemperature', [0], '0°C'],
    ['formatPower', [12.34], '12.3 W'],
    ['formatPower', [0], '0 W'],
    ['formatPower', [null], 'N/A'],
    ['formatPercent', [99.5, 1], '99.5%'],
    ['formatPercent', [0], '0%'],
    ['formatFrequency', [2500], '2.5 GHz'],
    ['formatFrequency', [3456.7], '3.46 GHz'],
    ['formatFrequency', [800.25], '800.3 MHz'],
    ['formatFrequency', [0.5], '500 KHz'],
    ['formatFrequency', [0], '0 MHz'],
    ['formatFrequency', [-3], 'N/A'],
    ['memoryTypeName', [26], 'DDR4'],
    ['memoryTypeName', [35], 'LPDDR5'],
    ['memoryTypeName', [99], 'Unknown'],
    ['formatDateTime', ['not a date'], 'N/A'],
    ['formatDateTime', [null, '-'], '-'],
  ])('%s(%j) = %s', (name, args, want) => {
    expect(f[name](...args)).toBe(want)
  })

  it('writes dates in US English with short month and two-digit time', () => {
    const text = f.formatDateTime(new Date(2026, 0, 5, 9, 7))
    expect(text).toMatch(/Jan 05, 2026/)
    expect(text).toMatch(/09:07/)
  })

  it('merges classes with the later conflicting utility winning', () => {
    expect(cn('px-2 py-1', false && 'hidden', 'px-4')).toBe('py-1 px-4')
  })
})
