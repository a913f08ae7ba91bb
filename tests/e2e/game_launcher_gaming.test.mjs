// The game launcher's gaming mode, settings drawer and catalogue metadata in the real
// MyKestrix: a pad of the machine profile driven by files this test drops in (as another
// process would), the keyboard, and a local HTTPS catalogue (token host and API, certificate
// made at test time and trusted through the profile's services.json). The games are the
// recording tool fake under seven names.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { join } from 'node:path'
import { By } from 'selenium-webdriver'
import {
  currentPath, fresh, makeCertificates, makeProfile, press, removeFolders, screenshot, sleep, start, startupEnd, text, toastTitles, until, USER, windowsFile,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL
const PAD = 'MyKestrix E2E Pad'
const NAMES = ['Aurora', 'Basalt', 'Cinder', 'Dune', 'Ember', 'Fjord', 'Glacier']

// The catalogue: tokens that expire in 200 s (inside the page's 5-minute margin, so every
// search renews), and one game record per searched name.
function startCatalogue(certs) {
  const seen = []
  let tokens = 0
  const server = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    let body = ''
    req.on('data', (c) => { body += c })
    req.on('end', () => {
      seen.push({ method: req.method, path: req.url.split('?')[0], authorization: req.headers.authorization ?? null, body })
      res.setHeader('Content-Type', 'application/json')
      if (req.url.startsWith('/oauth2/token')) {
        res.end(JSON.stringify({ access_token: `tok-${++tokens}`, expires_in: 200, token_type: 'bearer' }))
        return
      }
      const name = (/search "([^"]*)"/.exec(body) ?? [])[1]
      if (req.url !== '/v4/games' || !name) { res.writeHead(404).end('[]'); return }
      res.end(JSON.stringify([{
        id: 100 + NAMES.indexOf(name), name: `${name} Remastered`, summary: `The story of ${name}.`, first_release_date: 86400,
        cover: { id: 1, image_id: `co${name.toLowerCase()}` }, genres: [{ id: 5, name: 'Shooter' }, { id: 31, name: 'Adventure' }],
        involved_companies: [{ id: 1, developer: true, publisher: false, company: { id: 9, name: 'Kestrel Studio' } }],
      }]))
    })
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, port: server.address().port })))
}

const gameExe = (name) => `C:\\Games\\${name}\\${name.toLowerCase()}.exe`

// A profile with the pad, the catalogue's hosts and CA, and seven games in the library.
function gamingProfile(services) {
  const profile = makeProfile()
  writeFileSync(join(profile, 'services.json'), JSON.stringify(services))
  mkdirSync(join(profile, 'gamepad', 'input'), { recursive: true })
  writeFileSync(join(profile, 'gamepad', 'pads.json'), JSON.stringify([{ name: PAD }]))
  const games = NAMES.map((name, i) => {
    const exe = windowsFile(profile, gameExe(name))
    mkdirSync(join(exe, '..'), { recursive: true })
    copyFileSync(fakeTool, exe)
    writeFileSync(join(exe, '..', 'data.pak'), Buffer.alloc(3 * 1024 * 1024 + i))
    return {
      id: `game-${i + 1}`, name, executablePath: gameExe(name), platform: 'standalone', profileId: 'minimal',
      createdAt: '2026-12-01T10:00:00.000Z', updatedAt: '2026-12-01T10:00:00.000Z', playCount: 0, totalPlayTime: 0,
      isFavorite: false, isHidden: false, completionStatus: 'not_played',
    }
  })
  const store = windowsFile(profile, `C:\\Users\\${USER}\\AppData\\Roaming\\KestrixWorks.MyKestrixV1\\game-launcher.json`)
  mkdirSync(join(store, '..'), { recursive: true })
  writeFileSync(store, JSON.stringify({ games }))
  return { profile, store }
}

let dropped = 0
// Press and release, written as a dot-file and renamed into place.
function tap(profile, button) {
  const name = `${String(++dropped).padStart(4, '0')}.json`
  const dir = join(profile, 'gamepad', 'input')
  writeFileSync(join(dir, `.${name}`), JSON.stringify([{ button, pressed: true }, { button, pressed: false }]))
  renameSync(join(dir, `.${name}`), join(dir, name))
}

const gamingState = (driver) => driver.executeScript("return document.querySelector('[data-page=\"game-launcher\"]')?.dataset.gaming ?? null")
const focusedGame = (driver) => driver.executeScript("return document.querySelector('[data-gaming-grid] [data-focused]')?.dataset.gameCard ?? null")
const hostFullscreen = (driver) => driver.executeAsyncScript(
  `const done = arguments[arguments.length - 1];
   window.__MK_IPC__.invoke('plugin:window|is_fullscreen', {}).then(done, (e) => done('error: ' + e))`)
const launchedTools = (profile) => {
  const log = join(profile, 'tools', 'calls.jsonl')
  return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l).tool) : []
}
const storedGames = (store) => JSON.parse(readFileSync(store, 'utf8')).games

