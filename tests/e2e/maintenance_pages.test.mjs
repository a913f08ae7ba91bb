// The DNS changer and Storage & Cleanup pages against the real MyKestrix and its real helper:
// PowerShell is the recording tool fake where Windows keeps it (for the application and the
// helper alike); the analyzer and the cleaner work on real files in the profile's drive C.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { By, Key } from 'selenium-webdriver'
import {
  USER, currentPath, installTool, makeProfile, press, pressWhenEnabled, ready, removeFolders, screenshot, text, toastTitles, until, windowsFile,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL

const BAD_PRIMARY = 'Failed to apply DNS: Invalid input for primary DNS address: Invalid primary DNS address'
const ANSWERS = [
  { match: 'Get-DnsClientServerAddress', stdout: 'Wi-Fi|192.168.1.1,8.8.8.8\r\nEthernet|\r\n' },
  { match: '-ServerAddresses @', stdout: 'Set DNS for Wi-Fi\r\nDNS applied successfully\r\n' },
  { match: 'flushdns', stdout: 'Windows IP Configuration\r\n\r\nSuccessfully flushed the DNS Resolver Cache.\r\n' },
]

const installPowerShell = (profile) =>
  installTool(profile, 'C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe', ANSWERS)

const scripts = (profile) => {
  const log = join(profile, 'tools', 'calls.jsonl')
  if (!existsSync(log)) return []
  return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    .filter((c) => c.tool === 'powershell.exe').map((c) => c.argv.at(-1))
}
const setScript = (primary, secondary) => `-ServerAddresses @("${primary}", "${secondary}"); Write-Host "Set DNS for $($adapter.Name) to ${primary}, ${secondary}"`


async function openToolPage(driver, route, page) {
  assert.ok(await until('the Tools item', () => press(driver, '#nav-tools')))
  await until('the Tools page', async () => (await currentPath(driver)) === 'tools')
  await press(driver, `[data-tool-route="${route}"]`)
  await until(`the ${page} page`, async () => (await currentPath(driver)) === page, 20000)
}

async function typeInto(driver, css, value) {
  const field = await driver.findElement(By.css(css))
  await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE)
  if (value) await field.sendKeys(value)
}

const toastShown = (driver, title, ms = 60000) => until(`the toast "${title}"`, async () => (await toastTitles(driver)).includes(title), ms)

