import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { HISTORY_LIMIT, useMonitoringStore } from '../src/stores/monitoring.js'
import { takeSample } from '../src/composables/sampling.js'
import { buildCsvRow, createCsvWriter, CSV_COLUMNS, CSV_HEADER } from '../src/composables/csvLog.js'
import { getTimestamp } from '../src/composables/timestamp.js'
import {
  createChartOptions, createDataPointSeries, formatDataSize, formatMB, formatShortSpeed, formatSpeed, formatTime,
} from '../src/composables/useMonitoringHelpers.js'
import { batteryDisplay, coreLabel, coreRecords, cpuPackagePower, cpuPackageTemperature, historyStrip, storageHealthText, storageTemperatureText } from '../src/pages/monitoring/derive.js'
import { exportElementAsPng } from '../src/utils/exportUtils.js'

const m = (current) => ({ minimum: current, maximum: current, current })

const intelStats = () => ({
  cpu: {
    name: 'Intel(R) Core(TM) i7-13700H', average_load: 12.345, average_frequency: 2400.6,
    package_temperature: [{ cpu_package: m(61.26) }], core_tctl_tdie: m(99), package_power_intel: m(15.55), package_power_amd: m(99),
    cpu_core_max_load: m(55.55), bus_speed: m(100.2), voltage: { core: m(1.0456), soc: m(0.9) },
    intel_power: { cores: m(8.04), graphics: m(0.5), memory: m(1.26) },
  },
  gpus: [
    { name: 'iGPU', temperature: m(0), power: m(3.333), load: { core: m(-4) }, clock: { core: m(300), memory: m(0) }, memory: { used: m(512.4) }, hotspot_temperature: null },
    { name: 'dGPU', temperature: m(70.04), power: m(0), load: { core: m(33.333) } },
  ],
  ram: { usage: m(41.26), used: m(6.6666), available: m(9.3) },
  network_adapters: [{ name: 'eth0', download_speed: m(0), upload_speed: m(2048.7), downloaded: m(0), uploaded: m(1.5) }],
  disks: [{ name: 'nvme0', temperature: m(38.26), total_activity: m(0), read_activity: m(1), write_activity: m(2), throughput: { read_rate: m(10), write_rate: m(20) }, used_capacity: m(55.55) }],
  battery: { name: 'BAT0', charge_level: m(80), voltages: m(12.345), charge_rate: m(0), discharge_rate: m(9.876) },
})

