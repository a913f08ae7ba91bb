import { defineStore } from 'pinia'

export const HISTORY_LIMIT = 600
export const MIN_COLLECTION_GAP_MS = 400

export const HISTORY_FIELDS = {
  cpuTemp: 'temperatureCpuHistory',
  cpuPower: 'powerCpuHistory',
  gpuTemp: 'temperatureGpuHistory',
  gpuPower: 'powerGpuHistory',
  networkDownload: 'networkDownloadHistory',
  networkUpload: 'networkUploadHistory',
  storageTemp: 'temperatureStorageHistory',
  storageActivity: 'activityStorageHistory',
}

// Appends a point carrying the running extremes of its history; the oldest point goes once
// the history holds its limit.
export function pushPoint(history, value, timestamp) {
  const last = history[history.length - 1]
  history.push({
    timestamp,
    current: value,
    max: last ? Math.max(last.max, value) : value,
    min: last ? Math.min(last.min, value) : value,
  })
  if (history.length > HISTORY_LIMIT) history.splice(0, history.length - HISTORY_LIMIT)
}

const emptyHistories = () => Object.fromEntries(Object.values(HISTORY_FIELDS).map((f) => [f, []]))

// The monitoring page's sampled history; it outlives the page so the charts keep their
// points while the user is elsewhere.
export const useMonitoringStore = defineStore('monitoring', {
  state: () => ({
    ...emptyHistories(),
    isMonitoring: false,
    selectedInterval: '1000',
    selectedGpuIndex: 0,
    selectedNetworkIndex: 0,
    selectedStorageIndex: 0,
    chartDuration: 60,
    lastCollectionAt: 0,
  }),

  actions: {
    collectAllData(sample, now = Date.now()) {
      if (this.lastCollectionAt && now - this.lastCollectionAt < MIN_COLLECTION_GAP_MS) {
        console.debug('[Monitoring] Skipped duplicate collection')
        return false
      }
      this.lastCollectionAt = now
      for (const [key, field] of Object.entries(HISTORY_FIELDS)) {
        const value = sample[key]
        if (typeof value === 'number' && !Number.isNaN(value)) pushPoint(this[field], value, now)
      }
      return true
    },
    clearAllHistory() {
      Object.assign(this, emptyHistories())
    },
    setMonitoring(on) { this.isMonitoring = Boolean(on) },
    setSelectedInterval(value) { this.selectedInterval = String(value) },
    setChartDuration(seconds) { this.chartDuration = Number(seconds) },
  },
})