describe('the DNS changer and Storage & Cleanup pages against the real back end', { timeout: 480000 }, () => {
  after(removeFolders)

  it('lists the adapters, applies Google and custom servers through the helper, refuses 1.1.1 and flushes', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    assert.ok(fakeTool && existsSync(fakeTool), `the recording tool fake not found: ${fakeTool}`)
    const profile = makeProfile()
    installPowerShell(profile)
    const session = await ready(program, profile)
    const { driver } = session
    try {
      await openToolPage(driver, '/tools/dns-changer', 'dns-changer')
      assert.equal(await text(driver, 'main [data-page="dns-changer"] h1'), 'DNS Changer')
      const rows = await until('the adapters', async () => {
        const r = await driver.executeScript("return [...document.querySelectorAll('[data-adapter]')].map((e) => [e.querySelector('[data-name]').textContent.trim(), e.querySelector('[data-servers]').textContent.trim()])")
        return r.length ? r : null
      }, 30000)
      assert.deepEqual(rows, [['Wi-Fi', '192.168.1.1,8.8.8.8'], ['Ethernet', 'DHCP']])

      await press(driver, '[data-preset="google"]')
      await pressWhenEnabled(driver, '#btn-apply-dns')
      await toastShown(driver, 'Google DNS applied successfully')
      assert.ok(scripts(profile).some((s) => s.includes(setScript('8.8.8.8', '8.8.4.4'))), scripts(profile).join('\n'))
      await screenshot(driver, 'dns-changer-google.png')

      await press(driver, '[data-preset="automatic"]')
      await typeInto(driver, '#dns-primary', '9.9.9.9')
      // After a success the page reloads the adapters' servers and keeps Apply disabled meanwhile.
      await pressWhenEnabled(driver, '#btn-apply-custom-dns')
      await toastShown(driver, 'Custom DNS applied successfully')
      assert.ok(scripts(profile).some((s) => s.includes(setScript('9.9.9.9', '9.9.9.9'))), scripts(profile).join('\n'))

      const setScripts = () => scripts(profile).filter((s) => s.includes('-ServerAddresses @')).length
      const before = setScripts()
      await typeInto(driver, '#dns-primary', '1.1.1')
      await pressWhenEnabled(driver, '#btn-apply-custom-dns')
      await toastShown(driver, BAD_PRIMARY)
      assert.equal(setScripts(), before, 'a refused address runs nothing')

      await pressWhenEnabled(driver, '#btn-flush-dns')
      await toastShown(driver, 'DNS cache flushed successfully')
      await until('the flush script', () => scripts(profile).includes('ipconfig /flushdns'), 10000)
      await screenshot(driver, 'dns-changer-flushed.png')
    } finally {
      await session.close()
    }
  })

  it('scans and cleans the temporary files, shows the drives and walks Downloads and back', async () => {
    const profile = makeProfile()
    const temp = windowsFile(profile, `C:\\Users\\${USER}\\AppData\\Local\\Temp`)
    mkdirSync(join(temp, 'setup-cache'), { recursive: true })
    writeFileSync(join(temp, 'a.tmp'), 'x'.repeat(3000))
    writeFileSync(join(temp, 'setup-cache', 'b.tmp'), 'y'.repeat(2000))
    const downloads = `C:\\Users\\${USER}\\Downloads`
    mkdirSync(join(windowsFile(profile, downloads), 'projects', 'board'), { recursive: true })
    writeFileSync(join(windowsFile(profile, downloads), 'projects', 'board', 'gerber.zip'), 'z'.repeat(4000))
    writeFileSync(join(windowsFile(profile, downloads), 'readme.txt'), 'r'.repeat(10))

    const session = await ready(program, profile)
    const { driver } = session
    const disabled = (css) => driver.executeScript('return document.querySelector(arguments[0]).disabled', css)
    try {
      await openToolPage(driver, '/tools/fs-cleaner', 'fs-cleaner')
      assert.equal(await text(driver, 'main [data-page="fs-cleaner"] h1'), 'Storage & Cleanup')
      assert.equal(await disabled('#btn-clean'), true, 'nothing scanned yet')

      await press(driver, '#btn-scan')
      await until('the scan of Temporary Files', async () => (await text(driver, '[data-target="temp"] [data-size]')) === '4.88 KB', 30000)
      assert.equal(await disabled('#btn-clean'), false)
      await press(driver, '#btn-clean')
      await until('the cleaned Temporary Files', async () => (await text(driver, '[data-target="temp"] [data-size]')) === '0 B' && !(await disabled('#btn-scan')), 30000)
      assert.deepEqual(readdirSync(temp), [], 'the files are gone')
      assert.ok(existsSync(temp), 'the folder stays')
      await screenshot(driver, 'fs-cleaner-cleaned.png')

      await driver.findElement(By.xpath("//*[@role='tab'][normalize-space()='Storage Analyzer']")).click()
      const drive = await until('drive C', () => text(driver, '[data-drive="C:\\\\"]'), 30000)
      assert.match(drive, /^C:\\/)
      assert.match(drive, /NTFS/)
      await until('the common folders', () => press(driver, '[data-common="Downloads"]'), 30000)
      await until('Downloads opened', async () => (await text(driver, '[data-current-path]')) === downloads && (await text(driver, '[data-item="projects"]')), 30000)
      assert.equal(await disabled('#btn-back'), true)
      assert.equal(await driver.executeScript('return document.querySelector(\'[data-item="readme.txt"]\').dataset.openable'), 'false')
      await press(driver, '[data-item="projects"]')
      await until('the subfolder', async () => (await text(driver, '[data-current-path]')) === `${downloads}\\projects`, 30000)
      assert.equal(await disabled('#btn-back'), false)
      await press(driver, '#btn-back')
      await until('back in Downloads', async () => (await text(driver, '[data-current-path]')) === downloads && (await text(driver, '[data-item="projects"]')), 30000)
      assert.equal(await disabled('#btn-back'), true, 'the history is empty again')
      await screenshot(driver, 'fs-cleaner-analyzer.png')
    } finally {
      await session.close()
    }
  })
})
