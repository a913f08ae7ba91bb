// System alerts in the real window: the real helper reads a hardware-monitor stand-in whose
// report holds a CPU at 90 °C, the driver check asks a local HTTPS catalogue, and the
// notifications land in our recording notification server on this test's session bus
// (the test runs under dbus-run-session). The machine is the sample laptop (AMD CPU, SKU
// K14A-R7-16-1T, Radeon 780M graphics with driver 31.0.24027.1012). The support chat's agent messages
// notify through the same plugin.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { cpSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { join } from 'node:path'
import {
  currentPath, fresh, makeCertificates, makeProfile, press, removeFolders, root, sleep, start, startupEnd, until, USER, visible,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const notificationServer = process.env.MK_FAKE_NOTIFICATION_SERVER
const SKU = 'K14A-R7-16-1T'
const COOLDOWN_S = 8
const CPU_BODY = 'CPU temperature is 90.0°C (threshold: 85°C)'
const DRIVER_BODY = 'AMD Radeon 780M Graphics: 31.0.24027.1012 → 31.0.24033.1003'

// The catalogue: one newer driver for the laptop's Radeon graphics under its SKU.
function startCatalogue(certs) {
  const seen = []
  const server = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    const url = new URL(req.url, 'https://x')
    seen.push({ path: url.pathname, sku: url.searchParams.get('sku') })
    if (url.pathname !== '/api/search-driver-sku' || url.searchParams.get('sku') !== SKU) {
      res.writeHead(404).end()
      return
    }
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({
      success: true,
      driver: [{ driverFile: {
        id: 'amdgfx-24033', name: 'AMD Graphics Driver', version: '31.0.24033.1003',
        downloadUrl: `https://127.0.0.1:${server.address().port}/files/amdgfx.zip`,
        hardwareIds: [{ hwIdString: 'PCI\\VEN_1002&DEV_15BF' }],
      } }],
    }))
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, port: server.address().port })))
}

// The shipped profile with the sample laptop's files, its own hardware-monitor report with
// Tctl/Tdie at 90 °C, the catalogue and the alert settings.
function laptopProfile({ notifications, catalogue, ca }) {
  const profile = makeProfile({ live_classes: false, notifications })
  const sample = join(root, 'platform', 'linux', 'machine-samples', 'laptop')
  for (const entry of ['wmi', 'battery.json', 'displays.json']) cpSync(join(sample, entry), join(profile, entry), { recursive: true })
  const report = JSON.parse(readFileSync(join(sample, 'hwmon', 'report.json'), 'utf8'))
  const tctl = report.flatMap((node) => node.Sensors ?? []).filter((s) => s.Name === 'Core (Tctl/Tdie)' && s.SensorType === 4)
  assert.equal(tctl.length, 1, "the sample's report has one Tctl/Tdie reading")
  tctl[0].Value = 90
  tctl[0].Max = Math.max(tctl[0].Max, 90)
  mkdirSync(join(profile, 'hwmon'), { recursive: true })
  writeFileSync(join(profile, 'hwmon', 'report.json'), JSON.stringify(report))
  cpSync(join(sample, 'hwmon', 'config.json'), join(profile, 'hwmon', 'config.json'))
  writeFileSync(join(profile, 'services.json'), JSON.stringify({
    CA_FILE: ca, DRIVER_API_BASE_URL: `https://127.0.0.1:${catalogue.port}`, DRIVER_API_KEY: 'e2e-key',
  }))
  const store = join(profile, 'drives', 'c', 'Users', USER, 'AppData', 'Roaming', 'KestrixWorks.MyKestrixV1')
  mkdirSync(store, { recursive: true })
  writeFileSync(join(store, 'settings.json'), JSON.stringify({
    alerts: {
      enabled: true, cpuTempThreshold: 85, gpuTempThreshold: 85, cpuUsageThreshold: 99, ramUsageThreshold: 99,
      diskUsageThreshold: 99, cooldownSeconds: COOLDOWN_S, driverUpdateCheck: true, driverUpdateFrequency: 'monthly', lastDriverCheck: 0,
    },
  }))
  return profile
}

// An agent's chat message as the vendor's socket would deliver it, handed to the page's
// chat store (no chat connection is needed for its notification).
const agentMessage = (driver, text) => driver.executeScript(`
  const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('zevovChat')
  store.receive(JSON.stringify({ event: 'bubble.out', data: { message: { id: 'a1', io: 'out', type: 'text', text: arguments[0], timestamp: 1767000000 } } }))
  return store.messages.length`, text)

