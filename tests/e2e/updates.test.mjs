// The Updates flow in the real MyKestrix window, built with a test configuration that holds
// a key of this build's own: the start-up check finds a newer version on a local HTTPS
// server (certificate made at test time), Install shows the download up to 100 %, the
// package (the recording tool fake, signed with Debian's minisign) runs as the installer,
// the restart question comes only after that, and "Restart Now" starts the program anew.
// A tampered signature or a failing installer ends in "Update installation failed", with
// no restart question and nothing that claims success.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { join } from 'node:path'
import { fresh, makeCertificates, makeProfile, removeFolders, screenshot, sleep, start, startupEnd, text, toastTitles, until, USER } from './app_session.mjs'

const program = process.env.MK_UPDATE_TEST_APP
const fakeTool = process.env.MK_FAKE_TOOL
const minisign = process.env.MK_MINISIGN
const secretKey = process.env.MK_UPDATE_SECRET_KEY
const PACKAGE = 'MyKestrix_1.2.0_x64-setup.exe'
const PACKAGE_PATH = `/files/v1/${PACKAGE}`

// The package and its minisign signature, Base64-encoded as the manifest carries it.
function signedPackage(dir) {
  const file = join(dir, PACKAGE)
  copyFileSync(fakeTool, file)
  execFileSync(minisign, ['-S', '-s', secretKey, '-m', file, '-x', `${file}.minisig`], { stdio: 'pipe' })
  return { body: readFileSync(file), signature: readFileSync(`${file}.minisig`).toString('base64') }
}

// Serves the manifest and the package; the package goes out in 256 KiB pieces every 40 ms,
// so the page shows the download under way.
function startServer(certs, routes) {
  const seen = []
  const server = createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    const path = new URL(req.url, 'https://x').pathname
    seen.push(path)
    const route = routes[path]
    if (!route) { res.writeHead(404).end(); return }
    if (route.json) { res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(route.json())); return }
    const body = route.body()
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length })
    let offset = 0
    const send = () => {
      if (res.destroyed) return
      if (offset >= body.length) { res.end(); return }
      res.write(body.subarray(offset, offset + 262144))
      offset += 262144
      setTimeout(send, 40)
    }
    send()
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, seen, port: server.address().port })))
}

const certs = makeCertificates(fresh('mk-update-e2e-certs-'))
const signed = signedPackage(fresh('mk-update-e2e-package-'))
const serving = { body: signed.body, signature: signed.signature }
const { server, seen, port } = await startServer(certs, {
  '/files/v1/latest.json': {
    json: () => ({
      version: '1.2.0',
      notes: 'Faster start-up.\nFixes.',
      pub_date: '2026-12-20T10:00:00Z',
      url: `https://127.0.0.1:${port}${PACKAGE_PATH}`,
      signature: serving.signature,
    }),
  },
  [PACKAGE_PATH]: { body: () => serving.body },
})

function updateProfile({ installerExit = 0 } = {}) {
  const profile = makeProfile()
  writeFileSync(join(profile, 'services.json'), JSON.stringify({
    CA_FILE: certs.ca,
    UPDATER_ENDPOINT: `https://127.0.0.1:${port}/files/v1/latest.json`,
  }))
  // The first-run tour would hold the offer back; these sessions start with it done.
  const data = join(profile, 'drives', 'c', 'Users', USER, 'AppData', 'Roaming', 'KestrixWorks.MyKestrixV1')
  mkdirSync(data, { recursive: true })
  writeFileSync(join(data, 'settings.json'), JSON.stringify({ firstRunTourCompleted: true, autoUpdate: true }))
  mkdirSync(join(profile, 'tools'), { recursive: true })
  writeFileSync(join(profile, 'tools', `${PACKAGE}.json`), JSON.stringify({ answers: [{ exit_code: installerExit }] }))
  // The restart question's answer: "Restart Now".
  mkdirSync(join(profile, 'dialogs'), { recursive: true })
  writeFileSync(join(profile, 'dialogs', '01.json'), JSON.stringify({ kind: 'confirm', answer: true }))
  return profile
}

const installerRuns = (profile) => {
  const file = join(profile, 'tools', 'calls.jsonl')
  if (!existsSync(file)) return []
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((c) => c.tool === PACKAGE)
}
const restartQuestionAsked = (profile) => !existsSync(join(profile, 'dialogs', '01.json'))

// Processes of this machine profile (the program and what it started), by pid.
function profileProcesses(profile) {
  const found = []
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')
      if (env.includes(`MYKESTRIX_MACHINE=${profile}`)) found.push({ pid: Number(pid), exe: readlinkSync(`/proc/${pid}/exe`) })
    } catch {
      // gone, or not ours to read
    }
  }
  return found
}

