import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toRaw } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { defaultSettings, useSettingsStore } from '../src/stores/settings.js'
import { installBridge, storeHandlers } from './bridge.js'

describe('settings store', () => {
  let store
  beforeEach(() => {
    setActivePinia(createPinia())
    store = storeHandlers()
    document.documentElement.className = ''
  })
  afterEach(() => { delete window.__MK_IPC__ })

  it('yields exactly the defaults from an empty file', async () => {
    installBridge(store)
    const settings = useSettingsStore()
    await settings.loadSettings()
    expect(settings.settings).toEqual(defaultSettings())
    expect(Object.keys(settings.settings)).toHaveLength(17)
    expect(settings.error).toBeNull()
  })

  it('takes stored values, defaults for null ones and the default for an unknown theme', async () => {
    store.files['settings.json'] = { updateInterval: '2000', autoStart: false, osdEnabled: null, theme: 'gone-theme', background: 'nope', alerts: { enabled: true } }
    installBridge(store)
    const settings = useSettingsStore()
    await settings.loadSettings()
    expect(settings.settings.updateInterval).toBe('2000')
    expect(settings.settings.autoStart).toBe(false)
    expect(settings.settings.osdEnabled).toBe(true)
    expect(settings.settings.theme).toBe('mykestrix')
    expect(settings.settings.background).toBe('solid-carbon')
    // A stored alerts record is taken as it stands.
    expect(settings.settings.alerts).toEqual({ enabled: true })
  })

  it('logs a copy of the loaded record that shares nothing with the store', async () => {
    store.files['settings.json'] = { theme: 'ocean', alerts: { enabled: true, cpuTempThreshold: 70 } }
    installBridge(store)
    const settings = useSettingsStore()
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    try {
      await settings.loadSettings()
      const lines = log.mock.calls.filter(([text]) => text === 'Settings loaded:')
      expect(lines).toHaveLength(1)
      const [, logged] = lines[0]
      const held = toRaw(settings.settings)
      expect(logged).toEqual(held)
      // The console keeps what it is given: neither the record nor a nested object of it.
      expect(logged).not.toBe(held)
      expect(logged.alerts).not.toBe(held.alerts)
    } finally {
      log.mockRestore()
    }
  })

  it('falls back to the defaults with an error text when the store cannot be opened', async () => {
    installBridge({ 'plugin:store|load': () => { throw 'store file settings.json does not hold a JSON object' } })
    const settings = useSettingsStore()
    await settings.loadSettings()
    expect(settings.error).toBe('Failed to load settings')
    expect(settings.settings).toEqual(defaultSettings())
  })

  it('with autoSave off changes the record but not the file until everything is saved', async () => {
    store.files['settings.json'] = { autoSave: false }
    installBridge(store)
    const settings = useSettingsStore()
    await settings.loadSettings()
    await settings.updateIntervalSetting('5000')
    expect(settings.settings.updateInterval).toBe('5000')
    expect(store.files['settings.json'].updateInterval).toBeUndefined()
    expect(store.saved['settings.json']).toBeUndefined()

    await settings.saveAllSettings()
    expect(store.saved['settings.json']).toEqual({ ...defaultSettings(), autoSave: false, updateInterval: '5000' })
  })

  it('saves at once with autoSave on, and the always-saved setters ignore it', async () => {
    installBridge(store)
    const settings = useSettingsStore()
    await settings.loadSettings()
    await settings.updateOsdPositionSetting('bottom-right')
    expect(store.saved['settings.json']).toEqual({ osdPosition: 'bottom-right' })
    await settings.updateAutoSaveSetting(false)
    await settings.updateAutoStartSetting(false)
    expect(store.saved['settings.json']).toEqual({ osdPosition: 'bottom-right', autoSave: false, autoStart: false })
  })

  it('keeps a failed save away from the caller and names the key', async () => {
    installBridge({ ...store, 'plugin:store|save': () => { throw 'disk full' } })
    const settings = useSettingsStore()
    await settings.loadSettings()
    await expect(settings.saveSetting('osdSize', 120)).resolves.toBeUndefined()
    expect(settings.error).toBe('Failed to save osdSize setting')
  })

  it('opens the store on a save when the first load failed, without overwriting stored values', async () => {
    let refuse = true
    store.files['settings.json'] = { theme: 'mykestrix', osdSize: 150 }
    installBridge({ ...store, 'plugin:store|load': (args) => { if (refuse) throw 'busy'; return store['plugin:store|load'](args) } })
    const settings = useSettingsStore()
    await settings.loadSettings()
    refuse = false
    await settings.saveSetting('osdOpacity', 50)
    expect(store.saved['settings.json']).toEqual({ theme: 'mykestrix', osdSize: 150, osdOpacity: 50 })
  })

  it('applies a theme as the one theme- class of the root element', async () => {
    installBridge(store)
    document.documentElement.classList.add('theme-old', 'keep-me')
    const settings = useSettingsStore()
    await settings.loadSettings()
    await settings.updateThemeSetting('unknown')
    expect([...document.documentElement.classList].sort()).toEqual(['keep-me', 'theme-mykestrix'])
    expect(settings.settings.theme).toBe('mykestrix')
  })
})
