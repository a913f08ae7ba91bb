// The first-run tour in the real MyKestrix window with the real helper: the welcome dialog on
// a first start, "Start Guided Tour", the 11 stops across the pages, Finish storing
// `firstRunTourCompleted`, and no dialog on the next start. The machine's serial is unknown to
// the warranty service (a local HTTPS server, certificate made at test time, trusted through
// the profile's services.json): its registration prompt waits for the tour's end.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { cpSync, existsSync, readFileSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { join } from 'node:path'
import { Key, Origin } from 'selenium-webdriver'
import {
  appData, fresh, makeCertificates, makeProfile, removeFolders, root, screenshot, sleep, start, startupEnd, text, until,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const SERIAL = 'KX14A2501234'

// Each stop: its title, the page it is shown on and the element it highlights.
const STOPS = [
  ['MyKestrix Navigation', 'dashboard', 'sidebar-nav'],
  ['Dashboard Home', 'dashboard', 'nav-home'],
  ['Historical Monitoring', 'dashboard', 'nav-monitoring'],
  ['Start a Capture Session', 'monitoring', 'btn-logging'],
  ['Device Tools', 'monitoring', 'nav-tools'],
  ['Screen Mirror', 'tools', 'tool-screen-mirror'],
  ['Game Launcher', 'tools', 'tool-game-launcher'],
  ['Drivers Download', 'tools', 'nav-drivers-download'],
  ['Driver Search', 'drivers-download', 'drivers-search-input'],
  ['Application Settings', 'drivers-download', 'nav-settings'],
  ['Tour Complete', 'drivers-download', 'centred'],
]

// The warranty service: every serial is unknown.
function startWarrantyService(certs) {
  const seen = []
  const server = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    let body = ''
    req.on('data', (c) => { body += c })
    req.on('end', () => {
      seen.push({ url: req.url, body })
      if (req.url !== '/w/master/req_cek') { res.writeHead(404).end(); return }
      res.writeHead(200, { 'Content-Type': 'application/json' })
        .end(JSON.stringify({ result: '0', message: 'Serial Number Not Found', data: [] }))
    })
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, port: server.address().port })))
}

// A first start of the laptop sample (its BIOS serial) against the local warranty service.
function firstStartProfile(certs, origin) {
  const profile = makeProfile({ live_classes: false }, { firstStart: true })
  const laptop = join(root, 'platform', 'linux', 'machine-samples', 'laptop')
  for (const part of ['wmi', 'battery.json', 'displays.json']) cpSync(join(laptop, part), join(profile, part), { recursive: true })
  writeFileSync(join(profile, 'services.json'), JSON.stringify({ CA_FILE: certs.ca, WARRANTY_BASE_URL: `${origin}/w` }))
  return profile
}

// What the window shows now: the open dialogs' titles, the tour popover's title, progress and
// button texts, the highlighted element and the page in the main area.
const view = (driver) => driver.executeScript(`
  const pop = document.querySelector('.driver-popover')
  const active = document.querySelector('.driver-active-element')
  const main = document.querySelector('main')
  const page = main?.querySelector('[data-page]')?.dataset.page ?? (main?.querySelector('#monitoring-page') ? 'monitoring' : null)
  return {
    dialogs: [...document.querySelectorAll('[role=alertdialog] h2')].map((h) => h.textContent.trim()),
    title: pop?.querySelector('.driver-popover-title')?.textContent.trim() ?? null,
    progress: pop?.querySelector('.driver-popover-progress-text')?.textContent.trim() ?? null,
    next: pop?.querySelector('.driver-popover-next-btn')?.textContent.trim() ?? null,
    back: pop?.querySelector('.driver-popover-prev-btn')?.textContent.trim() ?? null,
    target: active ? (active.id === 'driver-dummy-element' ? 'centred' : active.id) : null,
    targetText: active?.textContent.trim() ?? null,
    page,
  }`)

const clickNext = (driver) => driver.executeScript("document.querySelector('.driver-popover .driver-popover-next-btn').click()")

const storedSettings = (profile) => {
  const file = appData(profile, 'settings.json')
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {}
}