// Records every progress text and toast the page shows from now on.
const watchPage = (driver) => driver.executeScript(`
  window.__updateSeen = { progress: [], toasts: [], texts: [] }
  const note = () => {
    const p = document.getElementById('update-progress-value')?.textContent.trim()
    if (p && window.__updateSeen.progress.at(-1) !== p) window.__updateSeen.progress.push(p)
    for (const t of document.querySelectorAll('[data-sonner-toast] [data-title]')) {
      const title = t.textContent.trim()
      if (!window.__updateSeen.toasts.includes(title)) window.__updateSeen.toasts.push(title)
    }
    if (/installed successfully/i.test(document.body.textContent)) window.__updateSeen.texts.push('installed successfully')
  }
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true })
  note()`)
const pageSeen = (driver) => driver.executeScript('return window.__updateSeen')

async function openOffer(profile) {
  const session = await start(program, profile)
  const { driver } = session
  assert.equal(await startupEnd(driver), 'ready')
  await until('the update dialog', () => text(driver, '#update-dialog #update-version'), 60000)
  assert.equal(await text(driver, '#update-version'), '1.2.0')
  assert.match(await text(driver, '#update-dialog'), /Version 1\.2\.0 is now available!/)
  assert.equal(await text(driver, '#update-notes'), 'Faster start-up.\nFixes.')
  await screenshot(driver, 'update-dialog.png')
  await watchPage(driver)
  await driver.executeScript("document.getElementById('update-install').click()")
  return session
}

describe('Updates', { timeout: 360000 }, () => {
  after(() => {
    server.close()
    removeFolders()
  })

  it('installs the signed package, then asks to restart, and "Restart Now" starts the program anew', async () => {
    serving.body = signed.body
    serving.signature = signed.signature
    const profile = updateProfile()
    const session = await openOffer(profile)
    const firstPid = profileProcesses(profile).find((p) => p.exe === realpathSync(program))?.pid
    try {
      await until('the installer run', () => installerRuns(profile).length === 1, 60000)
      const [run] = installerRuns(profile)
      assert.deepEqual(run.argv.slice(1), ['/S'])
      await until('the restart question', () => restartQuestionAsked(profile), 30000)
      // The relaunch: a new MyKestrix on this profile, while the first one leaves.
      const relaunched = await until('the relaunched program', () =>
        profileProcesses(profile).find((p) => p.exe === realpathSync(program) && p.pid !== firstPid), 30000)
      assert.ok(relaunched.pid)
      assert.ok(seen.includes(PACKAGE_PATH))
    } finally {
      try { await session.close() } catch { /* the program has left already */ }
      for (const p of profileProcesses(profile)) try { process.kill(p.pid, 'SIGTERM') } catch { /* gone */ }
    }
  })

  it('shows the download going up to 100 % before the restart question', async () => {
    serving.body = signed.body
    serving.signature = signed.signature
    const profile = updateProfile()
    // No restart answer queued: the question is answered "Later", so the page stays to be read.
    writeFileSync(join(profile, 'dialogs', '01.json'), JSON.stringify({ kind: 'confirm', answer: false }))
    const session = await openOffer(profile)
    try {
      await until('the restart question', () => restartQuestionAsked(profile), 60000)
      await until('the dialog closed after "Later"', async () => !(await text(session.driver, '#update-dialog')), 15000)
      const page = await pageSeen(session.driver)
      assert.equal(page.progress.at(-1), '100%', `progress seen: ${page.progress}`)
      assert.ok(page.progress.length >= 3, `progress seen: ${page.progress}`)
      assert.deepEqual(page.texts, [])
      assert.equal(installerRuns(profile).length, 1)
    } finally {
      await session.close()
      for (const p of profileProcesses(profile)) try { process.kill(p.pid, 'SIGTERM') } catch { /* gone */ }
    }
  })

  for (const [name, arrange, installerRan] of [
    ['a tampered signature', () => {
      const tampered = Buffer.from(signed.body)
      tampered[tampered.length >> 1] ^= 1
      serving.body = tampered
      serving.signature = signed.signature
      return updateProfile()
    }, 0],
    ['a failing installer', () => {
      serving.body = signed.body
      serving.signature = signed.signature
      return updateProfile({ installerExit: 3 })
    }, 1],
  ]) {
    it(`${name} ends in "Update installation failed" and nothing claims success`, async () => {
      const profile = arrange()
      const session = await openOffer(profile)
      try {
        await until('the failure toast', async () => (await toastTitles(session.driver)).includes('Update installation failed'), 60000)
        const page = await pageSeen(session.driver)
        assert.deepEqual(page.texts, [])
        assert.ok(!page.toasts.some((t) => /success|up to date|installed/i.test(t)), `toasts: ${page.toasts}`)
        assert.equal(await text(session.driver, '#update-dialog'), null)
        await sleep(500)
        assert.equal(restartQuestionAsked(profile), false)
        assert.equal(installerRuns(profile).length, installerRan)
      } finally {
        await session.close()
      }
    })
  }
})
