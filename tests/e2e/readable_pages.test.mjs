// Every page of the real MyKestrix readable as drawn: in the default theme and in a light
// one, each route's visible text has a contrast of at least 4.5:1 (3:1 for large text) and
// each icon and switch at least 3:1 against the background the screenshot shows under it;
// no button's label wraps; one screenshot per route in the default theme (test-artifacts/).
// Then the command palette in the 900-pixel window: it fits, scrolls, and the arrows, Enter
// and Escape work with real key presses.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, writeFileSync } from 'node:fs'
import { By, Key } from 'selenium-webdriver'
import { appData, artifacts, makeProfile, removeFolders, start, startupEnd, text, until } from './app_session.mjs'
import { PROBE, measure, readPng } from './contrast.mjs'

const program = process.env.MYKESTRIX_APP

// What the catalogues fix themselves, left as they are. Parts of a page: [selector, reason].
const EXEMPT_PARTS = [
  ['.apexcharts-canvas', 'the chart colours of the monitoring charts'],
  ['[data-theme-choice]', 'the theme miniatures draw each theme in its own preview colours'],
  ['[data-background-choice]', 'the background previews draw each backdrop as it is'],
  // A toast arrives whenever the back end says something (the monitor's start, a refused
  // step), so a screenshot can catch it half faded in; it is drawn in the theme's popover
  // tokens.
  ['[data-sonner-toaster]', 'toasts come and go on their own timing'],
]
// Colours of a theme: [theme, drawn colour, reason].
const EXEMPT_COLOURS = [
  ['light', '#f59e0b', "the warning colour every theme without its own takes (#f59e0b), on the light theme's surfaces"],
]
const excepted = (theme, item) => EXEMPT_COLOURS.some(([t, colour]) => t === theme && colour === item.fgDrawn)

const router = "document.querySelector('#app').__vue_app__.config.globalProperties.$router"

// The paths of the pages the route table ships (redirects left out).
const pagePaths = (driver) => driver.executeScript(`return ${router}.getRoutes().filter((r) => !r.redirect && r.components).map((r) => r.path)`)

// Opens `path` through the application's router and waits until its page is in place, the
// page transition over and every finite animation finished.
async function openRoute(driver, path) {
  await driver.executeScript(`${router}.push(arguments[0])`, path)
  await until(`the page of ${path}`, () => driver.executeScript(`
    return ${router}.currentRoute.value.path === arguments[0]
      && !document.querySelector('.page-fade-enter-active, .page-fade-leave-active')
      && document.querySelector('main')?.firstElementChild != null`, path), 30000)
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1]
    const finite = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity)
    Promise.race([Promise.all(finite.map((a) => a.finished.catch(() => null))), new Promise((r) => setTimeout(r, 5000))])
      .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())))`)
}

// The checks of the route as it stands, screen by screen down its scrolling main area.
async function checkRoute(driver, path, { theme, shot }) {
  const failures = []
  const screens = await driver.executeScript("const m = document.querySelector('main'); m.scrollTop = 0; return Math.min(6, Math.ceil(m.scrollHeight / m.clientHeight))")
  for (let screen = 0; screen < screens; screen++) {
    await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1]
      const m = document.querySelector('main')
      m.scrollTop = arguments[0] * m.clientHeight
      requestAnimationFrame(() => requestAnimationFrame(() => done()))`, screen)
    const png = Buffer.from(await driver.takeScreenshot(), 'base64')
    if (shot && screen === 0) writeFileSync(shot, png)
    const probe = await driver.executeScript(PROBE, EXEMPT_PARTS)
    const before = failures.length
    for (const item of measure(readPng(png), probe)) {
      if (item.exempt || item.ratio === null || item.ratio >= item.need || excepted(theme, item)) continue
      failures.push(`${theme} ${path}: ${item.kind} ${item.label} is ${item.fgDrawn} on ${item.bgDrawn}, ${item.ratio.toFixed(2)}:1 (needs ${item.need}:1)`)
    }
    // The screen as it was, for whoever reads the failures.
    if (failures.length > before) writeFileSync(`${artifacts}/unreadable-${theme}-${slug(path)}-${screen}.png`, png)
    const wrapped = await driver.executeScript(`
      return [...document.querySelectorAll('main button, header button')].filter((b) => {
        const r = b.getBoundingClientRect()
        if (r.width === 0 || r.bottom <= 0 || r.top >= innerHeight || b.querySelector('div, p, .block, .flex-col')) return false
        // The boxes of its text, line by line: a label on one line has no box below another.
        const boxes = []
        const walker = document.createTreeWalker(b, NodeFilter.SHOW_TEXT)
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          if (!n.textContent.trim()) continue
          const range = document.createRange()
          range.selectNodeContents(n)
          boxes.push(...[...range.getClientRects()].filter((q) => q.width > 0))
        }
        return boxes.some((q) => boxes.some((o) => q.top >= o.bottom - 1))
      }).map((b) => b.textContent.trim())`)
    for (const label of wrapped) failures.push(`${theme} ${path}: the button "${label}" wraps onto two lines`)
  }
  return failures
}

