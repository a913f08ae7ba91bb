// The Drivers backup page against the real MyKestrix and its real helper; pnputil is the
// recording tool fake in the test's machine profile and the folder dialog is answered from
// the profile's queue.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import {
  currentPath, makeProfile, press, removeFolders, screenshot, start, startupEnd, text, until, windowsFile,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL

function installTool(profile, relative, answers) {
  const place = join(profile, 'drives', 'c', 'Windows', 'System32', ...relative.split('/'))
  mkdirSync(dirname(place), { recursive: true })
  copyFileSync(fakeTool, place)
  mkdirSync(join(profile, 'tools'), { recursive: true })
  writeFileSync(join(profile, 'tools', `${place.split('/').at(-1)}.json`), JSON.stringify({ answers }))
}

const toolCalls = (profile, tool) => {
  const log = join(profile, 'tools', 'calls.jsonl')
  if (!existsSync(log)) return []
  return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((c) => c.tool === tool)
}

describe('driver pages', { timeout: 300000 }, () => {
  after(removeFolders)

  it('Drivers backup: a restore from a queued folder answered "up-to-date" reads as already up to date', async () => {
    const profile = makeProfile()
    installTool(profile, 'pnputil.exe', [{ stdout: 'Adding driver package:  wifi.inf\r\nDriver package is up-to-date.\r\n' }])
    const folder = windowsFile(profile, 'C:\\DriverStore Copy')
    mkdirSync(folder, { recursive: true })
    writeFileSync(join(folder, 'wifi.inf'), '[Version]\r\n')
    mkdirSync(join(profile, 'dialogs'), { recursive: true })
    writeFileSync(join(profile, 'dialogs', '01.json'), JSON.stringify({ kind: 'open', answer: 'C:\\DriverStore Copy' }))
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      assert.ok(await until('the Tools item', () => press(driver, '#nav-tools')))
      await until('the Tools page', async () => (await currentPath(driver)) === 'tools')
      await press(driver, '[data-tool-route="/tools/drivers-backup"]')
      await until('the Drivers backup page', async () => (await currentPath(driver)) === 'drivers-backup', 20000)
      assert.equal(await text(driver, 'main [data-page="drivers-backup"] h1'), 'Drivers Backup')

      await press(driver, '[data-half="restore"] [data-select]')
      await until('the chosen folder', async () => (await text(driver, '[data-half="restore"] [data-folder]')) === 'C:\\DriverStore Copy', 20000)
      await press(driver, '[data-half="restore"] [data-run]')
      await until('the verdict', async () => (await text(driver, '[data-half="restore"] [data-message]')) === 'Drivers are already up to date', 60000)
      const calls = toolCalls(profile, 'pnputil.exe')
      assert.equal(calls.length, 1)
      assert.ok(calls[0].argv.join(' ').includes('/add-driver'), calls[0].argv.join(' '))
      await screenshot(driver, 'drivers-backup-restore.png')
    } finally {
      await session.close()
    }
  })
})
