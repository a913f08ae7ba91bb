import { describe, expect, it, vi } from 'vitest'
import { APPS, CATEGORIES, FLAT_APPS } from '../src/pages/appInstaller/catalogue.js'
import { buildBackup, createAppInstaller, detectInstalledIds, filterApps, initialInstallerState, parseWingetList, readBackup } from '../src/pages/appInstaller/installer.js'
import { createToastDouble } from './toastDouble.js'

const LIST = [
  'Name                 Id                            Version   Source',
  '--------------------------------------------------------------------',
  'Firefox Nightly      Mozilla.Firefox.MSIX.Nightly  134.0a1   winget',
  'Git                  Git.Git                       2.47.1    winget',
  'Some Tool            ARP\\Machine\\X64\\Tool          1.0',
  'Broken row',
  'Two Words Id         Has Blank                     1.0',
  '',
].join('\r\n')

describe('catalogue', () => {
  it('holds 127 entries in nine categories, Blender moved in the flat list', () => {
    expect(APPS).toHaveLength(127)
    expect(CATEGORIES.map((c) => c.id)).toEqual(['browsers', 'communication', 'development', 'games', 'multimedia', 'utilities', 'productivity', 'privacy', 'peripherals'])
    const flat = FLAT_APPS.map((a) => a.name)
    expect(flat.slice(flat.indexOf('ShareX'), flat.indexOf('ShareX') + 3)).toEqual(['ShareX', 'Blender', 'FxSound'])
    expect(new Set(APPS.map((a) => a.id)).size).toBe(127)
  })

  it('finds by name or info within a category', () => {
    expect(filterApps(FLAT_APPS, 'vpn service', 'privacy')).toHaveLength(4)
    expect(filterApps(FLAT_APPS, 'firefox', 'games')).toEqual([])
  })
})

describe('winget list output', () => {
  it('ids match as substrings, so a Nightly build marks Firefox too', () => {
    const ids = detectInstalledIds(LIST)
    expect(ids).toContain('Mozilla.Firefox')
    expect(ids).toContain('Mozilla.Firefox.MSIX.Nightly')
    expect(ids).toContain('Git.Git')
    expect(ids).not.toContain('Google.Chrome')
  })

  it.each([
    ['a full row', 0, { name: 'Firefox Nightly', id: 'Mozilla.Firefox.MSIX.Nightly', version: '134.0a1', source: 'winget' }],
    ['a row without a source', 2, { name: 'Some Tool', id: 'ARP\\Machine\\X64\\Tool', version: '1.0', source: 'Unknown' }],
  ])('rows: %s', (_name, index, row) => expect(parseWingetList(LIST)[index]).toEqual(row))

  it('rows with fewer than three parts or a blank in the id are left out, as is all before the rule', () => {
    expect(parseWingetList(LIST).map((r) => r.id)).toEqual(['Mozilla.Firefox.MSIX.Nightly', 'Git.Git', 'ARP\\Machine\\X64\\Tool'])
    expect(parseWingetList('no table here')).toEqual([])
  })

  it('the backup names catalogue apps with the list\'s versions, "Unknown" and "winget" otherwise', () => {
    const now = new Date('2026-12-26T23:30:00Z')
    const backup = buildBackup({ installedIds: ['Git.Git', 'Mozilla.Firefox'], rows: parseWingetList(LIST), deviceName: 'MAKER-LAPTOP', now })
    expect(Object.keys(backup)).toEqual(['version', 'createdAt', 'deviceName', 'apps'])
    expect(backup.createdAt).toBe('2026-12-26T23:30:00.000Z')
    expect(backup.apps).toEqual([
      { id: 'Git.Git', name: 'Git', version: '2.47.1', source: 'winget' },
      { id: 'Mozilla.Firefox', name: 'Firefox', version: 'Unknown', source: 'winget' },
    ])
  })

  it.each([
    ['an object with apps', '{"apps":[]}', { apps: [] }],
    ['no apps key', '{"version":"1.0"}', null],
    ['apps not an array', '{"apps":{}}', null],
    ['an array', '[]', null],
  ])('backup file: %s', (_name, text, result) => expect(readBackup(text)).toEqual(result))
})

