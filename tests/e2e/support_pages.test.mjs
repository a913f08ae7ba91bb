// The dashboard's warranty card and registration prompt, the Support page's service-center
// locator and its live chat, in the real MyKestrix window with the real helper. One local
// HTTPS server on 127.0.0.1 (certificate made at test time) stands in for the service-point
// and warranty services (through the profile's services.json) and for the chat vendor's
// wss endpoint (through the page's support-addresses.json, the certificate trusted for
// 127.0.0.1 through the profile's web-trust folder). Opened links are read from opened.log.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { join } from 'node:path'
import {
  USER, fresh, makeCertificates, makeProfile, press, removeFolders, root, screenshot, start, startupEnd, text, until, visible,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const SERIAL = 'KX14A2501234'

// --- the chat vendor's socket: just enough of RFC 6455 for one page client -------------

const ACCEPT_GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11'

function encodeFrame(text) {
  const payload = Buffer.from(text)
  const head = payload.length < 126 ? Buffer.from([0x81, payload.length])
    : payload.length < 65536 ? Buffer.from([0x81, 126, payload.length >> 8, payload.length & 255])
      : null
  assert.ok(head, 'test frames stay below 64 KiB')
  return Buffer.concat([head, payload])
}

// Splits client frames (always masked) off the buffer; answers [frames, rest].
function decodeFrames(buffer) {
  const frames = []
  while (buffer.length >= 2) {
    const opcode = buffer[0] & 0x0f
    let length = buffer[1] & 0x7f
    let offset = 2
    if (length === 126) { if (buffer.length < 4) break; length = buffer.readUInt16BE(2); offset = 4 }
    else if (length === 127) { if (buffer.length < 10) break; length = Number(buffer.readBigUInt64BE(2)); offset = 10 }
    if (buffer.length < offset + 4 + length) break
    const mask = buffer.subarray(offset, offset + 4)
    const payload = Buffer.from(buffer.subarray(offset + 4, offset + 4 + length))
    for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4]
    frames.push({ opcode, payload })
    buffer = buffer.subarray(offset + 4 + length)
  }
  return [frames, buffer]
}