describe('monitoring store', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    vi.spyOn(console, 'debug').mockImplementation(() => {})
  })
  afterEach(() => vi.restoreAllMocks())

  it('keeps running extremes, 600 points at most, and one collection per 400 ms', () => {
    const store = useMonitoringStore()
    let t = 1_000_000
    expect(store.collectAllData({ cpuTemp: 50, gpuTemp: undefined }, t)).toBe(true)
    expect(store.collectAllData({ cpuTemp: 99 }, t + 399)).toBe(false)
    expect(store.collectAllData({ cpuTemp: 40 }, t + 400)).toBe(true)
    expect(store.collectAllData({ cpuTemp: 60 }, t + 800)).toBe(true)
    expect(store.temperatureCpuHistory).toEqual([
      { timestamp: t, current: 50, max: 50, min: 50 },
      { timestamp: t + 400, current: 40, max: 50, min: 40 },
      { timestamp: t + 800, current: 60, max: 60, min: 40 },
    ])
    expect(store.temperatureGpuHistory).toEqual([])
    for (let i = 0; i < 700; i++) store.collectAllData({ networkDownload: i }, (t += 500) + 1000)
    expect(store.networkDownloadHistory).toHaveLength(HISTORY_LIMIT)
    expect(store.networkDownloadHistory[0].current).toBe(100)
    store.clearAllHistory()
    expect(store.networkDownloadHistory).toEqual([])
  })

  it('samples by the vendor rule with one decimal, 0 giving no sample except for the network', () => {
    const s = intelStats()
    expect(takeSample(s)).toEqual({
      cpuTemp: 61.3, cpuPower: 15.6, gpuTemp: undefined, gpuPower: 3.3, networkDownload: 0, networkUpload: 2048.7,
      storageTemp: 38.3, storageActivity: undefined,
    })
    s.cpu.name = 'AMD Ryzen 7'
    expect(takeSample(s)).toMatchObject({ cpuTemp: 99, cpuPower: 99 })
    expect(takeSample(s, { gpuIndex: 1 })).toMatchObject({ gpuTemp: 70, gpuPower: undefined })
    // A disk index that no longer exists falls back to the first disk.
    expect(takeSample(s, { storageIndex: 7 })).toMatchObject({ storageTemp: 38.3 })
    expect(takeSample(null)).toEqual(Object.fromEntries(Object.keys(takeSample(s)).map((k) => [k, undefined])))
  })

  it('writes a 37-column log with the decimals and empty fields of each column', () => {
    expect(CSV_COLUMNS).toHaveLength(37)
    expect(CSV_HEADER.startsWith('Timestamp,CPU Temp (°C),CPU Power (W),CPU Load (%),')).toBe(true)
    expect(CSV_HEADER.endsWith(',Battery Discharge Rate (W)\n')).toBe(true)
    const now = new Date(Date.UTC(2026, 11, 21, 23, 59, 7))
    const row = buildCsvRow(intelStats(), {}, now)
    const cells = row.slice(0, -1).split(',')
    expect(row.endsWith('\n')).toBe(true)
    expect(cells).toHaveLength(37)
    expect(Object.fromEntries(CSV_COLUMNS.map((c, i) => [c, cells[i]]))).toEqual({
      'Timestamp': '23:59:07', 'CPU Temp (°C)': '61.3', 'CPU Power (W)': '15.6', 'CPU Load (%)': '12.3', 'CPU Max Load (%)': '55.5',
      'CPU Frequency (MHz)': '2401', 'CPU Bus Speed (MHz)': '100', 'CPU Voltage Core (V)': '1.046', 'CPU Voltage SoC (V)': '0.900',
      'CPU Cores Power (W)': '8.0', 'CPU Graphics Power (W)': '0.5', 'CPU Memory Power (W)': '1.3',
      'GPU Temp (°C)': '0.0', 'GPU Hotspot Temp (°C)': '', 'GPU Power (W)': '3.3', 'GPU Core Load (%)': '0.00',
      'GPU Core Clock (MHz)': '300', 'GPU Memory Clock (MHz)': '0', 'GPU Memory Used (MB)': '512',
      'RAM Usage (%)': '41.3', 'RAM Used (GB)': '6.67', 'RAM Available (GB)': '9.30',
      'Network Download (B/s)': '0', 'Network Upload (B/s)': '2049', 'Network Total Download (GB)': '', 'Network Total Upload (GB)': '1.500',
      'Storage Temp (°C)': '38.3', 'Storage Read Activity (%)': '1.0', 'Storage Write Activity (%)': '2.0', 'Storage Total Activity (%)': '0.0',
      'Storage Read Rate (B/s)': '10', 'Storage Write Rate (B/s)': '20', 'Storage Used (%)': '55.5',
      'Battery Level (%)': '80.0', 'Battery Voltage (V)': '12.35', 'Battery Charge Rate (W)': '0.00', 'Battery Discharge Rate (W)': '9.88',
    })
    const zero = intelStats()
    zero.cpu.package_temperature[0].cpu_package = m(0)
    expect(buildCsvRow(zero, {}, now).split(',')[1]).toBe('')
    expect(buildCsvRow({}, {}, now)).toBe(`23:59:07${',' .repeat(15)}0.00${','.repeat(21)}\n`)
  })

  it('writes log rows one at a time, the newest waiting row replacing older ones', async () => {
    const writes = []
    let release = null
    const writeTextFile = vi.fn((path, text, opts) => {
      writes.push([path, text, Boolean(opts?.append)])
      if (opts?.append && !release) return new Promise((r) => { release = r })
      return Promise.resolve()
    })
    const writer = createCsvWriter({ writeTextFile })
    await writer.start('C:\\log.csv')
    const first = writer.push('r1\n')
    writer.push('r2\n')
    writer.push('r3\n')
    release()
    await first
    expect(writes).toEqual([['C:\\log.csv', CSV_HEADER, false], ['C:\\log.csv', 'r1\n', true], ['C:\\log.csv', 'r3\n', true]])
    writer.stop()
    await writer.push('r4\n')
    expect(writes).toHaveLength(3)
  })

  it('drops the waiting row when logging stops or moves to another file during a write', async () => {
    let release
    const writes = []
    const writer = createCsvWriter({ writeTextFile: (p, t, o) => { writes.push([p, t]); return o?.append && !release ? new Promise((r) => { release = r }) : Promise.resolve() } })
    await writer.start('a.csv')
    const first = writer.push('a1\n')
    writer.push('a2\n')
    await writer.start('b.csv')
    release()
    await first
    expect(writes).toEqual([['a.csv', CSV_HEADER], ['a.csv', 'a1\n'], ['b.csv', CSV_HEADER]])
  })

  it('keeps logging after a failed write', async () => {
    const errors = []
    let fail = true
    const writer = createCsvWriter({ writeTextFile: async (p, t, o) => { if (o?.append && fail) { fail = false; throw new Error('locked') } }, onError: (e) => errors.push(e.message) })
    await writer.start('x.csv')
    await writer.push('1\n')
    await writer.push('2\n')
    expect(errors).toEqual(['locked'])
    expect(writer.isLogging).toBe(true)
  })

  it('names export files from one clock', () => {
    // Just after local midnight the date and the time belong to the same day.
    expect(getTimestamp(new Date(2026, 0, 1, 0, 0, 5))).toBe('2026-01-01_00-00-05')
    expect(getTimestamp(new Date(2026, 11, 31, 23, 59, 59))).toBe('2026-12-31_23-59-59')
  })
})

