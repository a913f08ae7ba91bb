import { computed } from 'vue'
import { useSettingsStore } from '../stores/settings.js'
import { getTimestamp } from './timestamp.js'

export { getTimestamp }

export function readThemeColor(cssVariable, fallback) {
  const value = getComputedStyle(document.documentElement).getPropertyValue(cssVariable).trim()
  return value || fallback
}

// A colour from the theme's CSS custom property, read again whenever the theme changes.
export function themeColor(cssVariable, fallback) {
  const settings = useSettingsStore()
  return computed(() => {
    void settings.settings.theme
    return readThemeColor(cssVariable, fallback)
  })
}

export function createDataPointSeries(history, durationSeconds, seriesName, options = {}, now = Date.now()) {
  const from = now - durationSeconds * 1000
  const map = options.formatValue ?? ((v) => v)
  return {
    name: seriesName,
    data: history.filter((p) => p.timestamp >= from).map((p) => [p.timestamp, map(p.current)]),
  }
}

export function createChartOptions(color, unit, isPower = false) {
  const muted = readThemeColor('--muted-foreground', '#9ca3af')
  const grid = readThemeColor('--border', 'rgba(255, 255, 255, 0.05)')
  const options = {
    chart: {
      type: 'area', height: 280, animations: { enabled: false }, toolbar: { show: false },
      zoom: { enabled: false }, background: 'transparent',
    },
    stroke: { curve: 'smooth', width: 2 },
    fill: { type: 'gradient', gradient: { shadeIntensity: 1, opacityFrom: 0.4, opacityTo: 0.1, stops: [0, 100] } },
    colors: [color],
    xaxis: {
      type: 'datetime',
      labels: { datetimeUTC: false, format: 'HH:mm:ss', style: { colors: muted } },
      axisBorder: { show: false }, axisTicks: { show: false }, tooltip: { enabled: false },
    },
    yaxis: { labels: { formatter: (v) => `${Math.round(v)}${unit}`, style: { colors: muted } } },
    tooltip: { x: { format: 'HH:mm:ss' }, theme: 'dark' },
    grid: { borderColor: grid, strokeDashArray: 4 },
    dataLabels: { enabled: false },
  }
  if (isPower) {
    options.yaxis.min = (min) => min * 0.9
    options.tooltip.y = { formatter: (v) => `${Number(v).toFixed(2)} W` }
  }
  return options
}

export const formatMB = (bytes) => `${Math.round((bytes ?? 0) / 1024 / 1024)} MB`

export function formatTime(minutes) {
  if (minutes === null || minutes === undefined || Number.isNaN(minutes) || !(minutes > 0)) return 'N/A'
  const h = Math.floor(minutes / 60)
  const m = Math.floor(minutes % 60)
  return h > 0 ? `${h}h ${m}m` : `${m}m`
}

function stepped(value, units) {
  const v = value ?? 0
  if (v >= 1024 ** 3) return `${(v / 1024 ** 3).toFixed(2)} ${units[0]}`
  if (v >= 1024 ** 2) return `${(v / 1024 ** 2).toFixed(2)} ${units[1]}`
  if (v >= 1024) return `${(v / 1024).toFixed(2)} ${units[2]}`
  return `${Math.round(v)} ${units[3]}`
}

export const formatSpeed = (bytesPerSecond) => stepped(bytesPerSecond, ['GB/s', 'MB/s', 'KB/s', 'B/s'])
export const formatDataSize = (bytes) => stepped(bytes, ['GB', 'MB', 'KB', 'B'])

// The short speed form of the network charts' axes and tooltips.
export function formatShortSpeed(v) {
  if (v >= 1024 ** 2) return `${(v / 1024 ** 2).toFixed(1)} MB/s`
  if (v >= 1024) return `${(v / 1024).toFixed(1)} KB/s`
  return `${Math.round(v)} B/s`
}

export function useMonitoringHelpers() {
  return { themeColor, createDataPointSeries, createChartOptions, formatMB, formatTime, formatSpeed, formatDataSize, getTimestamp }
}