async function openLauncher(profile) {
  const session = await start(program, profile)
  const { driver } = session
  assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
  assert.ok(await until('the Tools item', () => press(driver, '#nav-tools')))
  await until('the Tools page', async () => (await currentPath(driver)) === 'tools')
  await press(driver, '#tool-game-launcher')
  await until('the Game Launcher page', async () => (await currentPath(driver)) === 'game-launcher', 20000)
  await until('seven game cards', async () => (await driver.executeScript("return document.querySelectorAll('[data-game-grid] [data-game-card]').length")) === 7, 20000)
  return session
}

// A window manager on the virtual display: without one no window ever enters full screen.
async function startWindowManager() {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' })
  await sleep(500)
  assert.equal(wm.exitCode, null, 'openbox did not start')
  return wm
}

describe('the game launcher gaming mode and settings drawer in the real application', { timeout: 540000 }, () => {
  let wm
  after(() => {
    wm?.kill()
    removeFolders()
  })

  it('the pad enters the gaming mode, moves the focus, launches the focused game and leaves; F11 and Escape too', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    assert.ok(fakeTool && existsSync(fakeTool), `the recording tool fake not found: ${fakeTool}`)
    wm = await startWindowManager()
    const { profile } = gamingProfile({})
    const session = await openLauncher(profile)
    const { driver } = session
    try {
      await until('the pad connected toast', async () => (await toastTitles(driver)).includes('Gamepad connected'), 20000)
      assert.equal(await hostFullscreen(driver), false)
      const width = await driver.executeScript('return window.innerWidth')

      tap(profile, 'south')
      await until('the gaming mode', async () => (await gamingState(driver)) === 'ready', 20000)
      await until('the window in full screen', async () => (await hostFullscreen(driver)) === true, 10000)
      await screenshot(driver, 'game-launcher-gaming-mode.png')
      const columns = await driver.executeScript("return getComputedStyle(document.querySelector('[data-gaming-grid]')).gridTemplateColumns.split(' ').length")
      assert.equal(columns, 4, `the full-screen window is ${await driver.executeScript('return window.innerWidth')} pixels wide (was ${width})`)
      assert.equal(await text(driver, '[data-game-count]'), '7 games')
      assert.match(await text(driver, '[data-key-hints]'), /D-Pad\/Stick Navigate/)
      assert.equal(await focusedGame(driver), 'game-1')

      // In 4 columns: right to the second, down to the sixth, down again stays, left to the fifth.
      const moves = [['dpad_right', 'game-2'], ['dpad_down', 'game-6'], ['dpad_down', 'game-6'], ['dpad_left', 'game-5'], ['dpad_up', 'game-1'], ['dpad_right', 'game-2'], ['dpad_right', 'game-3']]
      let previous = 'game-1'
      for (const [button, want] of moves) {
        tap(profile, button)
        // A move that stays put shows no change: the next move, taken after it, proves it stayed.
        if (want !== previous) await until(`the focus on ${want} after ${button}`, async () => (await focusedGame(driver)) === want, 10000)
        previous = want
      }

      tap(profile, 'south')
      await until('Cinder launched', async () => launchedTools(profile).includes('cinder.exe'), 30000)
      assert.deepEqual(launchedTools(profile), ['cinder.exe'])
      await until('the launch toast', async () => (await toastTitles(driver)).some((t) => t.startsWith('Cinder')), 20000)
      assert.equal(await gamingState(driver), 'ready')

      tap(profile, 'east')
      await until('the gaming mode left', async () => (await gamingState(driver)) === 'off', 10000)
      await until('the window out of full screen', async () => (await hostFullscreen(driver)) === false, 10000)

      const body = await driver.findElement(By.css('body'))
      await body.sendKeys('\uE03B') // F11
      await until('the gaming mode from F11', async () => (await gamingState(driver)) === 'ready', 20000)
      assert.equal(await hostFullscreen(driver), true)
      await driver.findElement(By.css('body')).sendKeys('\uE014') // right arrow
      await until('the focus moved by the keyboard', async () => (await focusedGame(driver)) === 'game-4', 10000)
      await driver.findElement(By.css('body')).sendKeys('\uE007') // Enter
      await until('Dune launched', async () => launchedTools(profile).includes('dune.exe'), 30000)
      assert.deepEqual(launchedTools(profile), ['cinder.exe', 'dune.exe'])
      await driver.findElement(By.css('body')).sendKeys('\uE00C') // Escape
      await until('the gaming mode left by Escape', async () => (await gamingState(driver)) === 'off', 10000)
      await until('the window out of full screen', async () => (await hostFullscreen(driver)) === false, 10000)

      // Unplugged, the pad is reported gone and the gaming mode shows the keyboard's hints.
      const dir = join(profile, 'gamepad', 'input')
      writeFileSync(join(dir, '.unplug.json'), JSON.stringify({ unplug: true }))
      renameSync(join(dir, '.unplug.json'), join(dir, 'zz-unplug.json'))
      await until('the pad disconnected toast', async () => (await toastTitles(driver)).includes('Gamepad disconnected'), 20000)
      await driver.findElement(By.css('body')).sendKeys('\uE03B')
      await until('the gaming mode again', async () => (await gamingState(driver)) === 'ready', 20000)
      assert.match(await text(driver, '[data-key-hints]'), /←↑↓→ Navigate/)
    } finally {
      await session.close()
    }
  })

  it('the drawer fetches from the catalogue, computes the size and saves; Sync All IGDB Data merges every game', async () => {
    const certs = makeCertificates(fresh('mk-gl-certs-'))
    const catalogue = await startCatalogue(certs)
    const origin = `https://127.0.0.1:${catalogue.port}`
    const { profile, store } = gamingProfile({
      CA_FILE: certs.ca, IGDB_TOKEN_URL: origin, IGDB_API_URL: origin, IGDB_IMAGE_URL: 'https://img.e2e.invalid',
    })
    const session = await openLauncher(profile)
    const { driver } = session
    try {
      await press(driver, '[data-game-card="game-3"] [data-settings]')
      await until('the drawer', () => driver.executeScript("return Boolean(document.querySelector('[data-settings-drawer]'))"), 10000)
      assert.equal(await text(driver, '[data-drawer-description]'), 'Configure settings for Cinder')
      await driver.findElement(By.css('[data-settings-drawer] [data-tab="metadata"]')).click()
      await until('the Metadata tab', () => driver.executeScript("return Boolean(document.querySelector('[data-fetch]'))"), 10000)
      const field = (name) => driver.executeScript(`return document.querySelector('[data-settings-drawer] [data-field="${name}"]').value`)

      await press(driver, '[data-fetch]')
      await until('the fetched description', async () => (await field('description')) === 'The story of Cinder.', 30000)
      assert.equal(await field('genres'), 'Shooter, Adventure')
      assert.equal(await field('developer'), 'Kestrel Studio')
      assert.equal(await field('releaseDate'), '1970-01-02')
      assert.equal(await driver.executeScript("return document.querySelector('[data-cover-preview]').getAttribute('src')"),
        'https://img.e2e.invalid/igdb/image/upload/t_cover_big/cocinder.jpg')
      assert.ok((await toastTitles(driver)).includes('Metadata fetched from IGDB'))

      // The second fetch renews the token, which expires within the 5-minute margin.
      await press(driver, '[data-fetch]')
      await until('the second search', async () => catalogue.seen.filter((r) => r.path === '/v4/games').length === 2, 30000)
      const tokenRequests = catalogue.seen.filter((r) => r.path === '/oauth2/token')
      assert.equal(tokenRequests.length, 2)
      assert.deepEqual(catalogue.seen.filter((r) => r.path === '/v4/games').map((r) => r.authorization), ['Bearer tok-1', 'Bearer tok-2'])
      assert.match(catalogue.seen.find((r) => r.path === '/v4/games').body, /^search "Cinder"; fields .*limit 5;$/)

      await press(driver, '[data-compute-size]')
      const folder = windowsFile(profile, 'C:\\Games\\Cinder')
      const bytes = readdirSync(folder).reduce((sum, f) => sum + statSync(join(folder, f)).size, 0)
      await until('the size', async () => (await text(driver, '[data-size-text]')) === `${(bytes / 1024 ** 2).toFixed(0)} MB`, 20000)
      await screenshot(driver, 'game-launcher-settings-drawer.png')

      await press(driver, '[data-drawer-save]')
      await until('the saved game', async () => storedGames(store).find((g) => g.id === 'game-3')?.description === 'The story of Cinder.', 20000)
      assert.deepEqual(storedGames(store).find((g) => g.id === 'game-3').genres, ['Shooter', 'Adventure'])
      assert.equal(storedGames(store).find((g) => g.id === 'game-3').sizeBytes, bytes)

      await until('no drawer', async () => !(await driver.executeScript("return Boolean(document.querySelector('[data-settings-drawer]'))")), 10000)
      await driver.findElement(By.css('[data-launcher-settings]')).click()
      await until('the settings popover', () => driver.executeScript("return Boolean(document.querySelector('[data-sync-igdb]'))"), 10000)
      await press(driver, '[data-sync-igdb]')
      await until('the sync toast', async () => (await toastTitles(driver)).includes('IGDB data synced successfully'), 60000)
      const games = storedGames(store)
      assert.deepEqual(games.map((g) => g.description), NAMES.map((n) => `The story of ${n}.`))
      assert.deepEqual(games.map((g) => g.coverImage), NAMES.map((n) => `https://img.e2e.invalid/igdb/image/upload/t_cover_big/co${n.toLowerCase()}.jpg`))
      const searches = catalogue.seen.filter((r) => r.path === '/v4/games').slice(2).map((r) => (/search "([^"]*)"/.exec(r.body) ?? [])[1])
      assert.deepEqual(searches, NAMES)
    } finally {
      await session.close()
      catalogue.server.close()
    }
  })
})
