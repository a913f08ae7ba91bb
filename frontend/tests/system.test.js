import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { toast } from 'vue-sonner'
import { useSystemStore } from '../src/stores/system.js'
import { useSettingsStore } from '../src/stores/settings.js'
import { installBridge } from './bridge.js'

vi.mock('vue-sonner', () => ({ toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() } }))

const STATS = { cpu: { name: 'Intel Core' }, gpus: [], ram: {}, disks: [], network_adapters: [], battery: { name: '' } }

describe('system store', () => {
  let answers
  let bridge
  beforeEach(() => {
    vi.useFakeTimers()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.spyOn(console, 'debug').mockImplementation(() => {})
    for (const fn of Object.values(toast)) fn.mockClear()
    setActivePinia(createPinia())
    answers = { stats: () => STATS, battery: () => ({ state: 'Charging' }) }
    bridge = installBridge({
      get_system_stats: () => answers.stats(),
      get_battery_info: () => answers.battery(),
      get_wmic_info: () => answers.wmi(),
      get_display_info: () => ({ monitors: [] }),
      get_storage_info: () => ({ disks: [] }),
      refresh_disk_metadata: () => null,
    })
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
    delete window.__MK_IPC__
  })

  it('polls at the base interval and fetches the battery on polls 0, 5, 10', async () => {
    const system = useSystemStore()
    system.startPolling()
    await vi.advanceTimersByTimeAsync(999)
    expect(bridge.count('get_system_stats')).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(bridge.count('get_system_stats')).toBe(1)
    expect(bridge.count('get_battery_info')).toBe(1)
    await vi.advanceTimersByTimeAsync(5000)
    expect(bridge.count('get_system_stats')).toBe(6)
    expect(bridge.count('get_battery_info')).toBe(2)
    expect(system.systemStats).toEqual(STATS)
    expect(system.hardwareMonitorStatus).toBe('ready')
    expect(toast.success).toHaveBeenCalledTimes(1)
    expect(toast.success).toHaveBeenCalledWith('Hardware monitoring is active.')
    system.stopPolling()
    await vi.advanceTimersByTimeAsync(5000)
    expect(bridge.count('get_system_stats')).toBe(6)
  })

  it('with "2000" and the window hidden ticks every 10 s', async () => {
    const settings = useSettingsStore()
    settings.settings.updateInterval = '2000'
    const system = useSystemStore()
    system.startPolling()
    system.setPollingThrottled(true)
    await vi.advanceTimersByTimeAsync(9999)
    expect(bridge.count('get_system_stats')).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(bridge.count('get_system_stats')).toBe(1)
    expect(console.log).toHaveBeenCalledWith('[system] Polling throttled → 10000ms (base: 2000ms, multiplier: 5×)')
    system.setPollingThrottled(false)
    expect(console.log).toHaveBeenCalledWith('[system] Polling restored → 2000ms (base: 2000ms, multiplier: 1×)')
    await vi.advanceTimersByTimeAsync(2000)
    expect(bridge.count('get_system_stats')).toBe(2)
    system.stopPolling()
  })

  it('opens the circuit after five failed polls, pauses 30 s and resumes by itself', async () => {
    answers.stats = () => { throw 'sensor read failed' }
    const system = useSystemStore()
    const settings = useSettingsStore()
    settings.settings.updateInterval = '100000' // polls are driven by hand below
    // Each statistics request retries three times (1 s, then 2 s apart).
    for (let i = 0; i < 5; i++) {
      const run = system.updateSystemStats()
      await vi.advanceTimersByTimeAsync(3000)
      await run
    }
    expect(bridge.count('get_system_stats')).toBe(15)
    expect(system.isOffline).toBe(true)
    expect(console.warn).toHaveBeenCalledWith('[system] Stats poll circuit opened after 5 failures. Pausing for 30s.')
    await system.updateSystemStats()
    expect(bridge.count('get_system_stats')).toBe(15)
    await vi.advanceTimersByTimeAsync(30000)
    expect(console.warn).toHaveBeenCalledWith('[system] Stats poll circuit reset. Resuming.')
    answers.stats = () => STATS
    await system.updateSystemStats()
    expect(bridge.count('get_system_stats')).toBe(16)
    expect(system.isOffline).toBe(false)
  })

  it('never opens the circuit or goes offline on helper-unavailable failures, and toasts once per state', async () => {
    answers.stats = () => { throw 'PRIVILEGED_HELPER_STARTING: waiting for the helper' }
    const system = useSystemStore()
    for (let i = 0; i < 8; i++) await system.updateSystemStats()
    expect(bridge.count('get_system_stats')).toBe(8)
    expect(system.isOffline).toBe(false)
    expect(system.hardwareMonitorStatus).toBe('starting')
    expect(system.hardwareMonitorError).toBe('PRIVILEGED_HELPER_STARTING: waiting for the helper')
    expect(toast.info).toHaveBeenCalledTimes(1)

    answers.stats = () => { throw 'PRIVILEGED_HELPER_DENIED: declined' }
    await system.updateSystemStats()
    await system.updateSystemStats()
    expect(system.hardwareMonitorStatus).toBe('denied')
    expect(toast.warning).toHaveBeenCalledTimes(1)
    expect(toast.warning).toHaveBeenCalledWith('Hardware monitoring is running in limited mode because administrator access was denied.')

    answers.stats = () => { throw 'PRIVILEGED_HELPER_NOT_RUNNING: gone' }
    await system.updateSystemStats()
    expect(system.hardwareMonitorStatus).toBe('starting')

    answers.stats = () => { throw 'PRIVILEGED_HELPER_UNAVAILABLE: no helper program' }
    await expect(system.updateSystemStats({ throwOnError: true })).rejects.toBe('PRIVILEGED_HELPER_UNAVAILABLE: no helper program')
    expect(toast.error).toHaveBeenCalledWith('PRIVILEGED_HELPER_UNAVAILABLE: no helper program')
  })

  it('skips a statistics request while another runs, without an error', async () => {
    let release
    answers.stats = () => new Promise((r) => { release = () => r(STATS) })
    const system = useSystemStore()
    const first = system.updateSystemStats({ throwOnError: true })
    await expect(system.updateSystemStats({ throwOnError: true })).resolves.toBeUndefined()
    expect(bridge.count('get_system_stats')).toBe(1)
    release()
    await first
  })

  it('goes offline after three failed inventory requests and back online on any success', async () => {
    answers.wmi = () => { throw new Error('WMI query failed') }
    const system = useSystemStore()
    for (let i = 0; i < 3; i++) {
      const run = system.updateWmiInfo()
      expect(system.loading).toBe(true)
      await vi.advanceTimersByTimeAsync(3000)
      await run
    }
    expect(system.isOffline).toBe(true)
    expect(system.error).toBe('WMI query failed')
    expect(system.loading).toBe(false)
    await system.updateStorageInfo()
    expect(system.isOffline).toBe(false)
  })

  it('keeps the last battery answer when a refresh fails, and does not retry it', async () => {
    const system = useSystemStore()
    await system.updateBatteryInfo()
    answers.battery = () => { throw 'No battery found' }
    await system.updateBatteryInfo()
    expect(system.batteryInfo).toEqual({ state: 'Charging' })
    expect(bridge.count('get_battery_info')).toBe(2)
  })

  it('retryAll clears the offline state and refreshes everything', async () => {
    answers.wmi = () => ({ system: {} })
    const system = useSystemStore()
    system.isOffline = true
    await system.retryAll()
    for (const cmd of ['refresh_disk_metadata', 'get_battery_info', 'get_wmic_info', 'get_display_info', 'get_system_stats', 'get_storage_info'])
      expect(bridge.count(cmd), cmd).toBe(1)
    expect(system.isOffline).toBe(false)
  })
})
