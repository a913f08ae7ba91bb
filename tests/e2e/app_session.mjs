// The real MyKestrix under WebDriver for page tests: a machine profile of its own copied
// from the shipped one, a session on the program, and the probes the tests share. Every
// wait has a limit and fails with what it was waiting for.
import { execFileSync } from 'node:child_process'
import { copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { bounded, openSession } from './webdriver.mjs'

const here = dirname(fileURLToPath(import.meta.url))
export const root = join(here, '..', '..')
export const artifacts = join(root, 'test-artifacts')
export const USER = 'tester'
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// Polls `probe` until it answers something true, for at most `ms`. A probe that itself
// never answers (a WebDriver call to a program that hangs) is bounded by the same deadline.
export async function until(what, probe, ms = 60000) {
  const deadline = Date.now() + ms
  let last
  while (Date.now() < deadline) {
    try {
      last = await bounded(`${what} (one look)`, Promise.resolve().then(probe), Math.max(deadline - Date.now(), 1000))
      if (last) return last
    } catch (error) {
      last = error
    }
    await sleep(200)
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`)
}

const folders = []
export function fresh(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix))
  folders.push(dir)
  return dir
}
export function removeFolders() {
  for (const dir of folders.splice(0)) rmSync(dir, { recursive: true, force: true })
}

// The application's data folder in a profile (the store plugin's files).
export const appData = (profile, ...parts) =>
  join(profile, 'drives', 'c', 'Users', USER, 'AppData', 'Roaming', 'KestrixWorks.MyKestrixV1', ...parts)

// The shipped profile as the build lays it out beside the program (with the tools the
// build puts in it, taskkill.exe among them), else its source folder.
function shippedProfile() {
  const built = process.env.MYKESTRIX_APP ? join(dirname(process.env.MYKESTRIX_APP), 'machine-default') : null
  return built && existsSync(built) ? built : join(root, 'platform', 'linux', 'machine')
}

// A profile copied from the shipped one, with the given machine.json switches. Unless
// `firstStart` is asked for, the first-run tour counts as done, as on a machine that has
// started the application before, so its welcome dialog does not cover the pages.
export function makeProfile(settings = {}, { firstStart = false } = {}) {
  const profile = fresh('mk-pages-e2e-')
  cpSync(shippedProfile(), profile, {
    recursive: true,
    filter: (src) => !src.endsWith('.keep') && !src.endsWith('README.md') && !src.endsWith('CMakeLists.txt'),
  })
  mkdirSync(join(profile, 'drives', 'c', 'Users', USER, 'Documents'), { recursive: true })
  const machine = JSON.parse(readFileSync(join(profile, 'machine.json'), 'utf8'))
  writeFileSync(join(profile, 'machine.json'), JSON.stringify({ ...machine, user: USER, ...settings }))
  if (!firstStart) {
    mkdirSync(appData(profile), { recursive: true })
    writeFileSync(appData(profile, 'settings.json'), JSON.stringify({ firstRunTourCompleted: true }))
  }
  return profile
}

// Queues answers ({kind, answer}, taken in order) for the native dialogs the host shows;
// the host reads the folder when it is there at start-up.
export function queueDialogs(profile, dialogs) {
  mkdirSync(join(profile, 'dialogs'), { recursive: true })
  dialogs.forEach((d, i) => writeFileSync(join(profile, 'dialogs', `${String(i).padStart(2, '0')}.json`), JSON.stringify(d)))
}

// The user's Documents folder in the profile.
export const documents = (profile, ...parts) => join(profile, 'drives', 'c', 'Users', USER, 'Documents', ...parts)

// The profile's file for a Windows path on drive C.
export const windowsFile = (profile, winPath) => join(profile, 'drives', 'c', ...winPath.replace(/^C:\\/i, '').split('\\'))

// The answers the recording tool fake gives when it runs as `tool` (its file name).
export function scriptTool(profile, tool, answers) {
  mkdirSync(join(profile, 'tools'), { recursive: true })
  writeFileSync(join(profile, 'tools', `${tool}.json`), JSON.stringify({ answers }))
}

// The recording tool fake at a Windows path on drive C, answering `answers`.
export function installTool(profile, winPath, answers) {
  const place = windowsFile(profile, winPath)
  mkdirSync(dirname(place), { recursive: true })
  copyFileSync(process.env.MK_FAKE_TOOL, place)
  scriptTool(profile, winPath.split('\\').at(-1), answers)
}

// The calls the recording tool fake took as `tool`, oldest first.
export const toolCalls = (profile, tool) => {
  const log = join(profile, 'tools', 'calls.jsonl')
  if (!existsSync(log)) return []
  return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((c) => c.tool === tool)
}

export async function start(program, profile, env = {}) {
  const session = await openSession(program, { MYKESTRIX_MACHINE: profile, MYKESTRIX_PIPE_DIR: fresh('mk-pages-pipes-'), ...env })
  try {
    await session.driver.manage().setTimeouts({ script: 20000 })
    await session.driver.get('mykestrix://localhost/index.html')
  } catch (error) {
    await session.close().catch(() => {})
    throw error
  }
  return session
}

const startupState = (driver) =>
  driver.executeScript("const m = document.getElementById('main-page'); return m ? m.dataset.startup : null")

// Waits for the end of the start-up and answers its state ("ready" or "failed").
export const startupEnd = (driver) => until('the end of the start-up', async () => {
  const s = await startupState(driver)
  return s === 'loading' ? null : s
}, 200000)

// A session on the program whose start-up has ended ready.
export async function ready(program, profile) {
  const session = await start(program, profile)
  const state = await startupEnd(session.driver)
  if (state !== 'ready') throw new Error(`start-up failed: ${await text(session.driver, '#startup-error')}`)
  return session
}

// The element's text as the page has it (WebDriver's rendered text can come back empty
// for text inside clipped boxes).
export const text = (driver, css) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', css)

// Whether the element is there and laid out (fixed-position dialogs included).
export const visible = (driver, css) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0', css)

// Clicks through the page's own handler, whatever covers the element.
export const press = (driver, css) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true', css)

// Clicks the element once it is there and enabled, within `ms`: a button disabled while its
// last action finishes would swallow a click made too early.
export const pressWhenEnabled = (driver, css, ms = 60000) => until(`${css} to be enabled`, () => driver.executeScript(
  'const e = document.querySelector(arguments[0]); if (!e || e.disabled) return false; e.click(); return true', css), ms)

// Calls a command from the page and answers {value} or {thrown}.
export const call = (driver, cmd, args = {}) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__MK_IPC__.invoke(arguments[0], arguments[1]).then((value) => done({ value }), (thrown) => done({ thrown }));`,
    cmd, args)

// Whether the main window is mapped on the X display.
export function windowVisible() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^MyKestrix$'], { encoding: 'utf8' }).trim() !== ''
  } catch {
    return false
  }
}

// A CA and a certificate for 127.0.0.1 signed by it, made with the openssl tool.
export function makeCertificates(dir) {
  const run = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'pipe' })
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']
  run('req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '1', '-subj', '/CN=MyKestrix e2e CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign')
  run('req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1')
  writeFileSync(join(dir, 'san.ext'), 'subjectAltName=IP:127.0.0.1\n')
  run('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'server.pem',
    '-days', '1', '-extfile', 'san.ext')
  return { ca: join(dir, 'ca.pem'), key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem')) }
}

export const currentPath = (driver) =>
  driver.executeScript("return document.querySelector('main [data-page]')?.dataset.page ?? null")

// The titles of the toasts shown now.
export const toastTitles = (driver) =>
  driver.executeScript("return [...document.querySelectorAll('[data-sonner-toast] [data-title]')].map((t) => t.textContent.trim())")

export async function screenshot(driver, name) {
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))')
  await sleep(300)
  mkdirSync(artifacts, { recursive: true })
  writeFileSync(join(artifacts, name), Buffer.from(await driver.takeScreenshot(), 'base64'))
}
