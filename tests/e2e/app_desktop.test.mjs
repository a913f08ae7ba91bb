// MyKestrix itself on the desktop host under a virtual display: its start-up lines and log,
// the tray menu (through a real XEmbed tray, trayer), the two global shortcuts (real key
// presses through XTEST), and calls from its main page through WebKitWebDriver.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { openSession } from './webdriver.mjs'
import { fresh, removeFolders, sleep, until as untilFor } from './app_session.mjs'

const program = process.env.MYKESTRIX_APP

function xdotool(...args) {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' })
  } catch (error) {
    return error.stdout || ''
  }
}

// Generous: a bound is only reached when something is wrong, and a busy machine starts
// the tray and the program slowly.
const until = (what, probe, ms = 30000) => untilFor(what, probe, ms)

// The main window is mapped and viewable ("MyKestrix" is its title).
const mainVisible = () => xdotool('search', '--onlyvisible', '--name', '^MyKestrix$').trim() !== ''

// The program's mapped windows; its tray menu is one more while it is open.
const programWindows = () => xdotool('search', '--onlyvisible', '--class', '^MyKestrix$').split('\n').filter(Boolean).length

// Whether `probe` turns true within `ms`.
async function within(ms, probe) {
  for (const deadline = Date.now() + ms; Date.now() < deadline; await sleep(100)) if (probe()) return true
  return probe()
}

// The tray icon sits in the first slot of trayer at the top left corner. The icon reaches
// the tray a moment after the program made it, so the right click is repeated until the
// menu is open; the keys go to the open menu, which is closed again afterwards.
async function trayMenu(...keys) {
  const closed = programWindows()
  await until('the tray menu to open', () => {
    xdotool('mousemove', '16', '16', 'click', '3')
    return within(3000, () => programWindows() > closed)
  })
  xdotool('key', ...keys)
  await until('the tray menu to close', () => programWindows() <= closed)
}
const TOGGLE_OSD = ['Down', 'Down', 'Down', 'Return']
const QUIT = ['Up', 'Return']

function userFolder(profile, ...parts) {
  const users = join(profile, 'drives', 'c', 'Users')
  return join(users, ...parts)
}

function findFile(root, name) {
  const found = execFileSync('find', [root, '-name', name], { encoding: 'utf8' }).trim().split('\n')[0]
  return found || null
}

