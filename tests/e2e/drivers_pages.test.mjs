// The driver pages against the real MyKestrix, its real helper and download manager; pnputil
// and the packages' setup programs are the recording tool fake, native dialogs are answered
// from the profile's queue, and a local HTTPS server (certificate made at test time, trusted
// through services.json) stands in for the driver catalogue and its file host.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import { copyFileSync, cpSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { dirname, join } from 'node:path'
import {
  call, currentPath, documents, fresh, installTool, makeCertificates, makeProfile, press, queueDialogs, removeFolders, root, screenshot, start, startupEnd,
  text, toastTitles, toolCalls, until, visible, windowsFile,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex')

// A ZIP of {name: bytes} made with the zip tool.
function makeZip(dir, zipName, files) {
  const work = join(dir, `${zipName}.d`)
  for (const [name, bytes] of Object.entries(files)) {
    mkdirSync(dirname(join(work, name)), { recursive: true })
    writeFileSync(join(work, name), bytes)
  }
  execFileSync('zip', ['-q', '-r', join(dir, zipName), '.'], { cwd: work })
  return readFileSync(join(dir, zipName))
}

// The driver catalogue and its file host; records every request with its API key.
function startCatalogue(certs, routes) {
  const seen = []
  const server = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    const url = new URL(req.url, 'https://x')
    seen.push({ path: url.pathname, query: url.search, apiKey: req.headers['x-api-key'] ?? null })
    const route = routes[url.pathname]
    if (!route) { res.writeHead(404).end(); return }
    const body = typeof route === 'function' ? Buffer.from(JSON.stringify(route(url))) : route
    res.writeHead(200, { 'Content-Type': typeof route === 'function' ? 'application/json' : 'application/zip', 'Content-Length': body.length })
    res.end(body)
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, port: server.address().port })))
}

// The laptop sample's inventory (its SKU and third-party driver packages) on the shipped profile.
function laptopProfile(services) {
  const profile = makeProfile({ live_classes: false })
  cpSync(join(root, 'platform', 'linux', 'machine-samples', 'laptop', 'wmi'), join(profile, 'wmi'), { recursive: true })
  writeFileSync(join(profile, 'services.json'), JSON.stringify(services))
  return profile
}

const openTab = (driver, value) => driver.executeScript(
  "document.querySelector(`[data-tab=\"${arguments[0]}\"]`).dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))", value)
// Waits for a toast title; a time-out names the toasts that were shown instead.
async function toastShown(driver, title, ms = 60000) {
  const shown = new Set()
  await until(`the toast "${title}"`, async () => {
    const titles = await toastTitles(driver)
    titles.forEach((t) => shown.add(t))
    return titles.includes(title)
  }, ms).catch((error) => { throw new Error(`${error.message}; shown: ${[...shown].join(' | ')}`) })
}