// The chat vendor: records every frame (with the time it came) and answers init with a
// room, bubble.list with the history, and bubble.in with its echo under a server id.
function chatVendor(history) {
  const frames = []
  let socket = null
  const send = (frame) => socket?.write(encodeFrame(JSON.stringify(frame)))
  const answer = (frame) => {
    if (frame.event === 'init') send({ event: 'init', data: { contact: { id: 501 }, room: { id: 'room-9' } } })
    else if (frame.event === 'bubble.list') send({ event: 'bubble.list', data: { messages: history } })
    else if (frame.event === 'bubble.in') {
      send({ event: 'bubble.in', data: { message: { id: '9001', io: 'in', type: 'text', text: frame.data.text, timestamp: Math.floor(Date.now() / 1000) } } })
    }
  }
  const upgrade = (req, sock) => {
    if (req.url !== '/server') { sock.destroy(); return }
    const accept = createHash('sha1').update(req.headers['sec-websocket-key'] + ACCEPT_GUID).digest('base64')
    sock.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`)
    socket = sock
    let pending = Buffer.alloc(0)
    sock.on('data', (chunk) => {
      const [decoded, rest] = decodeFrames(Buffer.concat([pending, chunk]))
      pending = rest
      for (const f of decoded) {
        if (f.opcode === 8) { sock.end(); continue }
        if (f.opcode !== 1 && f.opcode !== 2) continue
        const frame = JSON.parse(f.payload.toString('utf8'))
        frames.push({ at: Date.now(), opcode: f.opcode, frame })
        answer(frame)
      }
    })
    sock.on('error', () => {})
  }
  return { frames, upgrade, send }
}

// --- the service points and the warranty service ------------------------------------------

function serviceRoutes(warranty) {
  const seen = []
  const points = [
    { locname: 'Kestrix Care Bandung', loccategory: 'Service Center', loccity: 'Bandung', locaddress: 'Jl. Asia Afrika 8',
      locphone: '022 555', locoperhours: 'Mon-Fri 09:00-17:00', loclat: '-6.92', loclng: '107.61' },
    { locname: 'Kestrix Care Jakarta', loccategory: 'Service Center', loccity: 'Jakarta', locaddress: 'Jl. Sudirman 1',
      locphone: '021 555', locoperhours: 'Mon-Fri 09:00-17:00', loclat: '-6.21', loclng: '106.82' },
  ]
  const routes = {
    '/sp/location/get_cities': () => ({ status: true, data: ['Bandung', 'Jakarta'] }),
    '/sp/location/get_service_points': (body) => ({
      status: true, data: body.startsWith('city=Bandung') ? points.slice(0, 1) : points,
    }),
    '/w/master/req_cek': () => warranty.answer,
  }
  const handle = (req, res, body) => {
    seen.push({ url: req.url, body, apiKey: req.headers['api-key'] ?? null })
    const route = routes[req.url]
    if (!route) { res.writeHead(404).end(); return }
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(route(body)))
  }
  return { seen, handle }
}

function startServer(certs, services, chat) {
  const server = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    let body = ''
    req.on('data', (c) => { body += c })
    req.on('end', () => services.handle(req, res, body))
  })
  server.on('upgrade', chat.upgrade)
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port })))
}

// --- the profile ----------------------------------------------------------------------------

// The shipped profile with the laptop sample's inventory (its BIOS serial), a Windows
// location in Jakarta, the local services and the page-side addresses pointing at them.
function supportProfile(certs, origin) {
  const profile = makeProfile({ live_classes: false })
  const laptop = join(root, 'platform', 'linux', 'machine-samples', 'laptop')
  for (const part of ['wmi', 'battery.json', 'displays.json']) cpSync(join(laptop, part), join(profile, part), { recursive: true })
  writeFileSync(join(profile, 'geolocation.json'), JSON.stringify({ position: { latitude: -6.2, longitude: 106.8, accuracy: 25 } }))
  writeFileSync(join(profile, 'services.json'), JSON.stringify({
    CA_FILE: certs.ca, SERVICE_POINT_BASE_URL: `${origin}/sp`, SERVICE_POINT_API_KEY: 'e2e-service-key', WARRANTY_BASE_URL: `${origin}/w`,
    ZEVOV_WIDGET_ID: 'e2e-widget', ZEVOV_WIDGET_TOKEN: 'e2e-widget-token',
  }))
  mkdirSync(join(profile, 'web-trust'))
  writeFileSync(join(profile, 'web-trust', '127.0.0.1.pem'), certs.cert)
  const data = join(profile, 'drives', 'c', 'Users', USER, 'AppData', 'Roaming', 'KestrixWorks.MyKestrixV1')
  mkdirSync(data, { recursive: true })
  writeFileSync(join(data, 'support-addresses.json'), JSON.stringify({
    chatEndpoint: `wss://127.0.0.1:${new URL(origin).port}`, mapService: `${origin}/maps`, eWarranty: `${origin}/e-warranty`,
  }))
  return profile
}

const opened = (profile) => {
  const log = join(profile, 'opened.log')
  return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []
}


const dialogTitle = (driver) =>
  driver.executeScript("return [...document.querySelectorAll('[role=alertdialog] h2')].map((h) => h.textContent.trim())")

async function typeInto(driver, css, value) {
  await driver.executeScript(`const e = document.querySelector(arguments[0]); e.value = arguments[1];
    e.dispatchEvent(new Event('input', { bubbles: true }))`, css, value)
}

// Whether this profile's helper runs (other test runs may have helpers of their own).
function helperRunning(profile) {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('mykestrix-service')) continue
      if (readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`MYKESTRIX_MACHINE=${profile}`)) return true
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return false
}