describe('MyKestrix on the desktop', () => {
  let tray

  before(async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    tray = spawn('trayer', ['--edge', 'top', '--align', 'left', '--widthtype', 'request', '--height', '32',
      '--SetDockType', 'true', '--expand', 'false'], { stdio: 'ignore' })
    await until('the tray', () => xdotool('search', '--class', 'trayer').trim() !== '')
  })

  after(() => {
    if (tray) tray.kill()
    removeFolders()
  })

  it('starts with its progress lines and log, answers shortcuts and the tray, and quits with 0', async () => {
    const profile = fresh('mk-app-e2e-')
    const pipes = fresh('mk-app-pipes-')
    const child = spawn(program, [], {
      env: { ...process.env, MYKESTRIX_MACHINE: profile, MYKESTRIX_PIPE_DIR: pipes, NO_AT_BRIDGE: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    let stderr = ''
    child.stderr.on('data', (d) => { stderr += d })
    child.stdout.on('data', () => {})
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)))
    try {
      await until('the end of set-up', () => stderr.includes('[MyKestrix] Setup complete, starting app...'))
      const progress = stderr.split('\n').filter((l) => l.startsWith('[MyKestrix] '))
      assert.deepEqual(progress, [
        '[MyKestrix] Starting application...',
        '[MyKestrix] Building the application...',
        '[MyKestrix] Invoke handler registered, calling run()...',
        '[MyKestrix] Setup started',
        '[MyKestrix] Shortcuts registered',
        '[MyKestrix] Setting up tray icon...',
        '[MyKestrix] Tray icon created',
        '[MyKestrix] Setup complete, starting app...',
      ])
      const log = await until('the log file', () => findFile(profile, 'mykestrix-backend.log'))
      assert.match(log, /AppData\/Local\/KestrixWorks\.MyKestrixV1\/logs\/mykestrix-backend\.log$/)
      assert.match(readFileSync(log, 'utf8'), /\[mykestrix_lib::app\]\[INFO\] MyKestrix v1\.1\.3 starting up\.\.\./)
      assert.doesNotMatch(readFileSync(log, 'utf8'), /\[MyKestrix\] /, 'progress lines stay out of the log')
      assert.equal(mainVisible(), false, 'the main window starts hidden')

      xdotool('key', 'ctrl+shift+bracketright')
      await until('the shown main window', mainVisible)
      xdotool('key', 'ctrl+shift+bracketleft')
      await until('the hidden main window', () => !mainVisible())

      await trayMenu(...TOGGLE_OSD)
      const settings = await until('settings.json', () => findFile(profile, 'settings.json'))
      await until('osdEnabled true', () => JSON.parse(readFileSync(settings, 'utf8')).osdEnabled === true)
      await trayMenu(...TOGGLE_OSD)
      await until('osdEnabled false', () => JSON.parse(readFileSync(settings, 'utf8')).osdEnabled === false)

      await trayMenu(...QUIT)
      const code = await Promise.race([exited, sleep(10000).then(() => 'still running')])
      assert.equal(code, 0)
      const text = readFileSync(log, 'utf8')
      const order = ['on tray-quit: Stopped', 'on exit-requested: Stopped', 'on exit: Stopped'].map((t) => text.indexOf(t))
      assert.ok(order.every((at) => at >= 0), text)
      assert.deepEqual([...order].sort((a, b) => a - b), order)
      await until('no helper left serving a pipe', () => readdirSync(pipes).length === 0)
    } finally {
      if (child.exitCode === null) child.kill()
    }
  })

  it('answers its page: helper status, an unknown name, bad arguments, the OSD toggle event and the helper', async () => {
    const profile = fresh('mk-app-e2e-')
    const pipes = fresh('mk-app-pipes-')
    const session = await openSession(program, { MYKESTRIX_MACHINE: profile, MYKESTRIX_PIPE_DIR: pipes })
    let closed = false
    try {
      const { driver } = session
      await driver.manage().setTimeouts({ script: 15000 })
      await driver.get('mykestrix://localhost/index.html')
      const call = (cmd, args) =>
        driver.executeAsyncScript(
          `const done = arguments[arguments.length - 1];
           window.__MK_IPC__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (thrown) => done({ thrown }));`,
          cmd, args)
      assert.deepEqual(await call('get_privileged_helper_status', {}), {
        value: { status: 'stopped', error_code: null, message: null },
      })
      assert.deepEqual(await call('no_such_command', {}), { thrown: 'Command no_such_command not found' })
      assert.deepEqual(await call('set_tray_tooltip', {}), {
        thrown: 'invalid args `tooltip` for command `set_tray_tooltip`: command set_tray_tooltip missing required key tooltip',
      })
      assert.deepEqual(await call('set_tray_tooltip', { tooltip: 'MyKestrix - Ready' }), { value: null })

      await driver.executeScript(
        `window.__toggled = []; window.__MK_IPC__.listen('osd-toggled', (m) => window.__toggled.push(m.payload));`)
      await trayMenu(...TOGGLE_OSD)
      const toggled = await until('the osd-toggled event', async () => {
        const seen = await driver.executeScript('return window.__toggled')
        return seen.length ? seen : null
      })
      assert.deepEqual(toggled, [true])

      // The real helper from the product folder: started from the page (which may have
      // started it already while loading), ready, and shut down when the window goes away.
      const started = await call('start_privileged_helper', { reason: 'e2e' })
      assert.ok(['starting', 'ready'].includes(started.value?.status), JSON.stringify(started))
      assert.deepEqual(await call('get_privileged_helper_status', {}), {
        value: { status: 'ready', error_code: null, message: null },
      })
      assert.equal(readdirSync(pipes).length, 1, 'the helper serves its pipe')
      await session.close()
      closed = true
      await until('the helper to end and free its pipe', () => readdirSync(pipes).length === 0)
    } finally {
      if (!closed) await session.close()
    }
  })
})