// Our notification server on this test's session bus, recording into its own file.
async function startNotificationServer() {
  const dir = fresh('mk-notify-e2e-')
  const log = join(dir, 'notifications.jsonl')
  const ready = join(dir, 'ready')
  const child = spawn(notificationServer, ['--log', log, '--ready', ready, '--lifetime', '280'], { stdio: ['ignore', 'inherit', 'inherit'] })
  await until('the notification server to own its name', () => existsSync(ready), 15000)
  const lines = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [])
  return { lines, stop: () => child.kill() }
}

describe('system alerts as desktop notifications', { timeout: 400000 }, () => {
  after(() => removeFolders())

  it('a 90 °C CPU notifies once, again after the cooldown; the driver check reports the newer driver; a chat agent message notifies', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    assert.ok(notificationServer && existsSync(notificationServer), `notification server not found: ${notificationServer}`)
    const certs = makeCertificates(fresh('mk-alerts-certs-'))
    const catalogue = await startCatalogue(certs)
    const notifications = await startNotificationServer()
    const profile = laptopProfile({ notifications: 'granted', catalogue, ca: certs.ca })
    const session = await start(program, profile)
    try {
      assert.equal(await startupEnd(session.driver), 'ready')
      const cpu = () => notifications.lines().filter((n) => n.summary === 'High CPU Temperature')
      await until('the first CPU temperature notification', () => cpu().length === 1, 30000)
      const first = Date.now()
      assert.equal(cpu()[0].body, CPU_BODY)
      assert.equal(cpu()[0].app_name, 'MyKestrix')
      const drivers = await until('the driver update notification',
        () => notifications.lines().find((n) => n.summary === 'Driver Updates Available'), 30000)
      assert.equal(drivers.body, DRIVER_BODY)
      assert.deepEqual(catalogue.seen.filter((s) => s.path === '/api/search-driver-sku'), [{ path: '/api/search-driver-sku', sku: SKU }])

      // Two five-second checks pass inside the cooldown without a second notification.
      await sleep((COOLDOWN_S - 2) * 1000 - (Date.now() - first))
      assert.equal(cpu().length, 1, 'nothing more inside the cooldown')
      await until('the CPU notification after the cooldown', () => cpu().length === 2, (COOLDOWN_S + 10) * 1000)
      assert.ok(Date.now() - first >= COOLDOWN_S * 1000, 'the second came after the cooldown')
      assert.equal(notifications.lines().filter((n) => n.summary === 'Driver Updates Available').length, 1)

      // "Check Now" on the Settings page asks the catalogue again and reports again.
      assert.ok(await until('the Settings item', () => press(session.driver, '#nav-settings')))
      await until('the Settings page', async () => (await currentPath(session.driver)) === 'settings', 20000)
      await until('the Check Now button', () => visible(session.driver, '#btn-check-drivers'))
      await press(session.driver, '#btn-check-drivers')
      await until('the second driver notification',
        () => notifications.lines().filter((n) => n.summary === 'Driver Updates Available').length === 2, 30000)
      assert.equal(catalogue.seen.filter((s) => s.path === '/api/search-driver-sku').length, 2)

      // The support chat's agent messages go through the same plugin.
      assert.equal(await agentMessage(session.driver, `Halo Budi, ${'x'.repeat(90)}`), 1)
      const chatNote = await until('the chat notification',
        () => notifications.lines().find((n) => n.summary === 'Kestrix Contact Center'), 15000)
      assert.equal(chatNote.body, `Halo Budi, ${'x'.repeat(69)}…`)
    } finally {
      await session.close()
      notifications.stop()
      catalogue.server.close()
    }
  })

  it('sends nothing while notifications are denied, though the checks run and the chat gets its message', async () => {
    const certs = makeCertificates(fresh('mk-alerts-certs-'))
    const catalogue = await startCatalogue(certs)
    const notifications = await startNotificationServer()
    const profile = laptopProfile({ notifications: 'denied', catalogue, ca: certs.ca })
    const session = await start(program, profile)
    try {
      assert.equal(await startupEnd(session.driver), 'ready')
      await until('the driver check to ask the catalogue', () => catalogue.seen.length > 0, 30000)
      assert.equal(await agentMessage(session.driver, 'Halo Budi'), 1)
      await sleep(COOLDOWN_S * 1000 + 6000)
      assert.deepEqual(notifications.lines(), [])
    } finally {
      await session.close()
      notifications.stop()
      catalogue.server.close()
    }
  })
})