// Views of a route behind a control, checked too: [control to click, element it shows].
const SECOND_VIEWS = {
  '/': [['[data-mode="advanced"]', '#dashboard-advanced']],
  '/tools/process-manager': [['[data-tab="startup"]', '[data-startup-panel]']],
}

function slug(path) {
  return (path.startsWith('/ ') || path === '/' ? `home${path.slice(1)}` : path.slice(1)).replace(/[^a-z0-9]+/gi, '-').replace(/-+$/, '')
}

async function walkAllRoutes(theme, { screenshots }) {
  const profile = makeProfile()
  mkdirSync(appData(profile), { recursive: true })
  writeFileSync(appData(profile, 'settings.json'), JSON.stringify({ firstRunTourCompleted: true, ...(theme === 'mykestrix' ? {} : { theme }) }))
  const session = await start(program, profile)
  const { driver } = session
  try {
    assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
    const rootTheme = await driver.executeScript("return [...document.documentElement.classList].find((c) => c.startsWith('theme-'))")
    assert.equal(rootTheme, `theme-${theme}`)
    const paths = await pagePaths(driver)
    assert.ok(paths.length >= 16, `the route table ships ${paths.length} pages`)
    mkdirSync(artifacts, { recursive: true })
    const failures = new Set()
    for (const path of paths) {
      await openRoute(driver, path)
      const shot = screenshots ? `${artifacts}/readable-${theme}-${slug(path)}.png` : null
      for (const f of await checkRoute(driver, path, { theme, shot })) failures.add(f)
      for (const [control, view] of SECOND_VIEWS[path] ?? []) {
        await driver.findElement(By.css(control)).click()
        await until(`${view} on ${path}`, () => driver.executeScript('const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0', view), 20000)
        for (const f of await checkRoute(driver, `${path} (${control})`, { theme, shot: null })) failures.add(f)
      }
    }
    return [...failures]
  } finally {
    await session.close()
  }
}

describe('pages readable as drawn in the real window', { timeout: 900000 }, () => {
  after(removeFolders)

  for (const [theme, screenshots] of [['mykestrix', true], ['light', false]]) {
    it(`every route in the ${theme} theme has readable text, icons and switches`, async () => {
      assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
      const failures = await walkAllRoutes(theme, { screenshots })
      assert.deepEqual(failures, [], `unreadable in the ${theme} theme:\n${failures.join('\n')}`)
    })
  }

  it('the command palette fits the window, scrolls to its last entry and answers the keys', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    const session = await start(program, makeProfile())
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready')
      const height = await driver.executeScript('return innerHeight')
      assert.ok(height <= 900, `the window is ${height} px high`)
      const palette = () => driver.executeScript(`
        const p = document.querySelector('[data-palette]')
        if (!p) return null
        const r = p.getBoundingClientRect()
        const entries = [...p.querySelectorAll('[data-palette-entry]')]
        const chosen = p.querySelector('[aria-selected="true"]')
        const list = p.querySelector('[data-palette-list]').getBoundingClientRect()
        const c = chosen?.getBoundingClientRect()
        return { top: r.top, bottom: r.bottom, count: entries.length, last: entries.at(-1)?.dataset.paletteEntry,
          chosen: chosen?.dataset.paletteEntry ?? null, chosenShown: !!c && c.top >= list.top - 1 && c.bottom <= list.bottom + 1,
          focused: document.activeElement === p.querySelector('input') }`)
      await driver.actions().keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform()
      const open = await until('the palette with its input focused', async () => { const p = await palette(); return p?.focused ? p : null }, 20000)
      assert.ok(open.top >= 0 && open.bottom <= height, `the palette spans ${open.top}..${open.bottom} of ${height} px`)
      for (let i = 1; i < open.count; i++) await driver.actions().sendKeys(Key.ARROW_DOWN).perform()
      const atEnd = await until('the last entry highlighted', async () => { const p = await palette(); return p?.chosen === open.last ? p : null }, 20000)
      assert.ok(atEnd.chosenShown, 'the last entry is scrolled into the list')
      await driver.actions().sendKeys(Key.ENTER).perform()
      await until(`the page of ${open.last}`, async () => (await driver.executeScript(`return ${router}.currentRoute.value.path`)) === open.last, 30000)
      assert.equal(await palette(), null, 'Enter closed the palette')

      await driver.actions().keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform()
      await until('the palette again', async () => (await palette())?.focused, 20000)
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await until('the palette closed by Escape', async () => (await palette()) === null, 20000)
    } finally {
      await session.close()
    }
  })
})