describe('driver pages', { timeout: 420000 }, () => {
  after(removeFolders)

  it('Drivers backup: a restore from a queued folder answered "up-to-date" reads as already up to date', async () => {
    const profile = makeProfile()
    installTool(profile, 'C:\\Windows\\System32\\pnputil.exe', [{ stdout: 'Adding driver package:  wifi.inf\r\nDriver package is up-to-date.\r\n' }])
    const folder = windowsFile(profile, 'C:\\DriverStore Copy')
    mkdirSync(folder, { recursive: true })
    writeFileSync(join(folder, 'wifi.inf'), '[Version]\r\n')
    mkdirSync(join(profile, 'dialogs'), { recursive: true })
    writeFileSync(join(profile, 'dialogs', '01.json'), JSON.stringify({ kind: 'open', answer: 'C:\\DriverStore Copy' }))
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      assert.ok(await until('the Tools item', () => press(driver, '#nav-tools')))
      await until('the Tools page', async () => (await currentPath(driver)) === 'tools')
      await press(driver, '[data-tool-route="/tools/drivers-backup"]')
      await until('the Drivers backup page', async () => (await currentPath(driver)) === 'drivers-backup', 20000)
      assert.equal(await text(driver, 'main [data-page="drivers-backup"] h1'), 'Drivers Backup')

      await press(driver, '[data-half="restore"] [data-select]')
      await until('the chosen folder', async () => (await text(driver, '[data-half="restore"] [data-folder]')) === 'C:\\DriverStore Copy', 20000)
      await press(driver, '[data-half="restore"] [data-run]')
      await until('the verdict', async () => (await text(driver, '[data-half="restore"] [data-message]')) === 'Drivers are already up to date', 60000)
      const calls = toolCalls(profile, 'pnputil.exe')
      assert.equal(calls.length, 1)
      assert.ok(calls[0].argv.join(' ').includes('/add-driver'), calls[0].argv.join(' '))
      await screenshot(driver, 'drivers-backup-restore.png')
    } finally {
      await session.close()
    }
  })

  it('Drivers download: the detected SKU searches; Install, the interactive installer, a tampered file, a short HWID, Install from ZIP; then a backup into a queued folder', async () => {
    const certs = makeCertificates(fresh('mk-drivers-certs-'))
    const zips = fresh('mk-drivers-zips-')
    const wifi = makeZip(zips, 'wifi.zip', { 'driver/wifi.inf': '[Version]\r\nClass=Net\r\n', 'driver/wifi.sys': 'sys' })
    const setup = makeZip(zips, 'setup.zip', { 'setup.exe': readFileSync(fakeTool) })
    const tampered = makeZip(zips, 'audio.zip', { 'audio/audio.inf': '[Version]\r\n' })
    const driverFile = (id, name, downloadUrl, bytes, hash = sha256(bytes)) => ({
      driverFile: { id, name, version: '1.0', provider: 'Kestrix', downloadUrl, fileUrl: `${id}.zip`, fileSizeBytes: bytes.length, fileHashSha256: hash },
    })
    let origin
    const catalogue = await startCatalogue(certs, {
      '/api/search-driver-sku': () => ({
        success: true,
        driver: [
          driverFile('wifi', 'Kestrix Wi-Fi', `${origin}/files/wifi.zip`, wifi),
          // A link relative to the catalogue, made absolute by the page without any key in it.
          driverFile('setup', 'Kestrix Control Center', '/files/setup.zip', setup),
          driverFile('audio', 'Tampered Audio', `${origin}/files/audio.zip`, tampered, sha256('something else')),
        ],
      }),
      '/api/product-image': () => ({}),
      '/files/wifi.zip': wifi,
      '/files/setup.zip': setup,
      '/files/audio.zip': tampered,
    })
    origin = `https://127.0.0.1:${catalogue.port}`
    const profile = laptopProfile({ CA_FILE: certs.ca, DRIVER_API_BASE_URL: origin, DRIVER_API_KEY: 'e2e-key' })
    const exported = fresh('mk-drivers-export-')
    writeFileSync(join(exported, 'exported.inf'), '[Version]\r\n')
    installTool(profile, 'C:\\Windows\\System32\\pnputil.exe', [
      { match: '/add-driver', stdout: 'Added driver packages:  1\r\n' },
      { match: '/export-driver', copy_dir: { from: exported, to_arg: 3 } },
    ])
    const manualZip = windowsFile(profile, 'C:\\Users\\tester\\Downloads\\manual.zip')
    mkdirSync(dirname(manualZip), { recursive: true })
    copyFileSync(join(zips, 'wifi.zip'), manualZip)
    const backupFolder = join(fresh('mk-drivers-backup-'), 'Backups')
    queueDialogs(profile, [
      { kind: 'open', answer: 'C:\\Users\\tester\\Downloads\\manual.zip' },
      { kind: 'open', answer: backupFolder },
    ])
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      assert.ok(await until('the Drivers Download item', () => press(driver, '#nav-drivers-download')))
      await until('the Drivers Download page', async () => (await currentPath(driver)) === 'drivers-download', 20000)

      // The SKU from the laptop's WMI searches by itself.
      await until('three driver cards', async () =>
        (await driver.executeScript("return document.querySelectorAll('[data-sku-panel] [data-driver-card]').length")) === 3)
      const search = catalogue.seen.find((r) => r.path === '/api/search-driver-sku')
      assert.equal(search.query, '?sku=K14A-R7-16-1T')
      assert.equal(search.apiKey, 'e2e-key')

      // Install: download, Verified, pnputil, "Install complete".
      await press(driver, '[data-driver-id="wifi"] [data-install]')
      await toastShown(driver, 'Install complete')
      assert.deepEqual(readFileSync(documents(profile, 'MyKestrix', 'Drivers', 'wifi.zip')), wifi)
      const adds = toolCalls(profile, 'pnputil.exe').filter((c) => c.argv.includes('/add-driver'))
      assert.equal(adds.length, 1)
      assert.ok(adds[0].argv.includes('/install'), adds[0].argv.join(' '))

      // No silent switches: the question, then "Open installer" starts the setup program.
      await press(driver, '[data-driver-id="setup"] [data-install]')
      await until('the interactive installer question', () => visible(driver, '[data-interactive-dialog]'))
      assert.match(await text(driver, '[data-interactive-dialog]'), /Run interactive installer\?/)
      assert.equal(toolCalls(profile, 'setup.exe').length, 0, 'nothing ran before the answer')
      await press(driver, '[data-open-installer]')
      await toastShown(driver, 'Installer launched')
      await until('the setup program started', () => toolCalls(profile, 'setup.exe').length === 1, 20000)
      // The page made the relative link absolute without the key; the download manager adds
      // it to the catalogue's own origin on the wire only.
      const fileRequests = catalogue.seen.filter((r) => r.path === '/files/setup.zip')
      assert.equal(fileRequests.length, 1)
      assert.equal(fileRequests[0].query, '?api_key=e2e-key')
      const stored = (await call(driver, 'get_downloads')).value.find((d) => d.file_name === 'setup.zip')
      assert.equal(stored.url, `${origin}/files/setup.zip`)

      // A file that does not match its hash is not installed.
      await press(driver, '[data-driver-id="audio"] [data-install]')
      await toastShown(driver, 'Download failed')
      assert.equal(toolCalls(profile, 'pnputil.exe').filter((c) => c.argv.includes('/add-driver')).length, 1)

      // Seven characters of hardware ID cannot search.
      await openTab(driver, 'hwid')
      await until('the manual entry', async () => (await press(driver, '[data-manual-open]')) || visible(driver, '[data-manual]'))
      await until('the hardware ID field', () => visible(driver, '[data-manual]'))
      await driver.executeScript(`const e = document.querySelector('[data-manual] input'); e.value = arguments[0];
        e.dispatchEvent(new Event('input', { bubbles: true }))`, 'PCI\\VEN')
      await until('the short-ID warning', () => visible(driver, '[data-hwid-short]'))
      assert.equal(await driver.executeScript("return document.querySelector('[data-hwid-search]').disabled"), true)
      await press(driver, '[data-hwid-search]')
      assert.equal(catalogue.seen.filter((r) => r.path === '/api/search-driver-hwid').length, 0)

      // Install from ZIP through the queued file dialog.
      await press(driver, '[data-install-zip]')
      await until('the second pnputil install', () => toolCalls(profile, 'pnputil.exe').filter((c) => c.argv.includes('/add-driver')).length === 2, 60000)
      await toastShown(driver, 'Install complete')

      // A backup into the queued folder.
      assert.ok(await press(driver, '#nav-tools'))
      await until('the Tools page', async () => (await currentPath(driver)) === 'tools')
      await press(driver, '[data-tool-route="/tools/drivers-backup"]')
      await until('the Drivers backup page', async () => (await currentPath(driver)) === 'drivers-backup', 20000)
      await press(driver, '[data-half="backup"] [data-select]')
      await until('the backup folder', async () => (await text(driver, '[data-half="backup"] [data-folder]')) === backupFolder, 20000)
      await press(driver, '[data-half="backup"] [data-run]')
      await until('the backup verdict', async () => (await text(driver, '[data-half="backup"] [data-message]')) === 'Drivers backup completed successfully', 60000)
      assert.ok(existsSync(join(backupFolder, 'all_drivers.csv')))
      const classes = readdirSync(backupFolder).filter((n) => n !== 'all_drivers.csv').sort()
      assert.deepEqual(classes, ['BLUETOOTH', 'DISPLAY', 'MEDIA', 'MOUSE', 'NET'])
      await screenshot(driver, 'drivers-download.png')
    } catch (error) {
      await screenshot(driver, 'drivers-download-failure.png').catch(() => {})
      throw error
    } finally {
      await session.close()
      catalogue.server.close()
    }
  })

  it('the hardware data inspector shows the raw report and an injected WMI event', async () => {
    const profile = makeProfile()
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      // The inspector has no sidebar entry: its route is opened directly.
      await driver.executeScript("document.querySelector('#app').__vue_app__.config.globalProperties.$router.push('/test')")
      await until('the inspector', async () => (await currentPath(driver)) === 'test', 20000)

      await press(driver, '[data-view="raw"]')
      const report = (await call(driver, 'get_raw_hardware_report')).value
      const shownReport = await until('the raw report', async () => {
        const t = await text(driver, '[data-viewer]')
        return t && /^[[{]/.test(t) ? t : null
      })
      // The readings move with this machine; the hardware and its sensors do not.
      const outline = (r) => r.map((h) => [h.Name, h.HardwareType, h.Sensors.map((x) => x.Name)])
      assert.deepEqual(outline(JSON.parse(shownReport)), outline(JSON.parse(report)))

      await press(driver, '[data-view="wmievent"]')
      await until('the listener button', () => visible(driver, '[data-wmi-listener]'))
      await press(driver, '[data-wmi-listener]')
      await until('the listener started', async () => /Stop Listener/.test(await text(driver, '[data-wmi-listener]')), 20000)
      // The stand-in delivers event files that appear whole in its events folder.
      const events = join(profile, 'hwmon', 'events')
      mkdirSync(events, { recursive: true })
      writeFileSync(join(events, '.001.json'), JSON.stringify({ type: 'WMI_EVENT', data: [3, 1], message: 'Power mode changed', details: null }))
      renameSync(join(events, '.001.json'), join(events, '001.json'))
      const viewer = await until('the injected event', async () => {
        const t = await text(driver, '[data-viewer]')
        return t && t.includes('Power mode changed') ? t : null
      }, 30000)
      assert.match(viewer, /"WMI_EVENT"/)
    } catch (error) {
      await screenshot(driver, 'inspector-failure.png').catch(() => {})
      throw error
    } finally {
      await session.close()
    }
  })
})
