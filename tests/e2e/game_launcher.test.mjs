// The game launcher's play sessions in the real MyKestrix window with the real helper: a
// Steam game found in the profile, imported, played with the "competitive-fps" profile (a
// running chrome.exe ended, the tweaks written to the profile's registry hive by the
// helper, the game started with its split arguments), the session ended by the game's exit,
// booked by a second Play, and reverted by closing the main window. The game and chrome.exe
// are the recording tool fake.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import {
  currentPath, fresh, makeProfile, press, removeFolders, screenshot, scriptTool, start, startupEnd, text, toolCalls, until, visible,
  windowsFile,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL
const GAME = 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\Voyager\\StarVoyager.exe'
const GAMES_KEY = ['HKEY_LOCAL_MACHINE', 'SOFTWARE', 'Microsoft', 'Windows NT', 'CurrentVersion', 'Multimedia', 'SystemProfile', 'Tasks', 'Games']

// The hive's key at `path` (case-blind, as the registry is), made when `create` is set.
function hiveKey(hive, [root, ...path], create = false) {
  let key = (hive[root] ??= {})
  for (const part of path) {
    key.subkeys ??= {}
    const name = Object.keys(key.subkeys).find((k) => k.toLowerCase() === part.toLowerCase())
    if (!name && !create) return null
    key = name ? key.subkeys[name] : (key.subkeys[part] = {})
  }
  return key
}
const hiveValue = (profile, path, name) => {
  const key = hiveKey(JSON.parse(readFileSync(join(profile, 'registry.json'), 'utf8')), path)
  return key?.values?.find((v) => v.name.toLowerCase() === name.toLowerCase())?.value ?? null
}


// A profile with one Steam game, its executable the tool fake.
function gameProfile(playMs) {
  const profile = makeProfile()
  const hivePath = join(profile, 'registry.json')
  const hive = JSON.parse(readFileSync(hivePath, 'utf8'))
  hiveKey(hive, ['HKEY_CURRENT_USER', 'Software', 'Valve', 'Steam'], true).values = [
    { name: 'SteamPath', type: 'REG_SZ', value: 'c:/program files (x86)/steam' },
  ]
  writeFileSync(hivePath, JSON.stringify(hive))
  const apps = windowsFile(profile, 'C:\\Program Files (x86)\\Steam\\steamapps')
  mkdirSync(apps, { recursive: true })
  writeFileSync(join(apps, 'appmanifest_10.acf'), '"AppState"\n{\n\t"appid"\t\t"10"\n\t"name"\t\t"Star Voyager"\n\t"installdir"\t\t"Voyager"\n}\n')
  const exe = windowsFile(profile, GAME)
  mkdirSync(dirname(exe), { recursive: true })
  copyFileSync(fakeTool, exe)
  chmodSync(exe, 0o755)
  // The first run ends by itself, after the watcher has seen it (its first look is at 5 s);
  // later ones outlast the test's steps.
  scriptTool(profile, 'StarVoyager.exe', [{ sleep_ms: playMs, times: 1 }, { sleep_ms: 30000 }])
  return profile
}

// A running chrome.exe (the tool fake under that name), recorded in the profile's tool log.
function startChrome(profile) {
  const dir = fresh('mk-chrome-')
  copyFileSync(fakeTool, join(dir, 'chrome.exe'))
  chmodSync(join(dir, 'chrome.exe'), 0o755)
  scriptTool(profile, 'chrome.exe', [{ sleep_ms: 120000 }])
  const child = spawn(join(dir, 'chrome.exe'), [], { env: { ...process.env, MYKESTRIX_MACHINE: profile }, stdio: 'ignore' })
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })))
  return { child, exited }
}

// The processes started on this profile whose command line holds `name` (other test runs
// have processes of their own).
function profileProcesses(profile, name) {
  const found = []
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes(name)) continue
      if (readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`MYKESTRIX_MACHINE=${profile}`)) found.push(Number(pid))
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found
}

const STORE = "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('gameLauncher')"
const launcher = (driver, expression) => driver.executeScript(`const store = ${STORE}; return JSON.parse(JSON.stringify(${expression}))`)
const updateGame = (driver, id, fields) => driver.executeAsyncScript(
  `const done = arguments[arguments.length - 1]; ${STORE}.updateGame(arguments[0], arguments[1]).then(() => done(true), (e) => done(String(e)))`,
  id, fields)