describe('the first-run tour in the real window', { timeout: 300000 }, () => {
  let certs
  let service
  let origin

  before(async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    certs = makeCertificates(fresh('mk-tour-certs-'))
    service = await startWarrantyService(certs)
    origin = `https://127.0.0.1:${service.port}`
  })
  after(() => {
    service?.server.close()
    removeFolders()
  })

  it('welcome, Start Guided Tour, 11 stops across the pages, Finish stores the flag and then the warranty prompt shows', async () => {
    const profile = firstStartProfile(certs, origin)
    let session = await start(program, profile)
    try {
      const { driver } = session
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      await until('the welcome dialog', async () => (await view(driver)).dialogs.includes('Set Up MyKestrix Tour'), 20000)
      await until('the warranty lookup', () => service.seen.some((r) => r.url === '/w/master/req_cek' && r.body === `serial=${SERIAL}`), 30000)
      await sleep(1000)
      assert.deepEqual((await view(driver)).dialogs, ['Set Up MyKestrix Tour'], 'the registration prompt came over the welcome dialog')
      await screenshot(driver, 'tour-welcome.png')

      assert.ok(await driver.executeScript("const b = document.querySelector('#tour-start'); if (b) b.click(); return !!b"))
      // Escape and a click on the overlay leave the tour where it is.
      const first = await until('the first stop', async () => {
        const v = await view(driver)
        return v.title === STOPS[0][0] ? v : null
      }, 20000)
      assert.deepEqual([first.progress, first.next, first.back, first.dialogs], ['1 of 11', 'Next', 'Back', []])
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await driver.actions().move({ x: 900, y: 600, origin: Origin.VIEWPORT }).click().perform()
      await sleep(800)
      assert.equal((await view(driver)).title, STOPS[0][0], 'Escape or the overlay ended the tour')
      assert.deepEqual(storedSettings(profile), {}, 'nothing is stored before the tour ends')

      const settingsShipped = await driver.executeScript("return !!document.querySelector('#nav-settings')")
      const seen = []
      for (let i = 0; i < STOPS.length; i++) {
        const v = await until(`stop ${i + 1}`, async () => {
          const now = await view(driver)
          return now.title === STOPS[i][0] && now.target ? now : null
        }, 20000)
        seen.push([v.title, v.page, v.target])
        // The capture stop points at a button that starts something, not at one reading "Stop".
        if (v.target === 'btn-logging') assert.equal(v.targetText, 'Start Logging')
        assert.equal(v.progress, `${i + 1} of 11`)
        assert.deepEqual(v.dialogs, [], `a dialog came up during stop ${i + 1}`)
        if (i === 0) await screenshot(driver, 'tour-sidebar.png')
        if (i === 5) await screenshot(driver, 'tour-tools-screen-mirror.png')
        if (i === 8) await screenshot(driver, 'tour-driver-search.png')
        if (i < STOPS.length - 1) {
          assert.equal(v.next, 'Next')
          await clickNext(driver)
        } else {
          assert.equal(v.next, 'Finish')
          await screenshot(driver, 'tour-complete.png')
        }
      }
      // The Settings entry is there once this build ships the Settings page; until then the
      // stop shows in the middle.
      const expected = STOPS.map((s) => (s[2] === 'nav-settings' && !settingsShipped ? [s[0], s[1], 'centred'] : s))
      assert.deepEqual(seen, expected)

      await clickNext(driver)
      await until('the tour gone', async () => (await view(driver)).title === null, 10000)
      await until('firstRunTourCompleted stored', () => storedSettings(profile).firstRunTourCompleted === true, 10000)
      await until('the registration prompt after the tour', async () => (await view(driver)).dialogs.includes('Warranty Status Not Found'), 10000)
      await screenshot(driver, 'tour-then-warranty-prompt.png')
      await session.close()
      session = null

      // The next start offers no tour; the prompt comes at once.
      session = await start(program, profile)
      const again = session.driver
      assert.equal(await startupEnd(again), 'ready', `start-up failed: ${await text(again, '#startup-error')}`)
      await until('the registration prompt on the next start', async () => (await view(again)).dialogs.includes('Warranty Status Not Found'), 30000)
      assert.deepEqual((await view(again)).dialogs, ['Warranty Status Not Found'])
      assert.equal((await view(again)).title, null)
    } catch (error) {
      if (session) await screenshot(session.driver, 'tour-failure.png').catch(() => {})
      throw error
    } finally {
      await session?.close()
    }
  })
})
