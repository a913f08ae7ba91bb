// The real MyKestrix under WebDriver for page tests: a machine profile of its own copied
// from the shipped one, a session on the program, and the probes the tests share. Every
// wait has a limit and fails with what it was waiting for.
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { openSession } from './webdriver.mjs'

const here = dirname(fileURLToPath(import.meta.url))
export const root = join(here, '..', '..')
export const artifacts = join(root, 'test-artifacts')
export const USER = 'tester'
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

export async function until(what, probe, ms = 60000) {
  const deadline = Date.now() + ms
  let last
  while (Date.now() < deadline) {
    try {
      last = await probe()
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

// A profile copied from the shipped one, with the given machine.json switches.
export function makeProfile(settings = {}) {
  const profile = fresh('mk-pages-e2e-')
  cpSync(join(root, 'platform', 'linux', 'machine'), profile, {
    recursive: true,
    filter: (src) => !src.endsWith('.keep') && !src.endsWith('README.md') && !src.endsWith('CMakeLists.txt'),
  })
  mkdirSync(join(profile, 'drives', 'c', 'Users', USER, 'Documents'), { recursive: true })
  const machine = JSON.parse(readFileSync(join(profile, 'machine.json'), 'utf8'))
  writeFileSync(join(profile, 'machine.json'), JSON.stringify({ ...machine, user: USER, ...settings }))
  return profile
}

// The profile's file for a Windows path on drive C.
export const windowsFile = (profile, winPath) => join(profile, 'drives', 'c', ...winPath.replace(/^C:\\/i, '').split('\\'))

export async function start(program, profile, env = {}) {
  const session = await openSession(program, { MYKESTRIX_MACHINE: profile, MYKESTRIX_PIPE_DIR: fresh('mk-pages-pipes-'), ...env })
  await session.driver.manage().setTimeouts({ script: 20000 })
  await session.driver.get('mykestrix://localhost/index.html')
  return session
}

const startupState = (driver) =>
  driver.executeScript("const m = document.getElementById('main-page'); return m ? m.dataset.startup : null")

// Waits for the end of the start-up and answers its state ("ready" or "failed").
export const startupEnd = (driver) => until('the end of the start-up', async () => {
  const s = await startupState(driver)
  return s === 'loading' ? null : s
}, 200000)

// The element's text as the page has it (WebDriver's rendered text can come back empty
// for text inside clipped boxes).
export const text = (driver, css) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', css)

// Clicks through the page's own handler, whatever covers the element.
export const press = (driver, css) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true', css)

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
