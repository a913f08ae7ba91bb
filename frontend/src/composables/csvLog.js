import { cpuPower, cpuTemperature, current, gibToBytes, selectAt } from './sampling.js'

const GIB = 1024 ** 3
const fixed = (decimals) => (v) => (v === undefined ? '' : v.toFixed(decimals))
const fixedNonZero = (decimals) => (v) => (v === undefined || v === 0 ? '' : v.toFixed(decimals))

// [column name, reader over {stats, gpu, adapter, disk}, writer of the value]
const COLUMNS = [
  ['Timestamp', ({ now }) => now, (d) => d.toISOString().slice(11, 19)],
  ['CPU Temp (°C)', ({ stats }) => cpuTemperature(stats?.cpu), fixedNonZero(1)],
  ['CPU Power (W)', ({ stats }) => cpuPower(stats?.cpu), fixedNonZero(1)],
  ['CPU Load (%)', ({ stats }) => num(stats?.cpu?.average_load), fixed(1)],
  ['CPU Max Load (%)', ({ stats }) => current(stats?.cpu?.cpu_core_max_load), fixed(1)],
  ['CPU Frequency (MHz)', ({ stats }) => num(stats?.cpu?.average_frequency), fixed(0)],
  ['CPU Bus Speed (MHz)', ({ stats }) => current(stats?.cpu?.bus_speed), fixed(0)],
  ['CPU Voltage Core (V)', ({ stats }) => current(stats?.cpu?.voltage?.core), fixed(3)],
  ['CPU Voltage SoC (V)', ({ stats }) => current(stats?.cpu?.voltage?.soc), fixed(3)],
  ['CPU Cores Power (W)', ({ stats }) => current(stats?.cpu?.intel_power?.cores), fixed(1)],
  ['CPU Graphics Power (W)', ({ stats }) => current(stats?.cpu?.intel_power?.graphics), fixed(1)],
  ['CPU Memory Power (W)', ({ stats }) => current(stats?.cpu?.intel_power?.memory), fixed(1)],
  ['GPU Temp (°C)', ({ gpu }) => current(gpu?.temperature), fixed(1)],
  ['GPU Hotspot Temp (°C)', ({ gpu }) => current(gpu?.hotspot_temperature), fixed(1)],
  ['GPU Power (W)', ({ gpu }) => current(gpu?.power), fixed(1)],
  ['GPU Core Load (%)', ({ gpu }) => Math.max(0, current(gpu?.load?.core) ?? 0), fixed(2)],
  ['GPU Core Clock (MHz)', ({ gpu }) => current(gpu?.clock?.core), fixed(0)],
  ['GPU Memory Clock (MHz)', ({ gpu }) => current(gpu?.clock?.memory), fixed(0)],
  ['GPU Memory Used (MB)', ({ gpu }) => current(gpu?.memory?.used), fixed(0)],
  ['RAM Usage (%)', ({ stats }) => current(stats?.ram?.usage), fixed(1)],
  ['RAM Used (GB)', ({ stats }) => current(stats?.ram?.used), fixed(2)],
  ['RAM Available (GB)', ({ stats }) => current(stats?.ram?.available), fixed(2)],
  ['Network Download (B/s)', ({ adapter }) => current(adapter?.download_speed), fixed(0)],
  ['Network Upload (B/s)', ({ adapter }) => current(adapter?.upload_speed), fixed(0)],
  ['Network Total Download (GB)', ({ adapter }) => divide(gibToBytes(current(adapter?.downloaded)), GIB), fixedNonZero(3)],
  ['Network Total Upload (GB)', ({ adapter }) => divide(gibToBytes(current(adapter?.uploaded)), GIB), fixedNonZero(3)],
  ['Storage Temp (°C)', ({ disk }) => current(disk?.temperature), fixed(1)],
  ['Storage Read Activity (%)', ({ disk }) => current(disk?.read_activity), fixed(1)],
  ['Storage Write Activity (%)', ({ disk }) => current(disk?.write_activity), fixed(1)],
  ['Storage Total Activity (%)', ({ disk }) => current(disk?.total_activity), fixed(1)],
  ['Storage Read Rate (B/s)', ({ disk }) => current(disk?.throughput?.read_rate), fixed(0)],
  ['Storage Write Rate (B/s)', ({ disk }) => current(disk?.throughput?.write_rate), fixed(0)],
  ['Storage Used (%)', ({ disk }) => current(disk?.used_capacity), fixed(1)],
  ['Battery Level (%)', ({ stats }) => current(stats?.battery?.charge_level), fixed(1)],
  ['Battery Voltage (V)', ({ stats }) => current(stats?.battery?.voltages), fixed(2)],
  ['Battery Charge Rate (W)', ({ stats }) => current(stats?.battery?.charge_rate), fixed(2)],
  ['Battery Discharge Rate (W)', ({ stats }) => current(stats?.battery?.discharge_rate), fixed(2)],
]

function num(v) {
  if (typeof v === 'number') return v
  return current(v)
}
const divide = (v, by) => (v === undefined ? undefined : v / by)

export const CSV_COLUMNS = COLUMNS.map(([name]) => name)
export const CSV_HEADER = CSV_COLUMNS.join(',') + '\n'

export function buildCsvRow(stats, { gpuIndex = 0, networkIndex = 0, storageIndex = 0 } = {}, now = new Date()) {
  const ctx = {
    now,
    stats,
    gpu: selectAt(stats?.gpus, gpuIndex),
    adapter: selectAt(stats?.network_adapters, networkIndex),
    disk: selectAt(stats?.disks, storageIndex),
  }
  return COLUMNS.map(([, read, write]) => write(read(ctx))).join(',') + '\n'
}

// Writes log rows one at a time. While a write runs only the newest row waits; a newer
// row replaces it. A row is written only while logging is still on for the same path.
export function createCsvWriter({ writeTextFile, onError = (e) => console.error('Error writing log data:', e) }) {
  let path = null
  let writing = false
  let waiting = null

  async function drain() {
    while (waiting && waiting.path === path) {
      const job = waiting
      waiting = null
      writing = true
      try {
        await writeTextFile(job.path, job.row, { append: true })
      } catch (error) {
        onError(error)
      } finally {
        writing = false
      }
    }
    waiting = null
  }

  return {
    get path() { return path },
    get isLogging() { return path !== null },
    async start(target) {
      path = target
      waiting = null
      await writeTextFile(target, CSV_HEADER)
    },
    stop() {
      path = null
      waiting = null
    },
    push(row) {
      if (path === null) return Promise.resolve()
      waiting = { path, row }
      if (writing) return Promise.resolve()
      return drain()
    },
  }
}
