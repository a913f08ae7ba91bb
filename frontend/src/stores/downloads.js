import { defineStore } from 'pinia'
import { invoke } from '../shell/core.js'
import { listen } from '../shell/event.js'
import { getErrorMessage } from '../services/privileged.js'

const ACTIVE = ['Downloading', 'Pending', 'Verifying']
const COMPLETED = ['Completed', 'Verified', 'VerificationFailed']
const PROGRESS_FIELDS = ['status', 'progress', 'downloaded_bytes', 'total_bytes', 'speed', 'error', 'actual_sha256']
const UNITS = ['B', 'KB', 'MB', 'GB']

export function makeDownloadId(now = Date.now(), random = Math.random) {
  return `download_${now}_${random().toString(36).slice(2, 11)}`
}

export function formatBytes(n) {
  if (!n) return '0 B'
  const index = Math.min(UNITS.length - 1, Math.max(0, Math.floor(Math.log(n) / Math.log(1024))))
  return `${parseFloat((n / 1024 ** index).toFixed(2))} ${UNITS[index]}`
}

export const formatSpeed = (n) => `${formatBytes(n)}/s`

// The back end's download manager as the pages see it: one record per download id, kept
// current by the download events, and the open and minimised state of the download panel.
export const useDownloadsStore = defineStore('downloads', {
  state: () => ({ downloads: {}, isPanelOpen: false, isPanelMinimized: false, listening: false }),

  getters: {
    downloadList: (s) => Object.values(s.downloads),
    activeDownloads() { return this.downloadList.filter((d) => ACTIVE.includes(d.status)) },
    completedDownloads() { return this.downloadList.filter((d) => COMPLETED.includes(d.status)) },
    pausedDownloads() { return this.downloadList.filter((d) => d.status === 'Paused') },
    failedDownloads() { return this.downloadList.filter((d) => d.status === 'Failed') },
    hasActiveDownloads() { return this.activeDownloads.length > 0 },
    totalProgress() {
      const active = this.activeDownloads
      const total = active.reduce((sum, d) => sum + (d.total_bytes || 0), 0)
      if (!active.length || total === 0) return 0
      return (active.reduce((sum, d) => sum + (d.downloaded_bytes || 0), 0) / total) * 100
    },
  },

  actions: {
    async initializeListener() {
      if (this.listening) return
      this.listening = true
      await listen('download-progress', ({ payload }) => {
        const record = payload && this.downloads[payload.id]
        if (!record) return
        for (const field of PROGRESS_FIELDS) record[field] = payload[field]
      })
      await listen('download-removed', ({ payload }) => { delete this.downloads[payload] })
      await listen('downloads-cleared', () => {
        for (const [id, d] of Object.entries(this.downloads)) if (COMPLETED.includes(d.status)) delete this.downloads[id]
      })
    },

    async startDownload(url, fileName, expectedSha256, driverName) {
      const id = makeDownloadId()
      this.downloads[id] = {
        id, url, file_name: fileName, save_path: '', status: 'Pending', progress: 0, downloaded_bytes: 0,
        total_bytes: 0, speed: 0, expected_sha256: expectedSha256 ?? null, actual_sha256: null, error: null,
        driver_name: driverName ?? null,
      }
      this.openPanel()
      try {
        const savePath = await invoke('start_download', {
          id, url, fileName, expectedSha256: expectedSha256 ?? null, driverName: driverName ?? null,
        })
        if (this.downloads[id]) this.downloads[id].save_path = savePath
        return id
      } catch (error) {
        if (this.downloads[id]) Object.assign(this.downloads[id], { status: 'Failed', error: getErrorMessage(error) })
        throw error
      }
    },

    pauseDownload(id) { return invoke('pause_download', { id }) },
    resumeDownload(id) { return invoke('resume_download', { id }) },
    async cancelDownload(id) {
      await invoke('cancel_download', { id })
      delete this.downloads[id]
    },
    clearCompleted() { return invoke('clear_completed_downloads') },
    verifyDownload(id, expectedSha256) { return invoke('verify_download', { id, expectedSha256 }) },
    async refreshDownloads() {
      const list = await invoke('get_downloads')
      this.downloads = Object.fromEntries((list ?? []).map((d) => [d.id, d]))
    },

    togglePanel() { this.isPanelOpen = !this.isPanelOpen },
    toggleMinimize() { this.isPanelMinimized = !this.isPanelMinimized },
    openPanel() {
      this.isPanelOpen = true
      this.isPanelMinimized = false
    },
    closePanel() { this.isPanelOpen = false },
    getDownload(id) { return this.downloads[id] },
    formatBytes,
    formatSpeed,
  },
})
