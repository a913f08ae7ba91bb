// A driver download through the downloads store in the real MyKestrix window, from a local
// HTTPS server (certificate made at test time, trusted through the profile's services.json):
// the panel row runs Pending to Verified; a second, slower one is paused, resumed, shown in
// Explorer (the recording tool fake stands in for explorer.exe) and removed with its file.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { join } from 'node:path'
import { By } from 'selenium-webdriver'
import {
  USER, documents, fresh, makeCertificates, makeProfile as baseProfile, removeFolders, screenshot, start, startupEnd, text, until,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL

// Files by path; each is sent in `chunk`-byte pieces every `every` ms, from a "bytes=N-" range.
function startServer(certs, files) {
  const seen = []
  const server = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    seen.push({ method: req.method, url: req.url, range: req.headers.range ?? null })
    const file = files[new URL(req.url, 'https://x').pathname]
    if (!file) { res.writeHead(404).end(); return }
    const from = Number((/^bytes=(\d+)-$/.exec(req.headers.range ?? '') ?? [])[1] ?? 0)
    const headers = { 'Content-Type': 'application/zip', 'Content-Length': file.body.length - from }
    if (from) headers['Content-Range'] = `bytes ${from}-${file.body.length - 1}/${file.body.length}`
    res.writeHead(from ? 206 : 200, headers)
    let offset = from
    const send = () => {
      if (res.destroyed) return
      if (offset >= file.body.length) { res.end(); return }
      res.write(file.body.subarray(offset, offset + file.chunk))
      offset += file.chunk
      setTimeout(send, file.every)
    }
    send()
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, port: server.address().port })))
}

// The shipped profile with the service settings and an explorer.exe that records its calls.
function makeProfile(services) {
  const profile = baseProfile()
  writeFileSync(join(profile, 'services.json'), JSON.stringify(services))
  const system32 = join(profile, 'drives', 'c', 'Windows', 'System32')
  mkdirSync(system32, { recursive: true })
  copyFileSync(fakeTool, join(system32, 'explorer.exe'))
  chmodSync(join(system32, 'explorer.exe'), 0o755)
  return profile
}

const rowStatus = (driver, name) =>
  driver.executeScript(`const r = [...document.querySelectorAll('.download-row')].find((e) => e.querySelector('[data-role="file"]').textContent.trim() === arguments[0]); return r ? r.dataset.status : null`, name)
// The start-up toasts sit in the same corner as the panel: a click waits until they are gone.
async function rowButton(driver, name, action) {
  await until('no toast over the panel', async () => !(await driver.executeScript("return document.querySelector('[data-sonner-toast]') !== null")), 15000)
  return driver.findElement(By.xpath(`//div[contains(@class,'download-row')][.//div[@data-role='file' and normalize-space()='${name}']]//button[@data-action='${action}']`))
}

// Starts a download through the page's own downloads store and records every status its
// panel row shows, from the first render on.
const startThroughStore = (driver, url, fileName, sha, label) => driver.executeAsyncScript(`
  const [url, fileName, sha, label, done] = arguments
  const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('downloads')
  window.__rowStatuses = window.__rowStatuses || {}
  const seen = (window.__rowStatuses[fileName] = [])
  const note = () => {
    for (const row of document.querySelectorAll('.download-row')) {
      if (row.querySelector('[data-role="file"]').textContent.trim() !== fileName) continue
      if (seen.at(-1) !== row.dataset.status) seen.push(row.dataset.status)
    }
  }
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-status'] })
  store.startDownload(url, fileName, sha, label).then((id) => done({ id }), (error) => done({ error: String(error) }))`,
url, fileName, sha, label)

