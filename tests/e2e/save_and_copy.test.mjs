// Saving and copying in the real MyKestrix window on the laptop sample, with the real helper:
// the desktop's own save dialog (answered with the keyboard through xdotool) opens in the
// user's Documents and the CSV log and a chart's PNG land there; a path outside the folders
// the application may write is refused with a toast. Copy System Info, Copy devices and
// Copy JSON put their texts on the X clipboard, read back with xclip.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { cpSync, existsSync, readFileSync, readdirSync, statSync } from 'node:fs'
import { dirname, join } from 'node:path'
import {
  documents, fresh, makeProfile, press, removeFolders, root, screenshot, start, startupEnd, text, toastTitles, until,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP

// The laptop sample over the shipped profile: a static hardware report, so what the pages
// copy can be compared exactly.
function laptopProfile() {
  const profile = makeProfile({ live_classes: false })
  const built = program ? join(dirname(program), 'machine-samples', 'laptop') : null
  const sample = built && existsSync(built) ? built : join(root, 'platform', 'linux', 'machine-samples', 'laptop')
  cpSync(sample, profile, { recursive: true, filter: (src) => !src.endsWith('machine.json') })
  return profile
}

const clipboard = () => execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 10000 })
const toastShown = (driver, title, ms = 30000) =>
  until(`the toast "${title}"`, async () => (await toastTitles(driver)).includes(title), ms)

// Answers the save dialog the page opened: focus it (no window manager does here), then the
// keys. The dialog's title is the one Windows gives an untitled save dialog.
function answerSaveDialog(...keys) {
  execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Save As$', 'windowfocus', '--sync'], { timeout: 20000 })
  for (const k of keys) {
    if (k.type) execFileSync('xdotool', ['type', '--delay', '20', k.type], { timeout: 20000 })
    else execFileSync('xdotool', ['key', k], { timeout: 10000 })
  }
}

const filesIn = (folder, extension) => (existsSync(folder) ? readdirSync(folder).filter((f) => f.endsWith(extension)) : [])

describe('saving and copying in the real window', { timeout: 300000 }, () => {
  after(removeFolders)

  it('saves the CSV log and a chart PNG into Documents, refuses a path outside, and copies three texts', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    const profile = laptopProfile()
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)

      // Copy System Info (advanced mode): the button reads "Copied" and the clipboard holds
      // the laptop's lines.
      await until('the dashboard', () => press(driver, '[data-mode="advanced"]'))
      await until('the Copy System Info button', () => driver.executeScript(
        "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Copy System Info'); if (b) b.click(); return !!b"))
      await until('"Copied" on the button', () => driver.executeScript(
        "return [...document.querySelectorAll('button')].some((e) => e.textContent.trim() === 'Copied')"), 10000)
      const info = clipboard().split('\n')
      assert.deepEqual(info.slice(0, 4), ['System Information', '==================', 'Manufacturer: KestrixWorks', 'Model: Kestrix Aero 14 (K14-AMD)'])
      assert.ok(info.includes('CPU: AMD Ryzen 7 7840HS w/ Radeon 780M Graphics'), info.join('\n'))
      assert.ok(info.includes('GPU: AMD Radeon 780M Graphics'), info.join('\n'))

      // Copy devices: one block per listed device, as many as the toast counts.
      assert.ok(await until('the Drivers Download item', () => press(driver, '#nav-drivers-download')))
      await until('the device list', () => driver.executeScript(
        "const b = document.querySelector('[data-copy-devices]'); return !!b && !b.disabled"), 30000)
      await press(driver, '[data-copy-devices]')
      const copiedToast = await until('the copy toast', async () => (await toastTitles(driver)).find((t) => /^Copied \d+ devices to clipboard$/.test(t)), 10000)
      const count = Number(copiedToast.match(/\d+/)[0])
      const blocks = clipboard().split('\n---\n')
      assert.equal(blocks.length, count)
      assert.ok(blocks.every((b) => b.startsWith('Name: ') && b.includes('\nDevice ID: ')), blocks[0])
      // The devices are the laptop's the dashboard shows: its Radeon graphics.
      assert.ok(blocks.some((b) => b.startsWith('Name: AMD Radeon 780M Graphics\n')), blocks.map((b) => b.split('\n')[0]).join(' | '))

      // Copy JSON: the viewer's text, exactly.
      await driver.executeScript("document.querySelector('#app').__vue_app__.config.globalProperties.$router.push('/test')")
      await until('the inspector', () => driver.executeScript("return !!document.querySelector('[data-copy-json]')"), 20000)
      await press(driver, '[data-view="cpu"]')
      const viewer = await until('the CPU data', async () => {
        const t = await text(driver, '[data-viewer]')
        return t && t.includes('7840HS') ? t : null
      })
      await press(driver, '[data-copy-json]')
      await until('the JSON on the clipboard', () => clipboard().trim() === viewer, 10000)
      assert.equal(JSON.parse(clipboard()).name, 'AMD Ryzen 7 7840HS w/ Radeon 780M Graphics')

      // The CSV log through the real save dialog: it offers the default name in Documents.
      assert.ok(await press(driver, '#nav-monitoring'))
      await until('the logging button', () => driver.executeScript(
        "const b = document.getElementById('btn-logging'); return !!b && !b.disabled"), 30000)
      await press(driver, '#btn-logging')
      answerSaveDialog('Return')
      const folder = documents(profile)
      const csvName = await until('the CSV log in Documents', () => filesIn(folder, '.csv')[0], 20000)
      assert.match(csvName, /^monitoring_log_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.csv$/)
      const lines = await until('three log rows', () => {
        const l = readFileSync(join(folder, csvName), 'utf8').split('\n').filter(Boolean)
        return l.length >= 4 ? l : null
      }, 30000)
      assert.equal(lines[0].split(',')[0], 'Timestamp')
      assert.equal(lines[1].split(',').length, 37)
      await press(driver, '#btn-logging')
      await until('logging to stop', async () => (await text(driver, '#btn-logging')) === 'Start Logging', 10000)

      // A chart's PNG through the same dialog.
      await press(driver, '[data-export-menu="cpuTempChartContainer"]')
      await until('the PNG entry', () => press(driver, '[data-export-png="cpuTempChartContainer"]'), 10000)
      answerSaveDialog('Return')
      const pngName = await until('the PNG in Documents', () => {
        const [name] = filesIn(folder, '.png')
        return name && statSync(join(folder, name)).size > 100 ? name : null
      }, 30000)
      assert.deepEqual([...readFileSync(join(folder, pngName)).subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])

      // A path outside the folders the application may write: refused, with a toast.
      const outside = fresh('mk-outside-')
      await press(driver, '#btn-logging')
      answerSaveDialog('ctrl+a', { type: join(outside, 'refused.csv') }, 'Return')
      await toastShown(driver, 'Could not start logging')
      assert.deepEqual(readdirSync(outside), [])
      assert.equal(await text(driver, '#btn-logging'), 'Start Logging')
      await screenshot(driver, 'save-refused-toast.png')
    } finally {
      await session.close()
    }
  })
})
