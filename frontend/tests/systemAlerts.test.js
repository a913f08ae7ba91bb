import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, reactive } from 'vue'
import {
  CHECK_EVERY_MS, createSystemAlerts, driverUpdateMessage, findDriverUpdates, findThresholdAlerts, initSystemAlerts, useSystemAlerts,
} from '../src/services/systemAlerts.js'
import { defaultAlerts } from '../src/stores/settings.js'
import * as notification from '../src/shell/notification.js'
import { installBridge } from './bridge.js'

const DAY = 86400000
const intel = { cpu: { Name: 'Intel(R) Core(TM) i7-12700H' }, system: { SystemSKUNumber: ' KX-15 A1 ' } }
const hot = (t) => ({ cpu: { package_temperature: [{ cpu_package: { current: t } }], total_load: 10 }, ram: { usage: { current: 20 } } })

// The monitor's surroundings: settings and system stores as plain reactive records, a
// notifier double, the catalogue, a clock and an interval the test fires itself.
function rig({ alerts = {}, stats = hot(40), wmi = intel, granted = true, devices = [], catalogue = { success: true, driver: [] } } = {}) {
  let clock = Date.parse('2026-12-26T10:00:00Z')
  const intervals = new Map()
  let nextId = 1
  const r = {
    sent: [],
    invoked: [],
    permission: granted,
    settings: reactive({
      settings: { autoSave: true, alerts: { ...defaultAlerts(), enabled: true, ...alerts } },
      updateAlertsSetting(value) { this.settings.alerts = value },
    }),
    system: reactive({ systemStats: stats, wmiInfo: wmi }),
    advance(ms) { clock += ms },
    tick: async () => { for (const fn of intervals.values()) fn(); await settle() },
    intervals,
  }
  r.notifier = {
    isPermissionGranted: async () => r.permission,
    requestPermission: vi.fn(async () => (r.permission ? 'granted' : 'denied')),
    sendNotification: vi.fn(async (n) => { r.sent.push(n) }),
  }
  r.deps = {
    settings: r.settings, system: r.system, notifier: r.notifier, now: () => clock,
    invoke: async (cmd, args) => { r.invoked.push({ cmd, args }); return devices },
    driverApi: { searchBySku: async (sku) => { r.invoked.push({ cmd: 'search_driver_by_sku', args: { sku } }); return catalogue } },
    setInterval: (fn, ms) => { expect(ms).toBe(CHECK_EVERY_MS); const id = nextId++; intervals.set(id, fn); return id },
    clearInterval: (id) => intervals.delete(id),
  }
  return r
}
const settle = async () => { for (let i = 0; i < 20; i++) await Promise.resolve() }