describe('chart utilities', () => {
  it('charts only the points inside the window', () => {
    const now = 1_000_000
    const history = [600, 300, 30, 0].map((ago, i) => ({ timestamp: now - ago * 1000, current: i + 0.123 }))
    expect(createDataPointSeries(history, 300, 'S', {}, now)).toEqual({ name: 'S', data: [[now - 300000, 1.123], [now - 30000, 2.123], [now, 3.123]] })
    expect(createDataPointSeries(history, 30, 'S', { formatValue: (v) => Math.round(v) }, now).data).toEqual([[now - 30000, 2], [now, 3]])
  })

  it('builds area chart options and the power axis', () => {
    const plain = createChartOptions('#f00', '°C')
    expect(plain.chart).toMatchObject({ type: 'area', height: 280, animations: { enabled: false }, toolbar: { show: false } })
    expect(plain.yaxis.labels.formatter(41.6)).toBe('42°C')
    expect(plain.xaxis.labels.format).toBe('HH:mm:ss')
    expect(plain.grid.borderColor).toBe('rgba(255, 255, 255, 0.05)')
    expect(plain.yaxis.min).toBeUndefined()
    const power = createChartOptions('#f00', 'W', true)
    expect(power.yaxis.min(20)).toBe(18)
    expect(power.tooltip.y.formatter(3.14159)).toBe('3.14 W')
  })

  it.each([
    [formatMB, 5 * 1024 * 1024 + 1, '5 MB'], [formatTime, 65, '1h 5m'], [formatTime, 45.9, '45m'], [formatTime, 0, 'N/A'],
    [formatTime, undefined, 'N/A'], [formatSpeed, 1023, '1023 B/s'], [formatSpeed, 1536, '1.50 KB/s'],
    [formatSpeed, 1024 ** 2 * 3, '3.00 MB/s'], [formatSpeed, 1024 ** 3, '1.00 GB/s'], [formatDataSize, 2048, '2.00 KB'],
    [formatDataSize, 0, '0 B'], [formatShortSpeed, 1024 ** 2 * 1.25, '1.3 MB/s'], [formatShortSpeed, 512, '512 B/s'],
  ])('%o(%j) = %s', (fn, v, want) => expect(fn(v)).toBe(want))
})

