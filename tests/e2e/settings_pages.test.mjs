// The Settings and Appearance pages in the real MyKestrix: theme and background apply at
// once and, with auto-save off, reach settings.json only through "Save Settings"; "Reset to
// Defaults" writes every key; the auto-start switch shows the Run value of the profile's
// registry and writes it. Then one screenshot per background type (test-artifacts/), the
// shooting stars stopping when another background is chosen, and "Replay Tour".
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import {
  makeProfile, press, removeFolders, screenshot, sleep, start, startupEnd, text, until,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const RUN = 'Software\\Microsoft\\Windows\\CurrentVersion\\Run'
const SETTING_KEYS = [
  'updateInterval', 'autoSave', 'autoUpdate', 'autoStart', 'loggingEnabled', 'osdEnabled', 'osdDisplay', 'osdTheme',
  'osdOpacity', 'osdBgOpacity', 'osdSize', 'osdPosition', 'minimizeToTrayConfirmed', 'firstRunTourCompleted', 'theme',
  'background', 'alerts',
]

function findFile(root, name) {
  return execFileSync('find', [root, '-name', name], { encoding: 'utf8' }).trim().split('\n')[0] || null
}

// The Run key of the current user in the profile's registry file.
function runKey(hive) {
  let key = hive.HKEY_CURRENT_USER
  for (const part of RUN.split('\\')) key = Object.entries(key?.subkeys ?? {}).find(([k]) => k.toLowerCase() === part.toLowerCase())?.[1]
  return key
}
const runValues = (profile) => runKey(JSON.parse(readFileSync(join(profile, 'registry.json'), 'utf8')))?.values ?? []
function clearRunValues(profile) {
  const file = join(profile, 'registry.json')
  const hive = JSON.parse(readFileSync(file, 'utf8'))
  runKey(hive).values = []
  writeFileSync(file, JSON.stringify(hive))
}

const rootThemes = (driver) =>
  driver.executeScript("return [...document.documentElement.classList].filter((c) => c.startsWith('theme-'))")
const cssVar = (driver, name) =>
  driver.executeScript('return getComputedStyle(document.documentElement).getPropertyValue(arguments[0]).trim()', name)
const switchState = (driver, id) =>
  driver.executeScript('return document.getElementById(arguments[0])?.dataset.state ?? null', id)
const starCount = (driver) => driver.executeScript("return document.querySelectorAll('[data-shooting-star]').length")

async function openPage(driver, button, page) {
  assert.ok(await press(driver, button), `no ${button}`)
  await until(`the ${page} page`, async () => (await driver.executeScript(`return document.querySelector('main [data-page="${page}"]') !== null && !document.getElementById('${page}-loading')`)))
}

describe('the Settings and Appearance pages in the real application', { timeout: 300000 }, () => {
  after(removeFolders)

  it('applies theme and background at once, stores them on Save, resets every key and follows the Run value', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    const profile = makeProfile()
    // The store file appears with the first save.
    const stored = () => {
      const file = findFile(profile, 'settings.json')
      return file ? JSON.parse(readFileSync(file, 'utf8')) : {}
    }
    const backdrop = (driver) => driver.executeScript("return document.getElementById('app-background').dataset.background")
    let session = null
    // A new run of the application on the same profile, past its start-up.
    const restart = async () => {
      if (session) await session.close()
      session = await start(program, profile)
      assert.equal(await startupEnd(session.driver), 'ready')
      return session.driver
    }
    const chooseOcean = async (driver) => {
      await openPage(driver, '#btn-open-appearance', 'appearance')
      await press(driver, '[data-theme-choice="ocean"]')
      await until('the ocean theme on the root', async () => (await rootThemes(driver)).join() === 'theme-ocean')
      assert.equal(await cssVar(driver, '--background'), '#0c1929')
      await press(driver, '[data-background-choice="gradient-ocean"]')
      await until('the ocean backdrop', async () => (await backdrop(driver)) === 'gradient-ocean')
    }
    try {
      let driver = await restart()
      // The back end turns start at login on at set-up (autoStart is on by default); with the
      // Run value taken away behind its back the switch must say off, whatever the setting says.
      await until('the Run value written at set-up', () => runValues(profile).some((v) => v.name === 'MyKestrix'))
      clearRunValues(profile)

      await openPage(driver, '#nav-settings', 'settings')
      assert.equal(await text(driver, 'main h1'), 'Settings')
      await until('the auto-start switch off', async () => (await switchState(driver, 'switch-auto-start')) === 'unchecked')
      assert.notEqual(stored().autoStart, false, 'the stored setting still says on')
      await press(driver, '#switch-auto-start')
      await until('the Run value back', () => runValues(profile).find((v) => v.name === 'MyKestrix'))
      const value = runValues(profile).find((v) => v.name === 'MyKestrix').value
      assert.match(value, /^".*MyKestrix.*"/)
      await until('the switch on', async () => (await switchState(driver, 'switch-auto-start')) === 'checked')
      await press(driver, '#switch-auto-start')
      await until('the Run value gone', () => !runValues(profile).some((v) => v.name === 'MyKestrix'))
      await until('autoStart stored off', () => stored().autoStart === false)

      await press(driver, '#switch-auto-save')
      await until('autoSave stored off', () => stored().autoSave === false)
      const before = stored()

      // Unsaved with auto-save off: applied at once, gone after a restart.
      await chooseOcean(driver)
      assert.equal(await driver.executeScript("return document.querySelectorAll('[data-theme-choice]').length"), 14)
      assert.equal(await driver.executeScript("return document.querySelectorAll('[data-background-choice]').length"), 20)
      await screenshot(driver, 'appearance-ocean.png')
      await sleep(500)
      assert.deepEqual(stored(), before, 'nothing is written while auto-save is off')
      driver = await restart()
      assert.deepEqual(await rootThemes(driver), ['theme-mykestrix'], 'the unsaved theme did not last')
      assert.equal(await backdrop(driver), 'solid-carbon', 'the unsaved background did not last')

      // Saved: it lasts.
      await openPage(driver, '#nav-settings', 'settings')
      await chooseOcean(driver)
      await openPage(driver, '#nav-settings', 'settings')
      assert.deepEqual(await rootThemes(driver), ['theme-ocean'], 'opening Settings keeps the unsaved theme')
      await press(driver, '#btn-save-settings')
      await until('the save result', () => text(driver, '#save-result'))
      assert.equal(await text(driver, '#save-result'), 'Settings saved successfully!')
      assert.equal(stored().theme, 'ocean')
      assert.equal(stored().background, 'gradient-ocean')
      await screenshot(driver, 'settings-saved.png')
      driver = await restart()
      assert.deepEqual(await rootThemes(driver), ['theme-ocean'], 'the saved theme lasts')
      assert.equal(await backdrop(driver), 'gradient-ocean', 'the saved background lasts')

      await openPage(driver, '#nav-settings', 'settings')
      await press(driver, '#btn-reset-settings')
      await until('the reset result', () => text(driver, '#reset-result'))
      assert.equal(await text(driver, '#reset-result'), 'Settings reset to defaults successfully!')
      const reset = stored()
      for (const key of SETTING_KEYS) assert.ok(key in reset, `reset writes ${key}`)
      assert.equal(reset.theme, 'mykestrix')
      assert.equal(reset.background, 'solid-carbon')
      assert.equal(reset.autoSave, true)
      assert.equal(reset.osdPosition, 'top-left')
      assert.deepEqual(reset.alerts, {
        enabled: false, cpuTempThreshold: 85, gpuTempThreshold: 85, cpuUsageThreshold: 95, ramUsageThreshold: 90,
        diskUsageThreshold: 95, cooldownSeconds: 60, driverUpdateCheck: true, driverUpdateFrequency: 'monthly', lastDriverCheck: 0,
      })
      assert.deepEqual(await rootThemes(driver), ['theme-mykestrix'])
      assert.equal(await backdrop(driver), 'solid-carbon')
    } finally {
      await session?.close()
    }
  })

  it('draws each background type and stops the shooting stars when another is chosen', async () => {
    const profile = makeProfile()
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready')
      await openPage(driver, '#nav-settings', 'settings')
      await openPage(driver, '#btn-open-appearance', 'appearance')
      const choose = async (id, type) => {
        await press(driver, `[data-background-choice="${id}"]`)
        await until(`the ${id} backdrop`, () => driver.executeScript(
          "const b = document.getElementById('app-background'); return b.dataset.background === arguments[0] && b.dataset.backgroundType === arguments[1]", id, type))
      }
      await driver.executeScript("document.querySelector('[data-card=\"backgrounds\"]').scrollIntoView()")
      for (const [id, type] of [['solid-navy', 'solid'], ['telemetry-grid-dark', 'gradient'], ['galaxy', 'galaxy']]) {
        await choose(id, type)
        await screenshot(driver, `background-${type}.png`)
      }

      await choose('shooting-stars', 'shooting-stars')
      await until('a shooting star', async () => (await starCount(driver)) > 0, 20000)
      const moved = await driver.executeAsyncScript(`
        const done = arguments[0]
        const star = () => document.querySelector('[data-shooting-star]')?.style.transform
        const first = star()
        setTimeout(() => done([first, star()]), 300)`)
      assert.notEqual(moved[0], moved[1], 'the stars move')
      await screenshot(driver, 'background-shooting-stars.png')
      await choose('galaxy', 'galaxy')
      assert.equal(await starCount(driver), 0)
      // Longer than the longest pause between two new stars: none comes back.
      await sleep(5000)
      assert.equal(await starCount(driver), 0, 'no star after another background was chosen')

      await choose('darkveil', 'darkveil')
      const webgl = await until('the veil started', async () => {
        const s = await driver.executeScript("return document.querySelector('[data-background-layer=\"darkveil\"]')?.dataset.webgl ?? null")
        return s && s !== 'starting' ? s : null
      })
      assert.equal(webgl, 'running', 'the veil draws with WebGL')
      assert.equal(await driver.executeScript("return document.querySelectorAll('[data-background-layer=\"darkveil\"] canvas').length"), 1)
      await sleep(1000)
      await screenshot(driver, 'background-darkveil.png')
      await choose('solid-carbon', 'solid')
      assert.equal(await driver.executeScript("return document.querySelectorAll('canvas').length"), 0, 'the veil leaves with its canvas')

      // "Replay Tour" clears the flag and starts the whole page again at "/".
      await openPage(driver, '#nav-settings', 'settings')
      await driver.executeScript('window.__beforeReplay = true')
      await press(driver, '#btn-replay-tour')
      await until('the page loaded anew', () => driver.executeScript('return window.__beforeReplay === undefined'), 20000)
      assert.equal(await startupEnd(driver), 'ready')
      const file = findFile(profile, 'settings.json')
      assert.equal(JSON.parse(readFileSync(file, 'utf8')).firstRunTourCompleted, false)
      await until('the home page', () => driver.executeScript("return document.querySelector('main [data-page]')?.dataset.page === 'dashboard'"))
    } finally {
      await session.close()
    }
  })
})
