// The Tools and System Utilities pages against the real MyKestrix and its real helper:
// Quick Access opening Windows tools, the tool cards' last-use record, and the utilities,
// the network reset sequence and a battery report opened in Explorer. The Windows tools
// are the recording tool fake in the test's machine profile.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { By } from 'selenium-webdriver'
import {
  currentPath, installTool, makeProfile, press, ready, removeFolders, screenshot, text, toastTitles, toolCalls, until, windowsFile,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL

const POWER_PLAN = 'Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)'
// What the report script's PowerShell prints when powercfg has written the report.
const BATTERY_REPORT = 'C:\\Users\\tester\\Documents\\MyKestrix\\Diagnostics\\battery-report-20261226-101500.html'
const ANSWERS = [
  { match: '/batteryreport', stdout: `${BATTERY_REPORT}\r\n` },
  { match: 'getactivescheme', stdout: `${POWER_PLAN}\r\n` },
  { match: 'flushdns', stdout: 'Successfully flushed the DNS Resolver Cache.\r\n' },
  { match: 'winsock', stdout: 'Successfully reset the Winsock Catalog.\r\n' },
  { match: 'ip reset', stdout: 'Resetting Global, OK!\r\n' },
]

// The fake under each Windows tool name the pages reach, where Windows keeps it, each
// answering the same scripted outputs (the helper may run a utility itself or through
// PowerShell). devmgmt.msc is left out: Device Manager is missing on this machine.
function installTools(profile) {
  const places = [
    'C:\\Windows\\regedit.exe', 'C:\\Windows\\explorer.exe',
    'C:\\Windows\\System32\\powercfg.exe', 'C:\\Windows\\System32\\ipconfig.exe', 'C:\\Windows\\System32\\netsh.exe',
    'C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe',
  ]
  for (const place of places) installTool(profile, place, ANSWERS)
}

const timestamps = (driver) => driver.executeScript("return JSON.parse(localStorage.getItem('toolTimestamps') || 'null')")

// Switches the Utilities page to its Diagnostics tab with a real click.
async function showDiagnostics(driver) {
  await driver.findElement(By.xpath("//*[@role='tab'][normalize-space()='Diagnostics']")).click()
  await until('the Diagnostics tab', () => driver.executeScript("return Boolean(document.querySelector('[data-report=\"battery\"] [data-generate]'))"), 10000)
}

async function openTools(driver) {
  assert.ok(await until('the Tools item', () => press(driver, '#nav-tools')))
  await until('the Tools page', async () => (await currentPath(driver)) === 'tools')
}

describe('the Tools and System Utilities pages against the real back end', { timeout: 480000 }, () => {
  after(removeFolders)

  it('Quick Access opens Registry Editor and names the missing Device Manager', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    assert.ok(fakeTool && existsSync(fakeTool), `the recording tool fake not found: ${fakeTool}`)
    const profile = makeProfile()
    installTools(profile)
    const session = await ready(program, profile)
    const { driver } = session
    try {
      await openTools(driver)
      assert.equal(await text(driver, 'main [data-page="tools"] h1'), 'Tools & Utilities')

      await press(driver, '[data-windows-tool="registry-editor"]')
      await until('the end of the opening', async () => (await toastTitles(driver)).includes('Registry Editor opened') || text(driver, '#tools-error'), 20000)
      assert.equal(await text(driver, '#tools-error'), null)
      assert.ok((await toastTitles(driver)).includes('Registry Editor opened'))
      assert.equal(toolCalls(profile, 'regedit.exe').length, 1, 'regedit.exe from C:\\Windows ran once')

      await press(driver, '[data-windows-tool="device-manager"]')
      const error = await until('the error line', () => text(driver, '#tools-error'), 20000)
      assert.match(error, /^Failed to open Device Manager: .+/)
      assert.ok((await toastTitles(driver)).includes('Failed to open Device Manager'))
      await screenshot(driver, 'tools-device-manager-missing.png')
    } finally {
      await session.close()
    }
  })

  it('a tool card records its time and opens its page', async () => {
    const session = await ready(program, makeProfile())
    const { driver } = session
    try {
      await openTools(driver)
      await press(driver, '[data-tool-route="/tools/utilities"]')
      await until('the Utilities page', async () => (await currentPath(driver)) === 'utilities', 20000)
      assert.equal(await text(driver, 'main [data-page="utilities"] h1'), 'System Utilities')
      await screenshot(driver, 'utilities-page.png')
      await showDiagnostics(driver)
      assert.equal(await text(driver, '[data-report="memoryDiagnostic"] [data-schedule]'), 'Schedule Diagnostic')
      const stored = await timestamps(driver)
      assert.deepEqual(Object.keys(stored), ['/tools/utilities'])
      assert.ok(Math.abs(Date.now() - Date.parse(stored['/tools/utilities'])) < 60000)

      await openTools(driver)
      assert.equal(await text(driver, '[data-tool-route="/tools/utilities"] [data-last-use]'), 'Just now')
      assert.equal(await text(driver, '[data-tool-route="/tools/backup"] [data-last-use]'), 'Never used')
      await screenshot(driver, 'tools-page.png')
    } finally {
      await session.close()
    }
  })

  it('the Game Launcher featured card opens the game library', async () => {
    const session = await ready(program, makeProfile())
    const { driver } = session
    try {
      await openTools(driver)
      await press(driver, '#tool-game-launcher')
      await until('the Game Launcher page', async () => (await currentPath(driver)) === 'game-launcher', 20000)
      assert.equal(await text(driver, 'main [data-page="game-launcher"] h1'), 'Game Launcher')
      await until('the empty library', async () => (await text(driver, '[data-no-games]'))?.includes('No games found'), 20000)
      assert.deepEqual(Object.keys(await timestamps(driver)), ['/tools/game-launcher'])
      await screenshot(driver, 'game-launcher-empty.png')
    } finally {
      await session.close()
    }
  })

  it('runs Show Power Plan and the full network reset, and opens a battery report in Explorer', async () => {
    const profile = makeProfile()
    installTools(profile)
    const session = await ready(program, profile)
    const { driver } = session
    try {
      await openTools(driver)
      await press(driver, '[data-tool-route="/tools/utilities"]')
      await until('the Utilities page', async () => (await currentPath(driver)) === 'utilities', 20000)

      await press(driver, '[data-utility="powerplan"] [data-run]')
      const output = await until('the power plan output', async () => {
        const t = await text(driver, '#command-output [data-output]')
        return t && !(await driver.executeScript("return document.querySelector('[data-utility=\"powerplan\"] [data-run]').disabled")) ? t : null
      }, 60000)
      assert.ok(output.startsWith('> powercfg /getactivescheme'), output)
      assert.ok(output.includes(POWER_PLAN), output)
      assert.ok((await toastTitles(driver)).includes('Show Power Plan completed'))

      await press(driver, '#btn-network-reset')
      await until('the end of the network reset', async () => (await toastTitles(driver)).some((t) => t.startsWith('Network reset completed') || t.startsWith('Full Network Reset finished')), 120000)
      const reset = await text(driver, '#command-output [data-output]')
      assert.ok((await toastTitles(driver)).includes('Network reset completed. Restart may be required.'), reset)
      const blocks = reset.split('> ').filter(Boolean).map((b) => b.split('\n')[0])
      assert.deepEqual(blocks, ['ipconfig /flushdns', 'netsh winsock reset', 'netsh int ip reset'])
      assert.ok(!reset.includes('Error: '), reset)
      await screenshot(driver, 'utilities-network-reset.png')

      // The battery report: its path comes from the answer; the test writes the file the
      // stand-in reporting tool does not, and "Open" hands it to Explorer.
      await showDiagnostics(driver)
      await press(driver, '[data-report="battery"] [data-generate]')
      const path = await until('the battery report path', async () => {
        const failed = await text(driver, '[data-report="battery"] [data-error]')
        if (failed) throw new Error(`battery report failed: ${failed}`)
        return text(driver, '[data-report="battery"] [data-path]')
      }, 60000)
      assert.equal(path, BATTERY_REPORT)
      const file = windowsFile(profile, path)
      mkdirSync(dirname(file), { recursive: true })
      if (!existsSync(file)) writeFileSync(file, '<html><body>Battery report</body></html>')
      await press(driver, '[data-report="battery"] [data-open]')
      const opened = await until('Explorer opening the report', () => toolCalls(profile, 'explorer.exe').find((c) => c.argv.slice(1).join(' ').includes(path)), 20000)
      assert.ok(opened)
      assert.equal(await text(driver, '[data-report="battery"] [data-error]'), null)
      await screenshot(driver, 'utilities-battery-report.png')
    } finally {
      await session.close()
    }
  })
})
