// The App installer, Restore points and Process manager pages against the real MyKestrix and
// its real helper. winget, PowerShell, vssadmin and taskkill are the recording tool fake in the
// test's machine profile; the processes are this machine's own, among them a child of the test.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { By } from 'selenium-webdriver'
import {
  currentPath, installTool, makeProfile, press, ready, removeFolders, screenshot, sleep, text, toastTitles, toolCalls, until,
  windowsFile,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL

// One answer for the next native dialog.
let queued = 0
function queueDialog(profile, answer) {
  const folder = join(profile, 'dialogs')
  mkdirSync(folder, { recursive: true })
  writeFileSync(join(folder, `${String(++queued).padStart(2, '0')}.json`), JSON.stringify(answer))
}
const dialogsLeft = (profile) => (existsSync(join(profile, 'dialogs')) ? readdirSync(join(profile, 'dialogs')).filter((f) => f.endsWith('.json')).length : 0)

// The host answers native dialogs from this folder when it is there at start-up.
function readyWithDialogs(profile) {
  mkdirSync(join(profile, 'dialogs'), { recursive: true })
  return ready(program, profile)
}

async function openToolPage(driver, route, page) {
  assert.ok(await until('the Tools item', () => press(driver, '#nav-tools')))
  await until('the Tools page', async () => (await currentPath(driver)) === 'tools')
  await press(driver, `[data-tool-route="${route}"]`)
  await until(`the ${page} page`, async () => (await currentPath(driver)) === page, 20000)
}

const waitToast = (driver, title, ms = 60000) => until(`the toast "${title}"`, async () => (await toastTitles(driver)).includes(title), ms)

const WINGET_LIST = [
  'Name              Id                            Version   Source',
  '-----------------------------------------------------------------',
  'Firefox Nightly   Mozilla.Firefox.MSIX.Nightly  134.0a1   winget',
  '',
].join('\r\n')

// A value of the profile's registry hive, read from its file.
function registryValue(profile, root, path, name) {
  let key = JSON.parse(readFileSync(join(profile, 'registry.json'), 'utf8'))[root]
  for (const part of path.split('\\')) key = Object.entries(key?.subkeys ?? {}).find(([k]) => k.toLowerCase() === part.toLowerCase())?.[1]
  return key?.values?.find((v) => v.name === name)
}

describe('the maintenance pages against the real back end', { timeout: 600000 }, () => {
  after(removeFolders)

  it('App installer: detection, a batch with one failure, export and a refused import', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    assert.ok(fakeTool && existsSync(fakeTool), `the recording tool fake not found: ${fakeTool}`)
    const profile = makeProfile()
    installTool(profile, 'C:\\Windows\\System32\\winget.exe', [
      { match: '--version', stdout: 'v1.9.25200\r\n' },
      { match: 'list', stdout: WINGET_LIST },
      { match: 'Git.Git', stderr: 'Installer failed with exit code: 1603\r\n', exit_code: 0x8a150011 },
      { match: 'install', stdout: 'Successfully installed\r\n' },
    ])
    const session = await readyWithDialogs(profile)
    const { driver } = session
    try {
      await openToolPage(driver, '/tools/app-installer', 'app-installer')
      await until('Winget Ready', async () => (await text(driver, '[data-winget-badge]')) === 'Winget Ready', 30000)
      await until('the detection', async () => (await toastTitles(driver)).some((t) => t.startsWith('Found ')), 30000)
      // Only the Nightly build is installed; Firefox's id is inside its id.
      assert.ok(await driver.executeScript("return Boolean(document.querySelector('[data-app=\"Mozilla.Firefox\"] [data-installed]'))"))
      assert.ok(!(await driver.executeScript("return Boolean(document.querySelector('[data-app=\"Google.Chrome\"] [data-installed]'))")))

      for (const id of ['Valve.Steam', 'Git.Git', 'VideoLAN.VLC']) await press(driver, `[data-app="${id}"]`)
      await until('the selection bar', () => text(driver, '[data-selection-bar]'))
      await press(driver, '#btn-install-selected')
      await waitToast(driver, 'Installed 2 app(s), 1 failed')
      const installs = toolCalls(profile, 'winget.exe').filter((c) => c.argv[1] === 'install').map((c) => c.argv[2])
      assert.deepEqual(installs, ['Valve.Steam', 'Git.Git', 'VideoLAN.VLC'])
      await screenshot(driver, 'app-installer-batch.png')

      const saved = 'C:\\Users\\tester\\Documents\\apps-backup.json'
      queueDialog(profile, { kind: 'save', answer: saved })
      await press(driver, '#btn-export')
      await until('the backup file', async () => {
        if (existsSync(windowsFile(profile, saved))) return true
        const failed = (await toastTitles(driver)).find((t) => t.startsWith('Failed') || t.startsWith('No '))
        if (failed) throw new Error(`export failed: ${failed}`)
        return false
      }, 30000)
      const backup = JSON.parse(readFileSync(windowsFile(profile, saved), 'utf8'))
      assert.deepEqual(Object.keys(backup), ['version', 'createdAt', 'deviceName', 'apps'])
      assert.ok(backup.apps.some((a) => a.id === 'Valve.Steam'))

      const bad = 'C:\\Users\\tester\\Documents\\not-a-backup.json'
      writeFileSync(windowsFile(profile, bad), JSON.stringify({ version: '1.0' }))
      queueDialog(profile, { kind: 'open', answer: bad })
      await press(driver, '#btn-import')
      await waitToast(driver, 'Invalid backup file format', 20000)
    } finally {
      await session.close()
    }
  })

  it('Restore points: types and times, a reload after a create, no call after "no"', async () => {
    const profile = makeProfile()
    const points = [
      { SequenceNumber: 3, Description: 'Before drivers', CreationTime: '20250305093000.000000-000', EventType: 100, RestorePointType: 7 },
      { SequenceNumber: 4, Description: 'MyKestrix Backup', CreationTime: '20250306101500.000000-000', EventType: 100, RestorePointType: 12 },
    ]
    installTool(profile, 'C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe', [
      { match: 'Checkpoint-Computer', stdout: '' },
      { match: 'ConvertTo-Json', stdout: `${JSON.stringify(points)}\r\n` },
      // Not elevated: the cooldown cannot be written, and the list still shows.
      { match: 'New-ItemProperty', stderr: 'Requested registry access is not allowed.\r\n', exit_code: 1 },
    ])
    installTool(profile, 'C:\\Windows\\System32\\vssadmin.exe', [])
    const session = await readyWithDialogs(profile)
    const { driver } = session
    try {
      await openToolPage(driver, '/tools/backup', 'backup')
      await until('the list', async () => (await text(driver, '[data-status]')) === 'Successfully loaded 2 restore points', 30000)
      assert.equal(await text(driver, '[data-point="3"] [data-type]'), 'Unknown (7)')
      assert.equal(await text(driver, '[data-point="3"] [data-time]'), 'March 5, 2025 at 09:30')
      const listings = () => toolCalls(profile, 'powershell.exe').filter((c) => c.argv.join(' ').includes('ConvertTo-Json')).length
      assert.equal(listings(), 1)

      await press(driver, '#btn-create-culmora-point')
      await until('the reload after the create', () => listings() === 2, 60000)
      await until('the reload banner', async () => (await text(driver, '[data-status]')) === 'Successfully loaded 2 restore points', 30000)
      assert.ok(toolCalls(profile, 'powershell.exe').some((c) => c.argv.join(' ').includes("Checkpoint-Computer -Description 'MyKestrix Backup'")))

      queueDialog(profile, { kind: 'ask', answer: false })
      await press(driver, '#btn-delete-all')
      await until('the question', () => dialogsLeft(profile) === 0, 20000)
      await sleep(1000)
      assert.equal(toolCalls(profile, 'vssadmin.exe').length, 0)
      assert.equal(listings(), 2)
      await screenshot(driver, 'restore-points.png')
    } finally {
      await session.close()
    }
  })

  it('Process manager: a child found, pinned, detailed and ended; a startup entry added, switched and removed', async () => {
    const profile = makeProfile()
    installTool(profile, 'C:\\Windows\\System32\\taskkill.exe', [{ stdout: 'SUCCESS: The process has been terminated.\r\n' }])
    const child = spawn('/bin/sleep', ['300'], { stdio: 'ignore' })
    const session = await readyWithDialogs(profile)
    const { driver } = session
    try {
      await openToolPage(driver, '/tools/process-manager', 'process-manager')
      await until('the process table', () => driver.executeScript("return Boolean(document.querySelector('[data-processes]'))"), 60000)
      const search = await driver.findElement(By.css('#process-search-input'))
      await search.sendKeys(String(child.pid))
      const row = `[data-pids="${child.pid}"]`
      await until('the child by its PID', () => driver.executeScript('return Boolean(document.querySelector(arguments[0]))', row), 20000)
      await press(driver, `${row} [data-pin]`)
      await until('one pinned', async () => (await text(driver, '[data-tile="pinned"]')) === '1')
      // Without the search the child's group (every sleep of this machine) comes first.
      await driver.executeScript("const i = document.querySelector('#process-search-input'); i.value = ''; i.dispatchEvent(new Event('input'))")
      await until('the pinned group first', async () => {
        const first = await driver.executeScript("return document.querySelector('[data-processes] tbody tr')?.dataset.pids")
        return first && first.split(',').length > 0 && first.split(',').includes(String(child.pid)) && (await driver.executeScript("return document.querySelectorAll('[data-processes] tbody tr').length")) > 1
      }, 20000)
      await search.sendKeys(String(child.pid))
      await until('the child alone again', () => driver.executeScript('return Boolean(document.querySelector(arguments[0]))', row), 20000)

      await driver.findElement(By.css(`${row} [data-actions]`)).click()
      await until('the menu', () => driver.executeScript("return Boolean(document.querySelector('[data-action=\"details\"]'))"))
      await driver.findElement(By.css('[data-action="details"]')).click()
      await until('the details', async () => (await text(driver, '[data-detail="pid"]')) === String(child.pid), 20000)
      assert.equal(await text(driver, '[data-detail="cmd"]'), '/bin/sleep 300')
      await screenshot(driver, 'process-details.png')
      await press(driver, '[data-details-end]')
      await until('the end dialog', () => driver.executeScript("return Boolean(document.querySelector('[data-confirm-end]'))"))
      await press(driver, '[data-confirm-end]')
      await waitToast(driver, `Process sleep (${child.pid}) terminated`, 30000)
      const kills = toolCalls(profile, 'taskkill.exe')
      assert.deepEqual(kills.at(-1).argv.slice(1), ['/PID', String(child.pid), '/F'])

      await driver.findElement(By.css('[data-tab="startup"]')).click()
      await until('the startup panel', () => driver.executeScript("return Boolean(document.querySelector('[data-open-add]'))"))
      await press(driver, '[data-open-add]')
      await until('the add dialog', () => driver.executeScript("return Boolean(document.querySelector('[data-browse]'))"))
      queueDialog(profile, { kind: 'open', answer: 'C:\\Tools\\my app.exe' })
      await press(driver, '[data-browse]')
      await until('the browsed file', () => driver.executeScript("return document.querySelector('[data-entry-command]').value === '\"C:\\\\Tools\\\\my app.exe\"'"), 20000)
      assert.equal(await driver.executeScript("return document.querySelector('[data-entry-name]').value"), 'my app')
      await press(driver, '[data-add-entry]')
      await waitToast(driver, 'Startup entry added', 20000)
      await until('the new entry', () => driver.executeScript("return Boolean(document.querySelector('[data-entry=\"my app\"] [data-switch]'))"), 20000)
      const RUN = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run'
      const APPROVED = 'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run'
      assert.equal(registryValue(profile, 'HKEY_CURRENT_USER', RUN, 'my app').value, '"C:\\Tools\\my app.exe"')

      await press(driver, '[data-entry="my app"] [data-switch]')
      await waitToast(driver, 'my app disabled', 20000)
      assert.equal(registryValue(profile, 'HKEY_CURRENT_USER', APPROVED, 'my app').hex, '030000000000000000000000')
      await press(driver, '[data-entry="my app"] [data-remove]')
      await waitToast(driver, 'Startup entry removed', 20000)
      assert.equal(registryValue(profile, 'HKEY_CURRENT_USER', RUN, 'my app'), undefined)
      await screenshot(driver, 'startup-entries.png')
    } finally {
      child.kill()
      await session.close()
    }
  })
})
