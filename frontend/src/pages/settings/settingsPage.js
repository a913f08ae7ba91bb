// What the Settings page does, apart from drawing it: made with its dependencies passed in
// (the settings store, the logger, the autostart plugin, the command bridge, toasts, the
// router, the clock and the page's own update dialog), so tests run it with doubles. The alert
// monitor and the notification permission belong to other parts of the main page; they are
// optional collaborators, and the page offers their controls only when they are given.
import { getErrorMessage } from '../../services/privileged.js'
import { SETTING } from '../../stores/settingKeys.js'

export const RESULT_SHOWN_MS = 3000
export const TOUR_RELOAD_DELAY_MS = 100

export const REFRESH_RATES = [
  { value: '500', label: '0.5 seconds (high CPU)' },
  { value: '1000', label: '1 second' },
  { value: '2000', label: '2 seconds' },
  { value: '5000', label: '5 seconds' },
]
export const OSD_POSITIONS = [
  { value: 'top-left', label: 'Top Left' },
  { value: 'top-right', label: 'Top Right' },
  { value: 'bottom-left', label: 'Bottom Left' },
  { value: 'bottom-right', label: 'Bottom Right' },
]
// The OSD theme choice that stores an empty `osdTheme`: the OSD follows the application.
export const FOLLOW_APP_THEME = 'follow'
export const DRIVER_CHECK_FREQUENCIES = [
  { value: 'daily', label: 'Daily' },
  { value: 'weekly', label: 'Weekly' },
  { value: 'monthly', label: 'Monthly' },
]
// Sliders: [min, max, step, unit] by setting.
export const OSD_SLIDERS = [
  { key: SETTING.OSD_SIZE, title: 'OSD Size', description: 'Adjust the size of OSD notifications', min: 50, max: 150, step: 10, unit: '%', setter: 'updateOsdSizeSetting' },
  { key: SETTING.OSD_OPACITY, title: 'OSD Opacity', description: 'Adjust the transparency of OSD notifications', min: 20, max: 100, step: 5, unit: '%', setter: 'updateOsdOpacitySetting' },
  { key: SETTING.OSD_BG_OPACITY, title: 'Background Opacity', description: 'Adjust the transparency of OSD background', min: 0, max: 100, step: 5, unit: '%', setter: 'updateOsdBgOpacitySetting' },
]
export const ALERT_SLIDERS = [
  { key: 'cpuTempThreshold', title: 'CPU Temperature', min: 50, max: 100, step: 5, unit: '°C' },
  { key: 'gpuTempThreshold', title: 'GPU Temperature', min: 50, max: 100, step: 5, unit: '°C' },
  { key: 'cpuUsageThreshold', title: 'CPU Usage', min: 50, max: 100, step: 5, unit: '%' },
  { key: 'ramUsageThreshold', title: 'RAM Usage', min: 50, max: 100, step: 5, unit: '%' },
  { key: 'diskUsageThreshold', title: 'Disk Usage', min: 50, max: 100, step: 5, unit: '%' },
  { key: 'cooldownSeconds', title: 'Alert Cooldown', description: 'Minimum time between same-type alerts', min: 10, max: 300, step: 10, unit: 's' },
]

export const TEST_ALERT = { title: 'Test Alert', body: 'This is a test notification from MyKestrix Alert System' }

// "MM/DD/YYYY, HH:MM:SS" in US English on a 24-hour clock.
export const stampText = (date) => date.toLocaleString('en-US', {
  month: '2-digit', day: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
})

// The "Display Monitor" choices: the primary display, then one per display index.
export function displayChoices(monitors) {
  const list = Array.isArray(monitors) ? monitors : []
  return [
    { value: '-1', label: 'Primary Display' },
    ...list.map((m, i) => ({ value: String(i), label: `${m?.name || `Display ${i + 1}`} (${m?.width}x${m?.height})` })),
  ]
}

// When the driver catalogue was last checked, or "Never".
export const lastCheckedText = (ms) => (ms > 0 ? new Date(ms).toLocaleString() : 'Never')

export const initialSettingsPageState = () => ({
  displays: [],
  notificationsPermitted: false,
  autoStartEnabled: false,
  lastUpdated: null,
  saving: false,
  resetting: false,
  saveResult: null,
  resetResult: null,
  checkingUpdate: false,
})

