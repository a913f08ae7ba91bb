import { defineStore } from 'pinia'
import { Store } from '../shell/store.js'
import { SETTING, SETTING_KEYS } from './settingKeys.js'
import { applyTheme as applyThemeClass, DEFAULT_BACKGROUND, DEFAULT_THEME, isKnownBackground, isKnownTheme } from '../services/themes.js'

export const SETTINGS_FILE = 'settings.json'

export const defaultAlerts = () => ({
  enabled: false,
  cpuTempThreshold: 85,
  gpuTempThreshold: 85,
  cpuUsageThreshold: 95,
  ramUsageThreshold: 90,
  diskUsageThreshold: 95,
  cooldownSeconds: 60,
  driverUpdateCheck: true,
  driverUpdateFrequency: 'monthly',
  lastDriverCheck: 0,
})

export const defaultSettings = () => ({
  [SETTING.UPDATE_INTERVAL]: '1000',
  [SETTING.AUTO_SAVE]: true,
  [SETTING.AUTO_UPDATE]: true,
  [SETTING.AUTO_START]: true,
  [SETTING.LOGGING_ENABLED]: false,
  [SETTING.OSD_ENABLED]: true,
  [SETTING.OSD_DISPLAY]: -1,
  [SETTING.OSD_THEME]: '',
  [SETTING.OSD_OPACITY]: 100,
  [SETTING.OSD_BG_OPACITY]: 80,
  [SETTING.OSD_SIZE]: 100,
  [SETTING.OSD_POSITION]: 'top-left',
  [SETTING.MINIMIZE_TO_TRAY_CONFIRMED]: false,
  [SETTING.FIRST_RUN_TOUR_COMPLETED]: false,
  [SETTING.THEME]: DEFAULT_THEME,
  [SETTING.BACKGROUND]: DEFAULT_BACKGROUND,
  [SETTING.ALERTS]: defaultAlerts(),
})

export { SETTING, SETTING_KEYS }

// Setters that save only while autoSave is on, by the key they change.
const AUTO_SAVED = {
  updateIntervalSetting: SETTING.UPDATE_INTERVAL,
  updateLoggingSetting: SETTING.LOGGING_ENABLED,
  updateOsdSetting: SETTING.OSD_ENABLED,
  updateOsdDisplaySetting: SETTING.OSD_DISPLAY,
  updateOsdThemeSetting: SETTING.OSD_THEME,
  updateOsdOpacitySetting: SETTING.OSD_OPACITY,
  updateOsdBgOpacitySetting: SETTING.OSD_BG_OPACITY,
  updateOsdSizeSetting: SETTING.OSD_SIZE,
  updateOsdPositionSetting: SETTING.OSD_POSITION,
  updateAlertsSetting: SETTING.ALERTS,
}

export const useSettingsStore = defineStore('settings', {
  // hasUnsavedChanges: changes made while autoSave is off that no save has written yet.
  state: () => ({ settings: defaultSettings(), isLoading: false, error: null, hasUnsavedChanges: false }),

  actions: {
    async openStore() {
      if (!this._store) this._store = await Store.load(SETTINGS_FILE)
      return this._store
    },

    async loadSettings() {
      this.isLoading = true
      this.error = null
      try {
        const store = await Store.load(SETTINGS_FILE)
        this._store = store
        const defaults = defaultSettings()
        const values = await Promise.all(SETTING_KEYS.map((key) => store.get(key)))
        const record = {}
        SETTING_KEYS.forEach((key, i) => {
          const value = values[i]
          record[key] = value === undefined || value === null ? defaults[key] : value
        })
        if (!isKnownTheme(record.theme)) record.theme = DEFAULT_THEME
        if (!isKnownBackground(record.background)) record.background = DEFAULT_BACKGROUND
        this.settings = record
        this.hasUnsavedChanges = false
        // The engine's console keeps what it is given for the inspector, for as long as the
        // page lives: a copy, so that the store's record (and what reactivity hangs on it)
        // does not stay behind once the next load replaces it.
        console.log('Settings loaded:', structuredClone(record))
      } catch (error) {
        console.error('Failed to load settings:', error)
        this.error = 'Failed to load settings'
        this.settings = defaultSettings()
      } finally {
        this.isLoading = false
      }
      return this.settings
    },

    async saveSetting(key, value) {
      try {
        const store = await this.openStore()
        await store.set(key, value)
        await store.save()
        this.settings = { ...this.settings, [key]: value }
      } catch (error) {
        console.error(`Failed to save ${key} setting:`, error)
        this.error = `Failed to save ${key} setting`
      }
    },

    // Answers whether everything was written; a failure is in `error`, never thrown.
    async saveAllSettings() {
      try {
        const store = await this.openStore()
        for (const key of SETTING_KEYS) await store.set(key, this.settings[key])
        await store.save()
        this.hasUnsavedChanges = false
        return true
      } catch (error) {
        console.error('Failed to save settings:', error)
        this.error = 'Failed to save settings'
        return false
      }
    },

    async changeSetting(key, value) {
      if (this.settings.autoSave) await this.saveSetting(key, value)
      else {
        this.settings = { ...this.settings, [key]: value }
        this.hasUnsavedChanges = true
      }
    },

    // What the pages run when they open: the file again, unless that would drop changes
    // that wait for "Save Settings".
    async refreshSettings() {
      if (this.hasUnsavedChanges) return this.settings
      return this.loadSettings()
    },

    ...Object.fromEntries(Object.entries(AUTO_SAVED).map(([name, key]) => [name, function (value) { return this.changeSetting(key, value) }])),

    updateThemeSetting(id) {
      const theme = isKnownTheme(id) ? id : DEFAULT_THEME
      this.applyTheme(theme)
      return this.changeSetting(SETTING.THEME, theme)
    },
    updateBackgroundSetting(id) {
      return this.changeSetting(SETTING.BACKGROUND, isKnownBackground(id) ? id : DEFAULT_BACKGROUND)
    },
    updateAutoSaveSetting(value) { return this.saveSetting(SETTING.AUTO_SAVE, value) },
    updateAutoUpdateSetting(value) { return this.saveSetting(SETTING.AUTO_UPDATE, value) },
    updateAutoStartSetting(value) { return this.saveSetting(SETTING.AUTO_START, value) },

    applyTheme(id) { return applyThemeClass(id) },

    async resetToDefaults() {
      this.settings = defaultSettings()
      this.applyTheme(DEFAULT_THEME)
      return this.saveAllSettings()
    },
  },
})