describe('system alerts', () => {
  let monitor
  beforeEach(() => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
  })
  afterEach(() => {
    monitor?.dispose()
    monitor = null
    vi.restoreAllMocks()
  })

  it('a CPU at 90 °C over 85 notifies once, again only after the 60 s cooldown', async () => {
    const r = rig({ stats: hot(90), alerts: { driverUpdateCheck: false } })
    monitor = createSystemAlerts(r.deps)
    await settle()
    expect(monitor.state.isMonitoring).toBe(true)
    expect(r.sent).toEqual([{ title: 'High CPU Temperature', body: 'CPU temperature is 90.0°C (threshold: 85°C)' }])
    r.advance(30000)
    await r.tick()
    r.advance(29999)
    await r.tick()
    expect(r.sent).toHaveLength(1)
    r.advance(1)
    await r.tick()
    expect(r.sent).toHaveLength(2)
    expect(monitor.state.alertHistory.map((h) => h.type)).toEqual(['cpu_temp', 'cpu_temp'])
    expect(monitor.state.alertHistory[0].message).toBe('CPU temperature is 90.0°C (threshold: 85°C)')
    expect(useSystemAlerts()).toBe(monitor)
  })

  it('sends and records nothing while the permission is withheld', async () => {
    const r = rig({ stats: hot(95), granted: false, alerts: { driverUpdateCheck: false } })
    monitor = createSystemAlerts(r.deps)
    await settle()
    await r.tick()
    expect(r.notifier.sendNotification).not.toHaveBeenCalled()
    expect(monitor.state.alertHistory).toEqual([])
    expect(monitor.state.lastAlerts).toEqual({})
    // Granted later: the first alert goes out at once, no cooldown was started by the refusals.
    r.permission = true
    await r.tick()
    expect(r.sent).toHaveLength(1)
  })

  it('follows the enabled setting: off stops the checks, on starts them with an immediate check', async () => {
    const r = rig({ stats: hot(90), alerts: { enabled: false, driverUpdateCheck: false } })
    monitor = createSystemAlerts(r.deps)
    await settle()
    expect(monitor.state.isMonitoring).toBe(false)
    expect(r.intervals.size).toBe(0)
    expect(await monitor.sendAlert('t', 'b', 'x')).toBe(false)
    r.settings.settings.alerts = { ...r.settings.settings.alerts, enabled: true }
    await nextTick()
    await settle()
    expect(monitor.state.isMonitoring).toBe(true)
    expect(r.intervals.size).toBe(1)
    expect(r.sent).toHaveLength(1)
    monitor.startMonitoring()
    expect(r.intervals.size).toBe(1)
    r.settings.settings.alerts = { ...r.settings.settings.alerts, enabled: false }
    await nextTick()
    expect(monitor.state.isMonitoring).toBe(false)
    expect(r.intervals.size).toBe(0)
  })

  it('keeps the 50 newest alerts, newest first; a failed notification is not recorded', async () => {
    const r = rig({ alerts: { enabled: true, driverUpdateCheck: false } })
    monitor = createSystemAlerts(r.deps)
    for (let i = 0; i < 55; i++) await monitor.sendAlert('t', `m${i}`, `type${i}`)
    expect(monitor.state.alertHistory).toHaveLength(50)
    expect(monitor.state.alertHistory[0].message).toBe('m54')
    expect(monitor.state.alertHistory.at(-1).message).toBe('m5')
    r.notifier.sendNotification.mockRejectedValueOnce('No notification server is running')
    expect(await monitor.sendAlert('t', 'lost', 'lost')).toBe(false)
    expect(monitor.state.lastAlerts.lost).toBeUndefined()
    expect(monitor.state.alertHistory[0].message).toBe('m54')
  })

  describe('thresholds', () => {
    const t = { ...defaultAlerts(), cpuTempThreshold: 85, gpuTempThreshold: 80, cpuUsageThreshold: 90, ramUsageThreshold: 90, diskUsageThreshold: 95 }
    const amd = { cpu: { Name: 'AMD Ryzen 7 7840HS' } }
    const cases = [
      { name: 'AMD reads Tctl/Tdie', stats: { cpu: { core_tctl_tdie: { current: 91.26 } } }, wmi: amd,
        want: [['cpu_temp', 'CPU temperature is 91.3°C (threshold: 85°C)']] },
      { name: 'an unknown vendor has no CPU temperature', stats: { cpu: { package_temperature: [{ cpu_package: { current: 99 } }] } }, wmi: { cpu: { Name: 'Qualcomm' } }, want: [] },
      { name: 'equal to the threshold is no alert', stats: hot(85), wmi: intel, want: [] },
      { name: 'GPUs by name, else by index', wmi: intel,
        stats: { gpus: [{ name: 'NVIDIA GeForce RTX 4060', temperature: { current: 81 } }, { temperature: { current: 90 } }, { temperature: { current: 70 } }] },
        want: [['gpu_temp_0', 'NVIDIA GeForce RTX 4060: 81.0°C (threshold: 80°C)'], ['gpu_temp_1', 'GPU 1: 90.0°C (threshold: 80°C)']] },
      { name: 'CPU load falls back to the average load', stats: { cpu: { average_load: 97.04 } }, wmi: amd,
        want: [['cpu_usage', 'CPU usage is 97.0% (threshold: 90%)']] },
      { name: 'memory', stats: { ram: { usage: { current: 93.55 } } }, wmi: intel, want: [['ram_usage', 'RAM usage is 93.5% (threshold: 90%)']] },
      { name: 'disks by model, name, else index', wmi: intel,
        stats: { disks: [{ wmi_model: 'KX NVMe 1TB', name: 'Disk A', used_capacity: { current: 96 } }, { name: 'Disk B', used_capacity: { current: 99 } }, { used_capacity: { current: 100 } }] },
        want: [['disk_usage_0', 'KX NVMe 1TB: 96.0% full (threshold: 95%)'], ['disk_usage_1', 'Disk B: 99.0% full (threshold: 95%)'], ['disk_usage_2', 'Disk 2: 100.0% full (threshold: 95%)']] },
      { name: 'missing values are no alerts', stats: { cpu: {}, gpus: [{}], disks: [{ name: 'x' }] }, wmi: intel, want: [] },
    ]
    for (const c of cases) {
      it(c.name, () => {
        expect(findThresholdAlerts(c.stats, c.wmi, t).map((a) => [a.type, a.body])).toEqual(c.want)
      })
    }

    it('titles name the measurement', () => {
      const all = findThresholdAlerts({ ...hot(99), cpu: { ...hot(99).cpu, total_load: 99 }, ram: { usage: { current: 99 } }, gpus: [{ temperature: { current: 99 } }], disks: [{ used_capacity: { current: 99 } }] }, intel, t)
      expect(all.map((a) => a.title)).toEqual(['High CPU Temperature', 'High GPU Temperature', 'High CPU Usage', 'High Memory Usage', 'High Disk Usage'])
    })
  })

  describe('driver updates', () => {
    const devices = [
      { Name: 'Intel(R) Iris(R) Xe Graphics', HardwareID: ['PCI\\VEN_8086&DEV_A7A0&SUBSYS_30DA17AA', 'PCI\\VEN_8086&DEV_A7A0'], DriverVersion: '31.0.101.4502' },
      { Name: 'Realtek Audio', HardwareID: ['HDAUDIO\\FUNC_01&VEN_10EC&DEV_0257'], DriverVersion: '6.0.9500.1' },
      { Name: null, HardwareID: ['PCI\\VEN_10EC&DEV_8168'], DriverVersion: '10.1' },
      { Name: 'No driver', HardwareID: ['PCI\\VEN_1234&DEV_5678'], DriverVersion: null },
    ]
    const file = (version, ...ids) => ({ driverFile: { downloadUrl: `https://dl.example/${ids[0]}/${version}`, version, hardwareIds: ids.map((hwIdString) => ({ hwIdString })) } })
    const catalogue = { success: true, driver: [
      file('31.0.101.5186', 'PCI\\VEN_8086&DEV_A7A0'),
      file('6.0.9500.1', 'HDAUDIO\\FUNC_01&VEN_10EC&DEV_0257'),
      file('10.2', 'PCI\\VEN_10EC&DEV_8168'),
      file('9.9', 'PCI\\VEN_1234&DEV_5678'),
    ] }

    it('compares versions part by part and names each device', () => {
      const updates = findDriverUpdates(devices, catalogue.driver.map((d) => ({ version: d.driverFile.version, hardwareIds: d.driverFile.hardwareIds.map((h) => h.hwIdString) })))
      expect(updates).toEqual([
        { name: 'Intel(R) Iris(R) Xe Graphics', installed: '31.0.101.4502', available: '31.0.101.5186' },
        { name: 'Unknown Device', installed: '10.1', available: '10.2' },
      ])
      expect(driverUpdateMessage(updates.slice(0, 1))).toBe('Intel(R) Iris(R) Xe Graphics: 31.0.101.4502 → 31.0.101.5186')
      expect(driverUpdateMessage(updates)).toBe('2 driver updates available')
    })

    it('a weekly check done 6 days ago waits; "Check Now" runs it and notifies past the cooldown', async () => {
      const r = rig({ devices, catalogue, alerts: { driverUpdateFrequency: 'weekly' } })
      r.settings.settings.alerts.lastDriverCheck = Date.parse('2026-12-26T10:00:00Z') - 6 * DAY
      monitor = createSystemAlerts(r.deps)
      await settle()
      expect(r.invoked).toEqual([])
      await monitor.checkDriverUpdatesNow()
      expect(r.invoked).toEqual([
        { cmd: 'get_hardware_ids', args: { filterMicrosoft: true } },
        { cmd: 'search_driver_by_sku', args: { sku: 'KX-15 A1' } },
      ])
      expect(r.sent).toEqual([{ title: 'Driver Updates Available', body: '2 driver updates available' }])
      expect(r.settings.settings.alerts.lastDriverCheck).toBe(Date.parse('2026-12-26T10:00:00Z'))
      await monitor.checkDriverUpdatesNow()
      expect(r.sent).toHaveLength(2)
      expect(monitor.state.driverCheckInProgress).toBe(false)
    })

    const quiet = [
      { name: 'driver checks turned off', alerts: { driverUpdateCheck: false }, asked: false },
      { name: 'no SKU', wmi: { cpu: intel.cpu, system: { SystemSKUNumber: '  ' } }, asked: false },
      { name: 'an unsuccessful search', catalogue: { success: false, driver: catalogue.driver }, asked: true },
      { name: 'a search without drivers', catalogue: { success: true, driver: [] }, asked: true },
    ]
    for (const c of quiet) {
      it(`records no check and sends nothing on ${c.name}`, async () => {
        const r = rig({ devices, catalogue: c.catalogue ?? catalogue, wmi: c.wmi ?? intel, alerts: c.alerts ?? {} })
        monitor = createSystemAlerts(r.deps)
        await settle()
        expect(r.invoked.length > 0).toBe(c.asked)
        expect(r.sent).toEqual([])
        expect(r.settings.settings.alerts.lastDriverCheck).toBe(0)
      })
    }

    it('a failing check ends cleanly and a monthly one is due after 30 days', async () => {
      const r = rig({ devices, catalogue })
      r.deps.invoke = async () => { throw 'WMI query failed' }
      monitor = createSystemAlerts(r.deps)
      await settle()
      expect(monitor.state.driverCheckInProgress).toBe(false)
      expect(r.sent).toEqual([])
      r.deps.invoke = async () => devices.slice(0, 1)
      await monitor.checkDriverUpdates()
      expect(r.sent).toEqual([{ title: 'Driver Updates Available', body: 'Intel(R) Iris(R) Xe Graphics: 31.0.101.4502 → 31.0.101.5186' }])
      r.advance(30 * DAY - 1)
      await monitor.checkDriverUpdates()
      expect(r.sent).toHaveLength(1)
      r.advance(1)
      await monitor.checkDriverUpdates()
      expect(r.sent).toHaveLength(2)
    })
  })

  describe('start-up step', () => {
    it('asks for the permission only when alerts are on and it is not granted, and makes one monitor', async () => {
      const off = rig({ alerts: { enabled: false }, granted: false })
      monitor = await initSystemAlerts(off.deps)
      expect(off.notifier.requestPermission).not.toHaveBeenCalled()
      expect(await initSystemAlerts(off.deps, monitor)).toBe(monitor)
      monitor.dispose()

      const on = rig({ alerts: { driverUpdateCheck: false }, granted: false })
      monitor = await initSystemAlerts(on.deps)
      expect(on.notifier.requestPermission).toHaveBeenCalledTimes(1)
      const granted = rig({ alerts: { driverUpdateCheck: false } })
      await initSystemAlerts(granted.deps, monitor)
      expect(granted.notifier.requestPermission).not.toHaveBeenCalled()
    })
  })
})

describe('notification plugin wrapper', () => {
  it('speaks the plugin commands', async () => {
    const bridge = installBridge({
      'plugin:notification|is_permission_granted': () => true,
      'plugin:notification|request_permission': () => 'granted',
      'plugin:notification|notify': () => null,
    })
    expect(await notification.isPermissionGranted()).toBe(true)
    expect(await notification.requestPermission()).toBe('granted')
    await notification.sendNotification({ title: 'High CPU Usage', body: 'CPU usage is 99.0% (threshold: 95%)' })
    await notification.sendNotification('Driver Updates Available')
    expect(bridge.calls.slice(2)).toEqual([
      { cmd: 'plugin:notification|notify', args: { options: { title: 'High CPU Usage', body: 'CPU usage is 99.0% (threshold: 95%)' } } },
      { cmd: 'plugin:notification|notify', args: { options: { title: 'Driver Updates Available' } } },
    ])
  })
})
