// The on-screen display against the real MyKestrix and its real helper: a touchpad-off WMI
// event injected into the hardware-monitor stand-in shows one card in the OSD window, in the
// chosen OSD theme, which hides itself again; with the OSD switched off ("osd-toggled"
// false) an event shows nothing.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, renameSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { artifacts, makeProfile, removeFolders, sleep, start, startupEnd, text, until, USER } from './app_session.mjs'

const program = process.env.MYKESTRIX_APP

// The store file of the settings, where the application keeps it.
function writeSettings(profile, values) {
  const dir = join(profile, 'drives', 'c', 'Users', USER, 'AppData', 'Roaming', 'KestrixWorks.MyKestrixV1')
  mkdirSync(dir, { recursive: true })
  writeFileSync(join(dir, 'settings.json'), JSON.stringify(values))
}

// An event file for the stand-in's event folder, renamed into place whole.
let dropped = 0
function injectWmiEvent(profile, data) {
  const dir = join(profile, 'hwmon', 'events')
  mkdirSync(dir, { recursive: true })
  const name = `${String(++dropped).padStart(3, '0')}.json`
  writeFileSync(join(dir, `.${name}`), JSON.stringify({ type: 'WMI_EVENT', data, message: 'Touchpad state changed', details: null }))
  renameSync(join(dir, `.${name}`), join(dir, name))
}

// The whole screen as the display shows it. Not through WebDriver: the card hides itself
// after a moment, and a WebDriver screenshot of a hidden view never answers.
function screenCapture(name) {
  mkdirSync(artifacts, { recursive: true })
  execFileSync('import', ['-window', 'root', join(artifacts, name)], { timeout: 20000, stdio: 'ignore' })
}

// Calls through the page's own bridge, answering {ok, value}.
const call = (driver, cmd, args = {}) => driver.executeAsyncScript(
  'const done = arguments[arguments.length - 1]; window.__MK_IPC__.invoke(arguments[0], arguments[1]).then((v) => done({ ok: true, value: v }), (e) => done({ ok: false, value: String(e) }))',
  cmd, args)

describe('On-screen display', { timeout: 300000 }, () => {
  after(removeFolders)

  it('shows one touchpad card in the chosen theme, hides it, and shows nothing once switched off', async () => {
    const profile = makeProfile()
    writeSettings(profile, { firstRunTourCompleted: true, osdEnabled: true, osdTheme: 'ocean', osdPosition: 'bottom-right', osdSize: 100 })
    const { driver, close } = await start(program, profile)
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      const main = await driver.getWindowHandle()
      // The start-up prewarms the OSD window; WebDriver lists it once it exists.
      const osd = await until('the OSD window under WebDriver', async () => (await driver.getAllWindowHandles()).find((h) => h !== main))
      const osdVisible = async () => (await call(driver, 'plugin:window|is_visible', { label: 'osd' })).value
      await until('the prewarmed OSD window to hide itself', async () => (await osdVisible()) === false, 20000)

      await driver.switchTo().window(osd)
      assert.match(await driver.getCurrentUrl(), /osd\.html$/)
      await driver.switchTo().window(main)
      // The listener started at start-up: wait until the helper delivers events.
      injectWmiEvent(profile, [0, 0, 34])
      injectWmiEvent(profile, [0, 0, 34])
      await until('the OSD window shown', osdVisible, 30000)
      const shownAt = Date.now()

      await driver.switchTo().window(osd)
      const card = await until('the touchpad card', () => driver.executeScript(`
        const c = document.getElementById('osd-card')
        return c ? { text: c.querySelector('.osd-text').textContent, label: c.querySelector('.osd-label').textContent,
          state: c.className, root: document.documentElement.className,
          visible: getComputedStyle(document.documentElement).getPropertyValue('--osd-visible').trim(),
          disabledColour: getComputedStyle(document.documentElement).getPropertyValue('--osd-disabled').trim() } : null`), 10000)
      assert.deepEqual({ text: card.text, label: card.label }, { text: 'Disabled', label: 'Touchpad' })
      assert.match(card.state, /\bdisabled\b/)
      assert.match(card.root, /\btheme-ocean\b/)
      assert.equal(card.disabledColour.toLowerCase(), '#ef4444', "the ocean theme's colour for off")
      screenCapture('osd-touchpad-disabled.png')
      // The base size at scale 1, 20 pixels in from the bottom-right corner of the screen.
      const [width, height] = await driver.executeScript('return [innerWidth, innerHeight]')
      assert.deepEqual([width, height], [160, 102])
      const screenSize = await driver.executeScript('return [screen.width, screen.height]')
      assert.deepEqual((await call(driver, 'plugin:window|outer_position', { label: 'osd' })).value,
        { x: screenSize[0] - 160 - 20, y: screenSize[1] - 102 - 20 })
      const latest = await call(driver, 'get_latest_osd_data')
      assert.deepEqual(latest.value, {
        osd_type: 'touchpad', value: 'false', theme: 'ocean', opacity: 100, bg_opacity: 80, size: 100, position: 'bottom-right',
      })
      await driver.switchTo().window(main)

      await until('the OSD window hidden again', async () => (await osdVisible()) === false, 20000)
      const hiddenAfter = Date.now() - shownAt
      assert.ok(hiddenAfter >= 1500, `hidden after ${hiddenAfter} ms: the card was not on screen for 1.5 s`)
      // The second, identical event showed no second card: one notice only.
      await sleep(500)
      assert.equal(await osdVisible(), false, 'a second card came up')

      // Switched off from the tray: the pages get "osd-toggled" false.
      await call(driver, 'plugin:event|emit', { event: 'osd-toggled', payload: false })
      injectWmiEvent(profile, [0, 0, 17])
      await sleep(3000)
      assert.equal(await osdVisible(), false, 'the OSD showed a card while switched off')
      const after = await call(driver, 'get_latest_osd_data')
      assert.equal(after.value.value, 'false', 'a show_osd was asked for while the OSD was off')
    } finally {
      await close()
    }
  })
})