describe('the download panel in the real window', { timeout: 300000 }, () => {
  after(removeFolders)

  it('downloads, verifies, pauses, resumes, opens in the folder and removes', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    assert.ok(fakeTool && existsSync(fakeTool), `the recording tool fake not found: ${fakeTool}`)
    const certs = makeCertificates(fresh('mk-dl-certs-'))
    const quick = Buffer.alloc(300000, 7)
    const slow = Buffer.from(Array.from({ length: 600000 }, (_, i) => i % 251))
    const { server, seen, port } = await startServer(certs, {
      '/drivers/quick.zip': { body: quick, chunk: 50000, every: 40 },
      '/drivers/slow.zip': { body: slow, chunk: 10000, every: 200 },
    })
    const origin = `https://127.0.0.1:${port}`
    const profile = makeProfile({ CA_FILE: certs.ca, DRIVER_API_BASE_URL: 'https://catalogue.invalid', DRIVER_API_KEY: 'e2e-key' })
    const drivers = documents(profile, 'MyKestrix', 'Drivers')
    const sha = (b) => createHash('sha256').update(b).digest('hex')
    const session = await start(program, profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready')

      const first = await startThroughStore(driver, `${origin}/drivers/quick.zip`, 'quick.zip', sha(quick).toUpperCase(), 'Quick driver')
      assert.ok(first.id, first.error)
      await until('the verified row', async () => (await rowStatus(driver, 'quick.zip')) === 'Verified')
      const statuses = await driver.executeScript("return window.__rowStatuses['quick.zip']")
      assert.equal(statuses[0], 'Pending')
      assert.equal(statuses.at(-1), 'Verified')
      assert.ok(statuses.indexOf('Downloading') > 0 && statuses.indexOf('Verifying') > statuses.indexOf('Downloading'), statuses.join(' > '))
      assert.equal(await text(driver, '#download-panel [data-role="count"]'), '1')
      assert.deepEqual(readFileSync(join(drivers, 'quick.zip')), quick)

      const second = await startThroughStore(driver, `${origin}/drivers/slow.zip`, 'slow.zip', sha(slow), 'Slow driver')
      assert.ok(second.id, second.error)
      await until('the slow download running', async () => (await rowStatus(driver, 'slow.zip')) === 'Downloading')
      await (await rowButton(driver, 'slow.zip', 'pause')).click()
      await until('the paused row', async () => (await rowStatus(driver, 'slow.zip')) === 'Paused')
      assert.ok(existsSync(join(drivers, 'slow.zip.part')))
      await (await rowButton(driver, 'slow.zip', 'resume')).click()
      await until('the resumed download verified', async () => (await rowStatus(driver, 'slow.zip')) === 'Verified', 60000)
      const asked = seen.filter((r) => r.url === '/drivers/slow.zip')
      assert.equal(asked.length, 2)
      assert.match(asked[1].range, /^bytes=\d+-$/)
      assert.deepEqual(readFileSync(join(drivers, 'slow.zip')), slow)

      await (await rowButton(driver, 'slow.zip', 'open')).click()
      const calls = join(profile, 'tools', 'calls.jsonl')
      const opened = await until('explorer.exe started', () => existsSync(calls) &&
        readFileSync(calls, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)).find((c) => c.tool.startsWith('explorer')))
      assert.equal(opened.argv.slice(1).join(' '), `/select,C:\\Users\\${USER}\\Documents\\MyKestrix\\Drivers\\slow.zip`)

      await (await rowButton(driver, 'slow.zip', 'remove')).click()
      await until('the removed row', async () => (await rowStatus(driver, 'slow.zip')) === null)
      assert.equal(existsSync(join(drivers, 'slow.zip')), false)
      assert.equal(existsSync(join(drivers, 'slow.zip.part')), false)
      assert.equal(existsSync(join(drivers, 'quick.zip')), true)
      const list = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]
        window.__MK_IPC__.invoke('get_downloads', {}).then(done, (e) => done(String(e)))`)
      assert.deepEqual(list.map((d) => d.file_name), ['quick.zip'])
    } catch (error) {
      await screenshot(driver, 'download-panel-failure.png')
      throw error
    } finally {
      await session.close()
      server.close()
    }
  })
})
