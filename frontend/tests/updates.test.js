import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { check, PROGRESS_EVENT } from '../src/shell/updater.js'
import { createStartupUpdateCheck, createUpdateDialog, createUpdates, RESTART_QUESTION } from '../src/services/updates.js'
import UpdateDialog from '../src/components/updates/UpdateDialog.vue'
import { createToastDouble } from './toastDouble.js'

// A bridge whose commands answer from handlers and whose events the test delivers.
function installBridge(handlers) {
  const calls = []
  const listeners = new Map()
  window.__MK_IPC__ = {
    calls,
    invoke(cmd, args) {
      calls.push({ cmd, args })
      try {
        return Promise.resolve(handlers[cmd](args))
      } catch (error) {
        return Promise.reject(error)
      }
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set())
      listeners.get(event).add(handler)
      return () => listeners.get(event).delete(handler)
    },
    deliver(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, id: 1, payload })
    },
    listening: (event) => listeners.get(event)?.size ?? 0,
  }
  return window.__MK_IPC__
}

const INFO = { rid: 7, currentVersion: '1.1.3', version: '1.2.0', date: '2026-12-20T10:00:00Z', body: 'Fixes', rawJson: {} }

describe('updater plugin wrapper', () => {
  afterEach(() => { delete window.__MK_IPC__ })

  it('answers an Update for a found version and null for none', async () => {
    installBridge({ 'plugin:updater|check': () => INFO })
    const update = await check()
    expect(update).toMatchObject({ rid: 7, version: '1.2.0', body: 'Fixes', currentVersion: '1.1.3' })
    installBridge({ 'plugin:updater|check': () => null })
    expect(await check()).toBeNull()
  })

  it('passes on the progress of its own download only, and stops listening afterwards', async () => {
    let finish
    const bridge = installBridge({
      'plugin:updater|check': () => INFO,
      'plugin:updater|download': () => new Promise((resolve) => { finish = resolve }),
    })
    const update = await check()
    const seen = []
    const done = update.download((e) => seen.push(e))
    await flushPromises()
    bridge.deliver(PROGRESS_EVENT, { rid: 7, event: 'Started', contentLength: 10 })
    bridge.deliver(PROGRESS_EVENT, { rid: 8, event: 'Progress', chunkLength: 99 })
    bridge.deliver(PROGRESS_EVENT, { rid: 7, event: 'Progress', chunkLength: 10 })
    bridge.deliver(PROGRESS_EVENT, { rid: 7, event: 'Finished' })
    finish(null)
    await done
    expect(seen).toEqual([
      { event: 'Started', data: { contentLength: 10 } },
      { event: 'Progress', data: { chunkLength: 10 } },
      { event: 'Finished', data: {} },
    ])
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'plugin:updater|download', args: { rid: 7 } })
    expect(bridge.listening(PROGRESS_EVENT)).toBe(0)
  })
})