export function createSettingsPage({
  state, settings, logger, autostart, invoke, toast, router,
  reload = () => window.location.reload(), now = () => new Date(), setTimer = (fn, ms) => setTimeout(fn, ms),
  notifications = null, alertMonitor = null, updateDialog = null, loadVersion = async () => {},
}) {
  const stamp = () => { state.lastUpdated = stampText(now()) }

  // A result stays for RESULT_SHOWN_MS; a newer one is not cut short by the older one's timer.
  const shown = { saveResult: 0, resetResult: 0 }
  function showResult(field, result) {
    const mine = ++shown[field]
    state[field] = result
    setTimer(() => { if (shown[field] === mine) state[field] = null }, RESULT_SHOWN_MS)
  }

  async function readAutoStart() {
    try {
      state.autoStartEnabled = Boolean(await autostart.isEnabled())
    } catch (error) {
      console.error('Failed to read auto-start state:', error)
    }
  }

  async function readPermission() {
    if (!notifications) return
    try {
      state.notificationsPermitted = Boolean(await notifications.isPermissionGranted())
    } catch (error) {
      console.error('Failed to read notification permission:', error)
      state.notificationsPermitted = false
    }
  }

  async function askPermission() {
    if (!notifications) return false
    try {
      state.notificationsPermitted = (await notifications.requestPermission()) === 'granted'
    } catch (error) {
      console.error('Failed to request notification permission:', error)
      state.notificationsPermitted = false
    }
    return state.notificationsPermitted
  }

  async function loadDisplays() {
    try {
      const info = await invoke('get_display_info')
      state.displays = Array.isArray(info?.monitors) ? info.monitors : []
    } catch (error) {
      console.error('Failed to fetch monitors:', error)
    }
  }

  const alerts = () => settings.settings.alerts ?? {}
  const changeAlerts = async (patch) => { await settings.updateAlertsSetting({ ...alerts(), ...patch }); stamp() }

  return {
    stamp,

    async mount() {
      await loadVersion()
      // loadSettings on opening, except while auto-save is off and changes wait for "Save
      // Settings": re-reading the file then would silently drop them.
      await settings.refreshSettings()
      await Promise.all([loadDisplays(), readPermission(), readAutoStart()])
      try {
        await logger.setEnabled(Boolean(settings.settings.loggingEnabled))
      } catch (error) {
        console.error('Failed to apply the logging setting:', error)
      }
      stamp()
    },

    async change(setter, value) {
      await settings[setter](value)
      stamp()
    },

    changeOsdTheme(value) {
      return this.change('updateOsdThemeSetting', value === FOLLOW_APP_THEME ? '' : value)
    },

    async save() {
      state.saving = true
      try {
        const ok = await settings.saveAllSettings()
        showResult('saveResult', ok
          ? { type: 'success', text: 'Settings saved successfully!' }
          : { type: 'error', text: 'Failed to save settings. Please try again.' })
      } finally {
        state.saving = false
        stamp()
      }
    },

    async reset() {
      state.resetting = true
      try {
        const ok = await settings.resetToDefaults()
        showResult('resetResult', ok
          ? { type: 'success', text: 'Settings reset to defaults successfully!' }
          : { type: 'error', text: 'Failed to reset settings. Please try again.' })
      } finally {
        state.resetting = false
        stamp()
      }
    },

    // The switch shows what the plugin reports after the change, whatever was asked.
    async setAutoStart(on) {
      try {
        await (on ? autostart.enable() : autostart.disable())
        state.autoStartEnabled = Boolean(await autostart.isEnabled())
        await settings.updateAutoStartSetting(state.autoStartEnabled)
      } catch (error) {
        toast.error('Failed to update auto-start', { description: getErrorMessage(error) })
        await readAutoStart()
      }
      stamp()
    },

    async setLogging(on) {
      try {
        await logger.setEnabled(on)
        await settings.updateLoggingSetting(on)
        if (on) toast.success('Logging enabled', { description: 'App events will be recorded to log file' })
        else toast.success('Logging disabled', { description: 'App logging has been disabled' })
      } catch (error) {
        console.error('Failed to update logging setting:', error)
        toast.error('Failed to update logging setting', { description: getErrorMessage(error) })
      }
      stamp()
    },

    async openLogFolder() {
      try {
        await invoke('open_path', { path: await logger.getLogFolder() })
      } catch (error) {
        console.error('Failed to open log folder:', error)
        toast.error('Failed to open log folder', { description: getErrorMessage(error) })
      }
    },

    async clearLogs() {
      try {
        await logger.clearLogs()
        toast.success('Logs cleared', { description: "Today's log file has been cleared" })
      } catch (error) {
        console.error('Failed to clear logs:', error)
        toast.error('Failed to clear logs', { description: getErrorMessage(error) })
      }
    },

    // The whole page starts again, so the start-up sequence and the tour run anew.
    async replayTour() {
      await settings.saveSetting(SETTING.FIRST_RUN_TOUR_COMPLETED, false)
      await router.push('/')
      setTimer(() => reload(), TOUR_RELOAD_DELAY_MS)
    },

    grantPermission: askPermission,

    async setAlertsEnabled(on) {
      if (on && !state.notificationsPermitted && !(await askPermission())) {
        console.warn('Cannot enable alerts: notification permission denied')
        return
      }
      await changeAlerts({ enabled: on })
    },

    setAlertField(field, value) { return changeAlerts({ [field]: value }) },

    async checkDriversNow() {
      if (!alertMonitor || alertMonitor.driverCheckInProgress) return
      await changeAlerts({ lastDriverCheck: 0 })
      try {
        await alertMonitor.checkDriverUpdates()
      } catch (error) {
        console.error('Driver update check failed:', error)
      }
      stamp()
    },

    async sendTestNotification() {
      if (!notifications || !state.notificationsPermitted) return
      try {
        await notifications.sendNotification(TEST_ALERT)
      } catch (error) {
        console.error('Failed to send test notification:', error)
      }
    },

    // A check that reports its outcome; a found update opens the page's own update dialog.
    async checkUpdatesNow() {
      if (!updateDialog || state.checkingUpdate) return
      state.checkingUpdate = true
      try {
        await updateDialog.checkNow()
      } finally {
        state.checkingUpdate = false
      }
    },
  }
}