describe('game launcher play sessions in the real window', { timeout: 420000 }, () => {
  after(removeFolders)

  it('detects and imports a game; Play with "competitive-fps" runs a session that "game-closed", a second Play and the window close end', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    assert.ok(fakeTool && existsSync(fakeTool), `the recording tool fake not found: ${fakeTool}`)
    const profile = gameProfile(12000)
    const chrome = startChrome(profile)
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      assert.ok(await until('the Game Launcher item', () => press(driver, '#nav-game-launcher')))
      await until('the game launcher', async () => (await currentPath(driver)) === 'game-launcher', 20000)

      // Detect and import.
      await press(driver, '[data-detect]')
      await until('the detected game', () => visible(driver, '[data-detected-row]'))
      await press(driver, '[data-import]')
      await until('the imported card', async () => (await launcher(driver, 'store.games')).length === 1)
      const [game] = await launcher(driver, 'store.games')
      assert.equal(game.name, 'Star Voyager')
      assert.equal(await updateGame(driver, game.id, { profileId: 'competitive-fps', launchArgs: '-novid "+exec autoexec.cfg"' }), true)

      // Play: chrome.exe ended, tweaks in the hive, the game with its split arguments, "Playing".
      assert.equal(hiveValue(profile, GAMES_KEY, 'GPU Priority'), null)
      await press(driver, `[data-game-card="${game.id}"] [data-play]`)
      await until('the Playing badge', () => visible(driver, `[data-game-card="${game.id}"] [data-playing]`), 60000)
      const ended = await Promise.race([chrome.exited, new Promise((resolve) => setTimeout(() => resolve(null), 15000))])
      assert.ok(ended, 'chrome.exe is still running')
      assert.equal(hiveValue(profile, GAMES_KEY, 'GPU Priority'), 8)
      const runs = toolCalls(profile, 'StarVoyager.exe')
      assert.equal(runs.length, 1)
      assert.deepEqual(runs[0].argv.slice(1), ['-novid', '+exec autoexec.cfg'])
      const started = await launcher(driver, 'store.activeSession')
      assert.equal(started.profileId, 'competitive-fps')
      assert.ok(started.tweaksApplied.includes('gpu-priority-high'), started.tweaksApplied.join(' '))

      // The game exits: "game-closed" books the session and reverts.
      await until('the session ended by the game', async () => (await launcher(driver, 'store.activeSession')) === null, 60000)
      const history = await launcher(driver, 'store.launchHistory')
      assert.equal(history.length, 1)
      assert.equal(history[0].gameName, 'Star Voyager')
      assert.equal(history[0].profileUsed, 'Competitive FPS')
      // Whole minutes of the booked span (the rounding itself is a Vitest table).
      assert.equal(history[0].duration, Math.round((Date.parse(history[0].endTime) - Date.parse(history[0].startTime)) / 60000))
      // The revert writes the default (2) back.
      await until('the hive reverted', () => hiveValue(profile, GAMES_KEY, 'GPU Priority') === 2, 20000)

      // A second Play during a session books the first one.
      await press(driver, `[data-game-card="${game.id}"] [data-play]`)
      await until('the second session', async () => (await launcher(driver, 'store.activeSession')) !== null, 60000)
      const first = (await launcher(driver, 'store.activeSession')).id
      await press(driver, `[data-game-card="${game.id}"] [data-play]`)
      await until('the third session', async () => {
        const s = await launcher(driver, 'store.activeSession')
        return s && s.id !== first
      }, 60000)
      assert.equal((await launcher(driver, 'store.launchHistory')).length, 2)
      assert.equal(hiveValue(profile, GAMES_KEY, 'GPU Priority'), 8)

      // Closing the main window during the session reverts before the helper stops.
      const helpers = profileProcesses(profile, 'mykestrix-service')
      assert.ok(helpers.length > 0, 'no helper runs the session')
      await driver.executeScript("window.__MK_IPC__.invoke('plugin:window|close', {}).catch(() => {})")
      await until(`the helper (${helpers.join(', ')}) to stop after the close`,
        () => !helpers.some((pid) => existsSync(`/proc/${pid}`)), 60000)
      assert.equal(hiveValue(profile, GAMES_KEY, 'GPU Priority'), 2)
      // A page request that lands after the stop must not start a helper that outlives the window.
      assert.deepEqual(profileProcesses(profile, 'mykestrix-service'), [], 'a helper was started again after the close')
    } catch (error) {
      await screenshot(driver, 'game-launcher-failure.png').catch(() => {})
      throw error
    } finally {
      chrome.child.kill()
      await session.close()
      // The game runs that outlast the test would look like games to other tests' watchers.
      for (const pid of profileProcesses(profile, 'StarVoyager.exe')) {
        try { process.kill(pid, 'SIGKILL') } catch { /* ended meanwhile */ }
      }
    }
  })
})
