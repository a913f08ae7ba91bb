import { describe, expect, it, vi } from 'vitest'
import { createDriversBackup, initialDriversBackupState, restoreVerdict } from '../src/pages/drivers/driversBackup.js'

function setup({ answers = {}, chosen = 'C:\\Backups\\Drivers' } = {}) {
  const state = initialDriversBackupState()
  const calls = []
  const invoke = async (cmd, args) => {
    calls.push({ cmd, args })
    const answer = answers[cmd]
    if (answer instanceof Error) throw answer.message
    return answer
  }
  const logs = []
  const logger = Object.fromEntries(['info', 'error'].map((level) => [level, (category, message, data) => logs.push({ level, category, message, data })]))
  const openDialog = vi.fn(async () => { if (chosen instanceof Error) throw chosen; return chosen })
  const out = { error: vi.fn() }
  const page = createDriversBackup({ invoke, openDialog, logger, state, out, random: () => 0.5 })
  return { state, calls, logs, openDialog, out, page }
}

const half = (state, id) => ({ message: state[id].message, isError: state[id].isError, progress: state[id].progress, busy: state[id].busy })

describe('drivers backup page', () => {
  it.each([
    ['added', 'Processing inf: a.inf\nDriver package added successfully.\nPublished Name: oem3.inf', 'installed'],
    ['up to date', 'Driver package is up-to-date.', 'up-to-date'],
    ['added but already there', 'Driver package added successfully. Already exists in the driver store.', 'up-to-date'],
    ['no success phrase', 'Total driver packages: 0\nAdded driver packages: 0', 'failed'],
    ['empty answer', '', 'failed'],
  ])('restore verdict: %s', (_name, text, verdict) => expect(restoreVerdict(text)).toBe(verdict))

  it.each([
    ['up to date', 'Driver package is up-to-date.', { message: 'Drivers are already up to date', isError: false, progress: 100 }],
    ['installed', 'Driver package added successfully.', { message: 'Driver installation completed successfully', isError: false, progress: 100 }],
    ['answered without a success phrase', 'Failed to add driver package.', { message: 'Installation failed', isError: true, progress: 0 }],
    ['a failed call', new Error('PRIVILEGED_HELPER_NOT_RUNNING'), { message: 'Installation failed: PRIVILEGED_HELPER_NOT_RUNNING', isError: true, progress: 0 }],
  ])('restore: %s', async (_name, answer, shown) => {
    const { state, calls, page } = setup({ answers: { install_drivers: answer } })
    await page.selectFolder('restore')
    await page.restore()
    expect(calls).toEqual([{ cmd: 'install_drivers', args: { directoryPath: 'C:\\Backups\\Drivers' } }])
    expect(half(state, 'restore')).toEqual({ ...shown, busy: false })
  })

  const answer = (over) => ({ success: true, message: 'Backed up 4 drivers', backup_path: 'C:\\B\\DriversBackup_1', backed_up_count: 4, failed_count: 0, ...over })
  it.each([
    ['drivers exported', answer(), { message: 'Drivers backup completed successfully', isError: false, progress: 100 }],
    ['nothing to back up', answer({ success: false, message: 'No third-party drivers found to backup', backed_up_count: 0 }), { message: 'No third-party drivers found to backup', isError: false, progress: 0 }],
    ['answered as failed', answer({ success: false, message: 'Failed to enumerate drivers: WMI query failed' }), { message: 'Failed to enumerate drivers: WMI query failed', isError: true, progress: 0 }],
    ['success but none exported', answer({ message: 'Backed up 0 drivers, 3 failed', backed_up_count: 0, failed_count: 3 }), { message: 'Backed up 0 drivers, 3 failed', isError: true, progress: 0 }],
    ['a failed call', new Error('Access denied'), { message: 'Backup failed: Access denied', isError: true, progress: 0 }],
  ])('backup: %s', async (_name, reply, shown) => {
    const { state, calls, page } = setup({ answers: { backup_drivers: reply } })
    await page.selectFolder('backup')
    await page.backup()
    expect(calls).toEqual([{ cmd: 'backup_drivers', args: { directoryPath: 'C:\\Backups\\Drivers' } }])
    expect(half(state, 'backup')).toEqual({ ...shown, busy: false })
    expect(state.lastBackup).toEqual(reply instanceof Error ? null : reply)
  })

  it('runs nothing without a folder and names each picker after its half', async () => {
    const { calls, openDialog, page } = setup({ chosen: null })
    await page.selectFolder('backup')
    await page.selectFolder('restore')
    await page.backup()
    await page.restore()
    expect(calls).toEqual([])
    expect(openDialog.mock.calls.map(([o]) => o)).toEqual([
      { directory: true, multiple: false, title: 'Select Backup Directory' },
      { directory: true, multiple: false, title: 'Select Drivers Directory' },
    ])
  })

  it('a failing picker shows its error and logs it', async () => {
    const { state, out, page } = setup({ chosen: new Error('dialog closed') })
    await page.selectFolder('backup')
    expect(state.backup).toMatchObject({ folder: null, message: 'Failed to select directory', isError: true })
    expect(out.error.mock.calls[0][0]).toBe('Failed to select directory:')
  })

  it('a new folder clears the kept backup answer', async () => {
    const { state, page } = setup({ answers: { backup_drivers: answer() } })
    await page.selectFolder('backup')
    await page.backup()
    await page.selectFolder('restore')
    expect(state.lastBackup).toBeNull()
    expect(state.restore.message).toBe('Directory selected successfully')
  })

  it('simulated progress climbs while the call runs, stays below 100 and stops with it', async () => {
    vi.useFakeTimers()
    try {
      let finish
      const state = initialDriversBackupState()
      const invoke = () => new Promise((resolve) => { finish = resolve })
      const page = createDriversBackup({ invoke, openDialog: async () => 'D:\\x', logger: { info() {}, error() {} }, state, random: () => 0.9 })
      await page.selectFolder('restore')
      const run = page.restore()
      expect(state.restore).toMatchObject({ busy: true, message: 'Installing drivers...' })
      await vi.advanceTimersByTimeAsync(500 * 20)
      expect(state.restore.progress).toBeGreaterThanOrEqual(90)
      expect(state.restore.progress).toBeLessThan(100)
      finish('Driver package added successfully.')
      await run
      expect(vi.getTimerCount()).toBe(0)
      expect(state.restore.progress).toBe(100)
    } finally {
      vi.useRealTimers()
    }
  })

  it('leaving the page stops a running half\'s timer', async () => {
    vi.useFakeTimers()
    try {
      const state = initialDriversBackupState()
      const page = createDriversBackup({ invoke: () => new Promise(() => {}), openDialog: async () => 'D:\\x', logger: { info() {}, error() {} }, state })
      await page.selectFolder('backup')
      page.backup()
      expect(vi.getTimerCount()).toBe(1)
      page.dispose()
      expect(vi.getTimerCount()).toBe(0)
    } finally {
      vi.useRealTimers()
    }
  })

  it('logs under its own category', async () => {
    const { logs, page } = setup({ answers: { install_drivers: 'Driver package is up-to-date.' } })
    await page.selectFolder('restore')
    await page.restore()
    expect(logs.map((l) => [l.category, l.message])).toEqual([['DriversBackup', 'Starting drivers restore'], ['DriversBackup', 'Drivers already up to date']])
  })
})