describe('installer runs', () => {
  function setup(answers) {
    const state = initialInstallerState()
    state.winget = 'available'
    const toast = createToastDouble()
    const calls = []
    const invoke = async (cmd, args) => {
      calls.push({ cmd, args })
      const answer = answers[cmd]
      return typeof answer === 'function' ? answer(args) : answer
    }
    const logger = { info() {}, error() {} }
    const written = []
    const fs = { writeTextFile: async (path, text) => written.push({ path, text }), readTextFile: async () => answers.file }
    const dialog = { save: vi.fn(async () => answers.savePath ?? null), open: async () => answers.openPath ?? null }
    const installer = createAppInstaller({ invoke, toast, logger, dialog, fs, state, later: () => {}, out: { error() {} }, now: () => new Date('2026-12-26T10:00:00Z') })
    return { state, toast, calls, written, dialog, installer }
  }

  it('a batch goes on past a failure and counts both', async () => {
    const { state, toast, calls, installer } = setup({ winget_install: ({ appId }) => { if (appId === 'Git.Git') throw 'winget failed with status exit code: 0x8a150014' } })
    state.selected = ['Mozilla.Firefox', 'Git.Git', 'Valve.Steam']
    await installer.installSelected()
    expect(calls.map((c) => c.args.appId)).toEqual(['Mozilla.Firefox', 'Git.Git', 'Valve.Steam'])
    expect(toast.last()).toMatchObject({ kind: 'warning', title: 'Installed 2 app(s), 1 failed' })
    expect(state.installed).toEqual(['Mozilla.Firefox', 'Valve.Steam'])
    expect(state.selected).toEqual([])
    expect(state.progress).toMatchObject({ status: 'Complete', current: 3, total: 3 })
  })

  it('export writes the backup where the save dialog says', async () => {
    const { written, toast, dialog, installer } = setup({ winget_list: LIST, get_computer_name: '  MAKER-LAPTOP \r\n', savePath: 'C:\\Users\\maker\\b.json' })
    await installer.exportBackup()
    expect(dialog.save.mock.calls[0][0]).toEqual({ defaultPath: 'mykestrix-apps-backup-2026-12-26.json', filters: [{ name: 'JSON', extensions: ['json'] }] })
    expect(written).toHaveLength(1)
    const backup = JSON.parse(written[0].text)
    expect(backup.deviceName).toBe('MAKER-LAPTOP')
    expect(backup.apps.map((a) => a.id)).toEqual(['Mozilla.Firefox', 'Mozilla.Firefox.MSIX.Nightly', 'Git.Git'])
    expect(written[0].text).toContain('\n  "version": "1.0"')
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Backup saved with 3 apps' })
  })

  it('export with nothing installed writes nothing', async () => {
    const { written, toast, installer } = setup({ winget_list: 'Name Id\r\n----\r\n' })
    await installer.exportBackup()
    expect(written).toEqual([])
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'No installed apps found from app list' })
  })

  it('import refuses a file without apps and opens the dialog with every app selected otherwise', async () => {
    const bad = setup({ openPath: 'C:\\x.json', file: '{"version":"1.0"}' })
    await bad.installer.importBackup()
    expect(bad.toast.last()).toMatchObject({ kind: 'error', title: 'Invalid backup file format' })
    expect(bad.state.backup).toBeNull()
    const good = setup({ openPath: 'C:\\x.json', file: JSON.stringify({ apps: [{ id: 'Git.Git', name: 'Git', version: '2' }, { id: 'Not.In.Catalogue', name: 'X' }] }) })
    await good.installer.importBackup()
    expect(good.state.backupSelected).toEqual(['Git.Git', 'Not.In.Catalogue'])
  })

  it('restore skips what is installed and installs ids the catalogue lacks', async () => {
    const { state, toast, calls, installer } = setup({ winget_install: null })
    state.installed = ['Git.Git']
    state.backup = { apps: [{ id: 'Git.Git', name: 'Git' }, { id: 'Not.In.Catalogue', name: 'X' }] }
    state.backupSelected = ['Git.Git', 'Not.In.Catalogue']
    await installer.restore()
    expect(calls.map((c) => c.args.appId)).toEqual(['Not.In.Catalogue'])
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Restored 1 app(s), 1 already installed' })
    expect(state.backup).toBeNull()
  })
})
