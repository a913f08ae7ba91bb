import { describe, expect, it } from 'vitest'
import {
  batteryBadgeTone, dayCountLabel, diskEntries, nextDiskSelection, warrantyCard,
} from '../src/pages/dashboard/dashboardModel.js'

const idle = { data: null, error: null, loading: false, requiresRegistration: false, lastCheckedAt: null, lastSuccessAt: null, statusMessage: null }
const wmi = (serial) => ({ bios: { SerialNumber: serial } })
const now = new Date(2026, 11, 26, 15, 30)

describe('dashboard model', () => {
  it('switches to a newly attached USB drive and falls back when the selection goes', () => {
    const before = diskEntries([{ wmi_model: 'NVMe 1TB', bus_type: 'NVMe' }, { name: 'SATA', bus_type: 'SATA' }])
    const after = diskEntries([{ wmi_model: 'NVMe 1TB', bus_type: 'NVMe' }, { name: 'SATA', bus_type: 'SATA' },
      { wmi_model: 'Stick', bus_type: '7' }])
    expect(after[2].removable).toBe(true)
    expect(nextDiskSelection(before, after, '0')).toBe('2')
    expect(nextDiskSelection(after, before, '2')).toBe('0')
    expect(nextDiskSelection(before, before, '1')).toBe('1')
    expect(nextDiskSelection(before, [], '1')).toBe('')
    expect(diskEntries([{ media_type: 'External hard disk media' }])[0]).toEqual({ key: '0', name: 'Disk 1', removable: true })
  })

  const expiries = [
    ['expiring today', '2026-12-26', 'warning', '0 days remaining'],
    ['expired yesterday', '2026/12/25', 'critical', 'Expired Dec 25, 2026'],
    ['ending in a month and a day', '20270127', 'ok', '32 days remaining'],
  ]
  it.each(expiries)('gives the tone of a warranty %s', (_name, expiry, tone, detail) => {
    const card = warrantyCard(wmi('SN1'), { ...idle, data: { warrantyStatus: 'Active', warrantyActivation: '2025-12-26', warrantyExpired: expiry } }, now)
    expect(card.warrantyStatusMeta).toEqual({ tone, label: 'Active', detail })
  })

  it('waits for a usable serial', () => {
    const card = warrantyCard(wmi(' n/a '), idle, now)
    expect(card.canRefreshWarranty).toBe(false)
    expect(card.warrantySyncNote).toBe('Waiting for BIOS serial number before manual warranty lookup can run.')
  })

  it('asks for registration', () => {
    const card = warrantyCard(wmi('SN1'), { ...idle, requiresRegistration: true, error: 'x' }, now)
    expect(card.warrantyStatusMeta.label).toBe('Registration required')
    expect(card.showWarrantyRegistrationButton).toBe(true)
  })

  it('tones the battery badge', () => {
    expect([15, 16, 30, 31].map((p) => batteryBadgeTone(p, true))).toEqual(['critical', 'warning', 'warning', undefined])
    expect(batteryBadgeTone(5, false)).toBeUndefined()
    expect([null, -1, 1, 2].map(dayCountLabel)).toEqual(['Time unavailable', '1 day ago', '1 day', '2 days'])
  })
})