// An updater double: the order of what happened, scripted failures, progress events.
function fakeUpdater({ found = true, failDownload, failInstall, events } = {}) {
  const log = []
  const update = {
    version: '1.2.0', body: 'Fixes', date: '2026-12-20',
    async download(onEvent) {
      log.push('download')
      for (const e of events ?? [
        { event: 'Started', data: { contentLength: 400 } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Progress', data: { chunkLength: 300 } },
        { event: 'Finished', data: {} },
      ]) onEvent(e)
      if (failDownload) throw new Error(failDownload)
    },
    async install() {
      log.push('install')
      if (failInstall) throw new Error(failInstall)
    },
  }
  return { log, updater: { check: async () => { log.push('check'); return found ? update : null } } }
}

function rig(options = {}) {
  const { log, updater } = fakeUpdater(options)
  const toast = createToastDouble()
  const out = { error: vi.fn() }
  const confirm = vi.fn(async (text, opts) => { log.push(['confirm', text, opts]); return options.restart ?? true })
  const relaunch = vi.fn(async () => { log.push('relaunch') })
  const updates = createUpdates({ updater: options.updater ?? updater, toast, confirm, relaunch, out })
  const logger = { error: vi.fn(), info: vi.fn(), debug: vi.fn() }
  const dialog = createUpdateDialog({ updates, logger, toast })
  return { log, toast, out, confirm, relaunch, updates, logger, dialog }
}

const successTexts = (toast) => toast.shown.filter((t) => t.kind === 'success').map((t) => t.title)

describe('checkForUpdates', () => {
  it('keeps a found update and answers what the user is shown', async () => {
    const r = rig()
    expect(await r.updates.checkForUpdates()).toEqual({ version: '1.2.0', body: 'Fixes', date: '2026-12-20' })
    expect(r.updates.hasUpdate()).toBe(true)
    expect(r.toast.shown).toEqual([])
  })

  it.each([
    ['nothing newer, asked', { found: false }, false, { kind: 'success', title: "You're up to date!", description: 'You are already running the latest version of MyKestrix.' }],
    ['nothing newer, silent', { found: false }, true, null],
    ['failure, asked', { updater: { check: async () => { throw 'unreachable' } } }, false, { kind: 'error', title: 'Update check failed', description: 'Failed to check for updates. Please try again later.' }],
    ['failure, silent', { updater: { check: async () => { throw 'unreachable' } } }, true, null],
  ])('%s', async (_name, options, silent, toast) => {
    const r = rig(options)
    expect(await r.updates.checkForUpdates(silent)).toBeNull()
    if (toast) expect(r.toast.shown).toEqual([expect.objectContaining(toast)])
    else expect(r.toast.shown).toEqual([])
    if (options.updater) expect(r.out.error).toHaveBeenCalledWith('Update check failed:', 'unreachable')
  })
})

describe('downloadAndInstall', () => {
  it('refuses without a found update', async () => {
    const r = rig()
    await expect(r.updates.downloadAndInstall()).rejects.toThrow('No update available to install')
  })

  it('downloads, installs, and only then asks to restart; "Restart Now" relaunches', async () => {
    const r = rig({ restart: true })
    await r.updates.checkForUpdates(true)
    const progress = []
    expect(await r.updates.downloadAndInstall((done, total) => progress.push([done, total]))).toBe(true)
    expect(progress).toEqual([[0, 400], [100, 400], [400, 400], [400, 400]])
    expect(r.log).toEqual(['check', 'download', 'install',
      ['confirm', RESTART_QUESTION, { title: 'Restart Required', kind: 'info', okLabel: 'Restart Now', cancelLabel: 'Later' }],
      'relaunch'])
  })

  it('"Later" leaves the installed update without a relaunch', async () => {
    const r = rig({ restart: false })
    await r.updates.checkForUpdates(true)
    expect(await r.updates.downloadAndInstall()).toBe(false)
    expect(r.log).toContain('install')
    expect(r.relaunch).not.toHaveBeenCalled()
  })

  it.each([
    ['a package that fails its signature check', { failDownload: 'the update package failed its signature check' }],
    ['a failing installer', { failInstall: 'the installer exited with code 3' }],
  ])('%s never reaches the restart question', async (_name, options) => {
    const r = rig(options)
    await r.updates.checkForUpdates(true)
    await expect(r.updates.downloadAndInstall()).rejects.toThrow()
    expect(r.confirm).not.toHaveBeenCalled()
    expect(r.relaunch).not.toHaveBeenCalled()
  })
})

describe('update dialog', () => {
  it('"Check Now" opens the dialog with the found update', async () => {
    const r = rig()
    await r.dialog.checkNow()
    expect(r.dialog.state).toMatchObject({ updateDialogOpen: true, pendingUpdate: { version: '1.2.0' } })
  })

  it('shows the download reaching 100 % and closes after "Later"', async () => {
    const r = rig({ restart: false })
    await r.dialog.checkNow()
    const seen = []
    const original = r.updates.downloadAndInstall
    r.updates.downloadAndInstall = (onProgress, hooks) => original((d, t) => { onProgress(d, t); seen.push(r.dialog.state.downloadProgress) }, hooks)
    await r.dialog.installPendingUpdate()
    expect(seen).toEqual([0, 25, 100, 100])
    expect(r.dialog.state).toMatchObject({ updateDialogOpen: false, isDownloadingUpdate: false, isInstallingUpdate: false })
  })

  it('stays "Installing..." while the application relaunches', async () => {
    const r = rig({ restart: true })
    await r.dialog.checkNow()
    await r.dialog.installPendingUpdate()
    expect(r.relaunch).toHaveBeenCalled()
    expect(r.dialog.state).toMatchObject({ updateDialogOpen: true, isDownloadingUpdate: false, isInstallingUpdate: true })
  })

  it.each([
    ['tampered signature', { failDownload: 'the update package failed its signature check' }],
    ['failing installer', { failInstall: 'the installer exited with code 3' }],
  ])('a %s ends in "Update installation failed" and nothing claims success', async (_name, options) => {
    const r = rig(options)
    await r.dialog.checkNow()
    await r.dialog.installPendingUpdate()
    expect(r.dialog.state).toMatchObject({ updateDialogOpen: false, isDownloadingUpdate: false, isInstallingUpdate: false, downloadProgress: 0 })
    expect(r.toast.last()).toMatchObject({ kind: 'error', title: 'Update installation failed', description: 'Failed to install the update. Please try again.' })
    expect(successTexts(r.toast)).toEqual([])
    expect(r.confirm).not.toHaveBeenCalled()
    expect(r.logger.error).toHaveBeenCalledWith('Update', 'Failed to install update', { error: options.failDownload ?? options.failInstall })
  })

  it('does nothing without an update', async () => {
    const r = rig()
    await r.dialog.installPendingUpdate()
    expect(r.log).toEqual([])
  })
})

describe('start-up update check', () => {
  function startupRig({ feature = true, setting = true, found = true } = {}) {
    const r = rig({ found })
    let busy = false
    const check = createStartupUpdateCheck({
      updates: r.updates, dialog: r.dialog, logger: r.logger,
      featureEnabled: () => feature, settingEnabled: () => setting, isBusy: () => busy,
    })
    return { ...r, check, setBusy: (b) => { busy = b } }
  }

  it('skips the check when the setting is off, and says so', async () => {
    const r = startupRig({ setting: false })
    await r.check.checkForAppUpdate()
    expect(r.log).toEqual([])
    expect(r.logger.debug).toHaveBeenCalledWith('Update', 'Startup update check skipped (disabled in settings)')
  })

  it('checks silently and logs when nothing is newer', async () => {
    const r = startupRig({ found: false })
    await r.check.checkForAppUpdate()
    expect(r.toast.shown).toEqual([])
    expect(r.logger.debug).toHaveBeenCalledWith('Update', 'No update available at startup')
    expect(r.dialog.state.updateDialogOpen).toBe(false)
  })

  it('opens at once when nothing else runs', async () => {
    const r = startupRig()
    await r.check.checkForAppUpdate()
    expect(r.logger.info).toHaveBeenCalledWith('Update', 'Update available at startup', { version: '1.2.0' })
    expect(r.dialog.state.updateDialogOpen).toBe(true)
  })

  it('waits for the tour to end before it offers the update', async () => {
    const r = startupRig()
    r.setBusy(true)
    await r.check.checkForAppUpdate()
    expect(r.dialog.state.updateDialogOpen).toBe(false)
    r.check.release()
    expect(r.dialog.state.updateDialogOpen).toBe(false)
    r.setBusy(false)
    r.check.release()
    expect(r.dialog.state).toMatchObject({ updateDialogOpen: true, pendingUpdate: { version: '1.2.0' } })
    r.dialog.state.updateDialogOpen = false
    r.check.release()
    expect(r.dialog.state.updateDialogOpen).toBe(false)
  })
})

describe('UpdateDialog', () => {
  let wrapper
  beforeEach(() => { document.body.innerHTML = '' })
  afterEach(() => wrapper?.unmount())

  const text = () => document.body.textContent
  const button = (id) => document.getElementById(id)

  it('offers the version and its notes, and emits install', async () => {
    wrapper = mount(UpdateDialog, { attachTo: document.body, props: { open: true, update: { version: '1.2.0', body: 'Line one\nLine two' } } })
    await flushPromises()
    expect(text()).toContain('Update Available')
    expect(document.getElementById('update-version').textContent).toBe('1.2.0')
    expect(text()).toContain('Version 1.2.0 is now available!')
    expect(document.getElementById('update-notes').textContent).toBe('Line one\nLine two')
    expect(text()).toContain('Do you want to download and install this update now?')
    expect(text()).toContain('The app will restart automatically after installation.')
    button('update-install').click()
    expect(wrapper.emitted('install')).toHaveLength(1)
  })

  it.each([
    ['downloading', { downloading: true, progress: 42 }, 'Downloading...'],
    ['installing', { installing: true, progress: 100 }, 'Installing...'],
  ])('while %s both buttons are disabled', async (_name, props, label) => {
    wrapper = mount(UpdateDialog, { attachTo: document.body, props: { open: true, update: { version: '1.2.0' }, ...props } })
    await flushPromises()
    expect(button('update-install').textContent.trim()).toBe(label)
    expect(button('update-install').disabled).toBe(true)
    expect(button('update-later').disabled).toBe(true)
    if (props.downloading) expect(document.getElementById('update-progress-value').textContent).toBe('42%')
  })
})