describe('device views', () => {
  it('takes the package temperature by vendor, 0 counting as present', () => {
    expect(cpuPackageTemperature({ name: 'Intel', core_max_temp: m(80), core_average_temp: m(60) })).toBe(80)
    expect(cpuPackageTemperature({ name: 'Intel', package_temperature: [{ cpu_package: m(0) }], core_max_temp: m(80) })).toBe(0)
    expect(cpuPackageTemperature({ name: 'AMD', amd_ccd_temps: { ccds_average: m(55) } })).toBe(55)
    expect(cpuPackageTemperature({ name: 'Apple M9', core_tctl_tdie: m(70), core_max_temp: m(90) })).toBe(70)
    expect(cpuPackageTemperature({ name: 'Apple M9', core_max_temp: m(90) })).toBe(90)
    expect(cpuPackagePower({ name: 'Apple M9', package_power_amd: m(12) })).toBe(12)
  })

  it('averages per-core values over the threads that report them', () => {
    const cores = coreRecords({
      voltage: { per_core: [m(1.1)] },
      cores: [
        { core_type: 'Performance', threads: [{ temperature: [m(10), m(50)], load: [m(20)] }, { temperature: [m(70)], load: [] }] },
        { threads: [{}] },
      ],
    })
    expect(cores[0]).toEqual({ index: 0, threads: 2, temperature: 60, frequency: undefined, load: 20, voltage: 1.1, coreType: 'Performance' })
    expect(cores[1]).toMatchObject({ threads: 1, temperature: undefined, voltage: undefined, coreType: 'Standard' })
    expect(cores.map(coreLabel)).toEqual(['P-Core 0', 'Core 1'])
  })

  it('estimates battery time only with energy and a rate', () => {
    expect(batteryDisplay({ designed_capacity: m(0), fully_charged_capacity: m(40000), discharge_rate: m(0), charge_rate: m(0) }))
      .toMatchObject({ degradation: 0, minutes: undefined })
    const discharging = batteryDisplay({ designed_capacity: m(50000), fully_charged_capacity: m(45000), remaining_capacity: m(20000), discharge_rate: m(10), charge_rate: m(0) })
    expect(discharging).toMatchObject({ degradation: 10, discharging: true, rate: 10, minutes: 120 })
    const charging = batteryDisplay({ fully_charged_capacity: m(45000), remaining_capacity: m(30000), charge_rate: m(30), discharge_rate: m(0) })
    expect(charging).toMatchObject({ discharging: false, minutes: 30 })
    expect(formatTime(charging.minutes)).toBe('30m')
  })

  it('reads unreported storage values as not supported', () => {
    expect(storageTemperatureText(m(0))).toEqual({ text: '0°C', tip: 'May not be supported by hardware' })
    expect(storageTemperatureText(undefined)).toEqual({ text: '0°C', tip: 'May not be supported by hardware' })
    expect(storageTemperatureText(m(41.26))).toEqual({ text: '41.3°C', tip: null })
    expect(storageHealthText(undefined).text).toBe('N/A%')
    expect(storageHealthText(m(0))).toEqual({ text: '0%', tip: 'May not be supported by hardware' })
  })

  it('takes min and max over the whole history, not the chart window', () => {
    expect(historyStrip([])).toEqual({ min: 0, current: 0, max: 0 })
    expect(historyStrip([{ current: 5 }, { current: 90 }, { current: 1 }, { current: 7 }])).toEqual({ min: 1, current: 7, max: 90 })
  })
})

describe('PNG export', () => {
  afterEach(() => { document.body.innerHTML = '' })

  it('alerts for a missing element and answers false', async () => {
    const alert = vi.fn()
    expect(await exportElementAsPng('nope', {}, { alert })).toBe(false)
    expect(alert).toHaveBeenCalledWith("Element with ID 'nope' not found.")
  })

  it('answers false when the save dialog is cancelled, without rendering', async () => {
    document.body.innerHTML = '<div id="chart">x</div>'
    const render = vi.fn()
    expect(await exportElementAsPng('chart', {}, { save: async () => null, render })).toBe(false)
    expect(render).not.toHaveBeenCalled()
  })

  it('writes the rendered PNG bytes to the chosen path with the default name offered', async () => {
    document.body.innerHTML = '<div id="chart">x</div>'
    const save = vi.fn(async () => 'C:\\Users\\t\\chart.png')
    const canvas = { toDataURL: () => 'data:image/png;base64,iVBORw==' }
    const writeFile = vi.fn(async () => {})
    vi.spyOn(console, 'log').mockImplementation(() => {})
    expect(await exportElementAsPng('chart', { filename: 'cpu_power_x.png' }, { save, render: async () => canvas, writeFile })).toBe(true)
    expect(save).toHaveBeenCalledWith({ filters: [{ name: 'PNG Image', extensions: ['png'] }], defaultPath: 'cpu_power_x.png' })
    expect(writeFile).toHaveBeenCalledWith('C:\\Users\\t\\chart.png', new Uint8Array([0x89, 0x50, 0x4e, 0x47]))
  })

  it('alerts with the failure text when writing fails', async () => {
    document.body.innerHTML = '<div id="chart">x</div>'
    const alert = vi.fn()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const canvas = { toDataURL: () => 'data:image/png;base64,AQ==' }
    const ok = await exportElementAsPng('chart', {}, { alert, save: async () => 'C:\\x.png', render: async () => canvas, writeFile: async () => { throw new Error('access denied') } })
    expect(ok).toBe(false)
    expect(alert).toHaveBeenCalledWith('Failed to export chart: access denied')
  })
})