describe('warranty, service centers and the support chat in the real window', { timeout: 420000 }, () => {
  const warranty = { answer: null }
  const services = serviceRoutes(warranty)
  const history = [
    { id: '7001', io: 'out', type: 'text', text: '<p>Halo <b>Budi</b><img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>'
      + '<a href="javascript:window.__pwned=3">klik</a></p>', timestamp: 1767000000 },
  ]
  const chat = chatVendor(history)
  let certs
  let server
  let origin

  before(async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    certs = makeCertificates(fresh('mk-support-certs-'))
    const started = await startServer(certs, services, chat)
    server = started.server
    origin = `https://127.0.0.1:${started.port}`
  })
  after(() => {
    server?.close()
    removeFolders()
  })

  it('"/" shows live numbers and the warranty card from the local service', async () => {
    warranty.answer = { result: '1', message: 'Success', data: [{ serialNumber: SERIAL, warrantyStatus: 'Active', warrantyExpired: '2099-01-31' }] }
    const profile = supportProfile(certs, origin)
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      // The detailed warranty card is on the Advanced view.
      await until('the Advanced view', () => driver.executeScript(
        "const b = [...document.querySelectorAll('button[aria-pressed]')].find((e) => e.textContent.trim() === 'Advanced'); if (b) b.click(); return !!document.querySelector('#warranty-status')"))
      const status = await until('the warranty status', async () => {
        const t = await text(driver, '#warranty-status')
        return t && !/checking/i.test(t) ? t : null
      })
      assert.match(status, /active/i)
      const asked = services.seen.filter((r) => r.url === '/w/master/req_cek')
      assert.deepEqual(asked.map((r) => r.body), [`serial=${SERIAL}`])
      assert.deepEqual(await dialogTitle(driver), [])
    } catch (error) {
      await screenshot(driver, 'support-dashboard-failure.png')
      throw error
    } finally {
      await session.close()
    }
  })

  it('an unknown serial opens the registration prompt once; the locator and the chat work; the window close closes the chat', async () => {
    warranty.answer = { result: '0', message: 'Serial Number Not Found', data: [] }
    const profile = supportProfile(certs, origin)
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)

      // The registration prompt, once, and its button opens the registration page.
      await until('the registration prompt', async () => (await dialogTitle(driver)).includes('Warranty Status Not Found'))
      assert.ok(await driver.executeScript(
        "const b = [...document.querySelectorAll('[role=alertdialog] button')].find((e) => e.textContent.trim() === 'Aktivasi E-Warranty'); if (b) b.click(); return !!b"))
      const registration = await until('the registration page opened', () => opened(profile).find((o) => o.file.includes('/e-warranty/')))
      assert.equal(registration.file, `${origin}/e-warranty/help/register-warranty`)
      await until('the prompt closed', async () => (await dialogTitle(driver)).length === 0)
      await driver.executeScript("return document.querySelector('#nav-home')?.click()")
      await new Promise((resolve) => setTimeout(resolve, 1500))
      assert.deepEqual(await dialogTitle(driver), [], 'the prompt came back for the same serial')

      // Service centers: Detect sorts by distance from Jakarta, a chip searches by city,
      // Directions opens the map service with origin and destination.
      await press(driver, '#nav-support')
      await until('the support page', () => visible(driver, '#support-page'))
      await driver.executeScript(
        "[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.trim() === 'Service Center').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))")
      await until('the locator', () => visible(driver, '#locator-detect'))
      await press(driver, '#locator-detect')
      const names = await until('the detected points', async () => {
        const list = await driver.executeScript("return [...document.querySelectorAll('#locator-points [data-point]')].map((p) => p.textContent)")
        return list.length === 2 ? list : null
      })
      assert.match(names[0], /Jakarta/)
      assert.match(names[1], /Bandung/)
      const nearby = services.seen.filter((r) => r.url === '/sp/location/get_service_points')
      assert.equal(nearby[0].body, 'city=&lat=-6.2&lng=106.8')
      assert.equal(nearby[0].apiKey, 'e2e-service-key')
      await driver.executeScript(
        "[...document.querySelectorAll('#locator-points [data-point]')][0].querySelector('button')?.click()")
      const directions = await until('the directions opened', () => opened(profile).find((o) => o.file.includes('/maps/')))
      const url = new URL(directions.file)
      assert.equal(`${url.origin}${url.pathname}`, `${origin}/maps/maps/dir/`)
      assert.equal(url.searchParams.get('origin'), '-6.2,106.8')
      assert.equal(url.searchParams.get('destination'), '-6.21,106.82')

      await until('the city chips', () => visible(driver, '#locator-chips [data-city="Bandung"]'))
      await press(driver, '#locator-chips [data-city="Bandung"]')
      await until('the Bandung search', async () => {
        const list = await driver.executeScript("return [...document.querySelectorAll('#locator-points [data-point]')].map((p) => p.textContent)")
        return list.length === 1 && /Bandung/.test(list[0])
      })
      assert.equal(services.seen.filter((r) => r.url === '/sp/location/get_service_points').at(-1).body, 'city=Bandung&lat=&lng=')

      // The chat: init with the contact, the history with the agent's HTML sanitised, and a
      // message shown once after its echo.
      await driver.executeScript(
        "[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.trim() === 'Live Chat').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))")
      await until('the chat form', () => visible(driver, '#chat-start'))
      await typeInto(driver, '#chat-start input[name=name]', 'Budi Santoso')
      await typeInto(driver, '#chat-start input[name=email]', 'budi@example.com')
      await typeInto(driver, '#chat-start input[name=phone]', '6281234567890')
      await press(driver, '#chat-start-button')
      await until('the agent history', () => text(driver, '.chat-html'))
      const init = chat.frames.find((f) => f.frame.event === 'init').frame
      assert.deepEqual(init.data, { channel_code: 'WC', name: 'Budi Santoso', email: 'budi@example.com', phone: '6281234567890' })
      assert.equal(init.id, 'e2e-widget')
      assert.ok(chat.frames.some((f) => f.frame.event === 'bubble.list'))
      const html = await driver.executeScript("return document.querySelector('.chat-html').innerHTML")
      assert.match(html, /<b>Budi<\/b>/)
      assert.doesNotMatch(html, /onerror|<script|javascript:/i)
      assert.equal(await driver.executeScript('return window.__pwned ?? null'), null)

      await typeInto(driver, '#chat-composer', 'Laptop saya tidak mau menyala')
      await press(driver, '#chat-send')
      await until('the echoed message', () => chat.frames.some((f) => f.frame.event === 'bubble.in'))
      await until('the message shown once with its server id', async () => {
        const mine = await driver.executeScript(
          "return [...document.querySelectorAll('.chat-message[data-io=in] .chat-text')].map((e) => e.textContent.trim())")
        return mine.length === 1 && mine[0] === 'Laptop saya tidak mau menyala'
      })
      await new Promise((resolve) => setTimeout(resolve, 500))
      assert.equal((await driver.executeScript("return document.querySelectorAll('.chat-message[data-io=in]').length")), 1)

      // Closing the main window closes the chat with its room and stops the helper. (The page
      // asks in that order, a Vitest case; on the wire the socket's frame and the helper's
      // exit race, so only their arrival is checked here.)
      assert.ok(helperRunning(profile), 'the helper runs before the close')
      await driver.executeScript("window.__MK_IPC__.invoke('plugin:window|close', {}).catch(() => {})")
      await until('the helper stopped', () => !helperRunning(profile), 30000)
      const close = await until('the close frame', () => chat.frames.find((f) => f.frame.event === 'close'), 10000)
      assert.deepEqual(close.frame.data, { room_id: 'room-9' })
    } catch (error) {
      await screenshot(driver, 'support-pages-failure.png').catch(() => {})
      throw error
    } finally {
      await session.close()
    }
  })
})
