// A driver download through the downloads store in the real MyKestrix window, from a local
// HTTPS server (certificate made at test time, trusted through the profile's services.json):
// the panel row runs Pending to Verified; a second, slower one is paused, resumed, shown in
// Explorer (the recording tool fake stands in for explorer.exe) and removed with its file.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import { chmodSync, copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { By } from 'selenium-webdriver'
import { openSession } from './webdriver.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const root = join(here, '..', '..')
const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL
const USER = 'tester'
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

async function until(what, probe, ms = 30000) {
  const deadline = Date.now() + ms
  let last
  while (Date.now() < deadline) {
    try {
      last = await probe()
      if (last) return last
    } catch (error) {
      last = error
    }
    await sleep(100)
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`)
}

const folders = []
function fresh(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix))
  folders.push(dir)
  return dir
}

// A CA and a certificate for 127.0.0.1 signed by it, made with the openssl tool.
function makeCertificates(dir) {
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

function makeProfile(services) {
  const profile = fresh('mk-dl-e2e-')
  cpSync(join(root, 'platform', 'linux', 'machine'), profile, {
    recursive: true,
    filter: (src) => !src.endsWith('.keep') && !src.endsWith('README.md') && !src.endsWith('CMakeLists.txt'),
  })
  mkdirSync(join(profile, 'drives', 'c', 'Users', USER, 'Documents'), { recursive: true })
  const machine = JSON.parse(readFileSync(join(profile, 'machine.json'), 'utf8'))
  writeFileSync(join(profile, 'machine.json'), JSON.stringify({ ...machine, user: USER }))
  writeFileSync(join(profile, 'services.json'), JSON.stringify(services))
  const system32 = join(profile, 'drives', 'c', 'Windows', 'System32')
  mkdirSync(system32, { recursive: true })
  copyFileSync(fakeTool, join(system32, 'explorer.exe'))
  chmodSync(join(system32, 'explorer.exe'), 0o755)
  return profile
}

const text = (driver, css) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', css)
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
  after(() => {
    for (const dir of folders) rmSync(dir, { recursive: true, force: true })
  })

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
    const drivers = join(profile, 'drives', 'c', 'Users', USER, 'Documents', 'MyKestrix', 'Drivers')
    const sha = (b) => createHash('sha256').update(b).digest('hex')
    const session = await openSession(program, { MYKESTRIX_MACHINE: profile, MYKESTRIX_PIPE_DIR: fresh('mk-dl-pipes-') })
    const { driver } = session
    try {
      await driver.manage().setTimeouts({ script: 20000 })
      await driver.get('mykestrix://localhost/index.html')
      const state = await until('the end of the start-up', async () => {
        const s = await driver.executeScript("const m = document.getElementById('main-page'); return m ? m.dataset.startup : null")
        return s === 'loading' ? null : s
      }, 200000)
      assert.equal(state, 'ready')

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
      mkdirSync(join(root, 'test-artifacts'), { recursive: true })
      writeFileSync(join(root, 'test-artifacts', 'download-panel-failure.png'), Buffer.from(await driver.takeScreenshot(), 'base64'))
      throw error
    } finally {
      await session.close()
      server.close()
    }
  })
})
