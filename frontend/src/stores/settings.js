import { defineStore } from 'pinia'
import { Store } from '../shell/store.js'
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
  updateInterval: '1000',
  autoSave: true,
  autoUpdate: true,
  autoStart: true,
  loggingEnabled: false,
  osdEnabled: true,
  osdDisplay: -1,
  osdTheme: '',
  osdOpacity: 100,
  osdBgOpacity: 80,
  osdSize: 100,
  osdPosition: 'top-left',
  minimizeToTrayConfirmed: false,
  firstRunTourCompleted: false,
  theme: DEFAULT_THEME,
  background: DEFAULT_BACKGROUND,
  alerts: defaultAlerts(),
})

export const SETTING_KEYS = Object.keys(defaultSettings())

// Setters that save only while autoSave is on, by the key they change.
const AUTO_SAVED = {
  updateIntervalSetting: 'updateInterval',
  updateLoggingSetting: 'loggingEnabled',
  updateOsdSetting: 'osdEnabled',
  updateOsdDisplaySetting: 'osdDisplay',
  updateOsdThemeSetting: 'osdTheme',
  updateOsdOpacitySetting: 'osdOpacity',
  updateOsdBgOpacitySetting: 'osdBgOpacity',
  updateOsdSizeSetting: 'osdSize',
  updateOsdPositionSetting: 'osdPosition',
  updateAlertsSetting: 'alerts',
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
        console.log('Settings loaded:', record)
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
      return this.changeSetting('theme', theme)
    },
    updateBackgroundSetting(id) {
      return this.changeSetting('background', isKnownBackground(id) ? id : DEFAULT_BACKGROUND)
    },
    updateAutoSaveSetting(value) { return this.saveSetting('autoSave', value) },
    updateAutoUpdateSetting(value) { return this.saveSetting('autoUpdate', value) },
    updateAutoStartSetting(value) { return this.saveSetting('autoStart', value) },

    applyTheme(id) { return applyThemeClass(id) },

    async resetToDefaults() {
      this.settings = defaultSettings()
      this.applyTheme(DEFAULT_THEME)
      return this.saveAllSettings()
    },
  },
})
