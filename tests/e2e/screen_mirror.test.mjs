// The Screen mirror page against the real MyKestrix on a resource tree of the test's own:
// the recording tool fake plays adb (a phone R1 and an unauthorized U2) and the mirroring
// client (a cast that runs until stopped, then one that ends by itself), and the shipped
// taskkill stops the cast.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { currentPath, fresh, makeProfile, press, removeFolders, screenshot, start, startupEnd, text, toastTitles, until } from './app_session.mjs'

const program = process.env.MYKESTRIX_APP
const fakeTool = process.env.MK_FAKE_TOOL

const ADB_ANSWERS = [
  { match: 'devices', stdout: 'List of devices attached\nR1 device product:p model:Pixel_8 transport_id:1\nU2 unauthorized usb:1-2\n' },
  { match: 'ro.product.model', stdout: 'Pixel 8\n' },
  { match: 'ro.build.version.release', stdout: '14\n' },
  { match: 'battery', stdout: '  level: 85\n' },
]
// The View Only cast ends by itself; the first one runs until it is stopped.
const CLIENT_ANSWERS = [{ match: '-n', sleep_ms: 1500 }, { sleep_ms: 60000 }]

function resourceTree(profile) {
  const resources = fresh('mk-mirror-res-')
  const client = join(resources, 'tools', 'kxmirror')
  mkdirSync(client, { recursive: true })
  copyFileSync(fakeTool, join(client, 'adb.exe'))
  copyFileSync(fakeTool, join(client, 'kxmirror.exe'))
  writeFileSync(join(client, 'kxmirror-server'), 'server')
  // The product's own taskkill, as the shipped profile carries it.
  const system32 = join(profile, 'drives', 'c', 'Windows', 'System32')
  mkdirSync(system32, { recursive: true })
  copyFileSync(join(dirname(program), 'machine-default', 'drives', 'c', 'Windows', 'System32', 'taskkill.exe'), join(system32, 'taskkill.exe'))
  mkdirSync(join(profile, 'tools'), { recursive: true })
  writeFileSync(join(profile, 'tools', 'adb.exe.json'), JSON.stringify({ answers: ADB_ANSWERS }))
  writeFileSync(join(profile, 'tools', 'kxmirror.exe.json'), JSON.stringify({ answers: CLIENT_ANSWERS, record_env: ['KXMIRROR_SERVER_PATH'] }))
  return { resources, client }
}

const clientCalls = (profile) => {
  const log = join(profile, 'tools', 'calls.jsonl')
  if (!existsSync(log)) return []
  return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((c) => c.tool === 'kxmirror.exe')
}
const castState = (driver) => text(driver, '#cast-state')

describe('the Screen mirror page against the real back end', { timeout: 300000 }, () => {
  after(removeFolders)

  it('selects the phone, starts and stops a cast, and sees a View Only cast end by itself', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    assert.ok(fakeTool && existsSync(fakeTool), `the recording tool fake not found: ${fakeTool}`)
    const profile = makeProfile()
    const { resources, client } = resourceTree(profile)
    const session = await start(program, profile, { MYKESTRIX_RESOURCE_DIR: resources })
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready')
      assert.ok(await until('the Screen Mirror item', () => press(driver, '#nav-screen-mirror')))
      await until('the Screen mirror page', async () => (await currentPath(driver)) === 'screen-mirror', 20000)
      const trail = await driver.executeScript(
        "return [...document.querySelectorAll('main [data-page=\"screen-mirror\"] nav[aria-label=\"breadcrumb\"] > :is(a, span)')].map((e) => e.title || e.textContent.trim())")
      assert.deepEqual(trail, ['Home', 'Tools', 'Screen Mirror'])
      assert.ok(await text(driver, '#guide-dialog'), 'the guide opens with the page')
      await press(driver, '#guide-dialog button[aria-label="Close"]')
      await until('the guide to close', async () => (await text(driver, '#guide-dialog')) === null, 10000)

      await until('the device list', () => driver.executeScript("return Boolean(document.querySelector('[data-device=\"U2\"]'))"), 20000)
      assert.equal(await driver.executeScript("return Boolean(document.querySelector('[data-device=\"U2\"] [data-select]'))"), false)
      assert.equal(await text(driver, '[data-device="U2"] [data-state]'), 'unauthorized')
      await press(driver, '[data-device="R1"] [data-select]')
      await until('the device info', async () => (await text(driver, '[data-info-model]')) === 'Pixel 8', 20000)
      assert.equal(await text(driver, '[data-info-battery]'), '85%')

      await press(driver, '#btn-start')
      await until('the running cast', async () => (await castState(driver)) === 'Running', 20000)
      const first = clientCalls(profile)
      assert.equal(first.length, 1)
      assert.deepEqual(first[0].argv.slice(1), ['-s', 'R1', '-m', '1080', '-b', '8M', '--max-fps', '60', '-w'])
      assert.equal(first[0].env.KXMIRROR_SERVER_PATH, join(client, 'kxmirror-server'))
      assert.equal(await text(driver, '#cast-pid'), `PID ${first[0].pid}`)
      await screenshot(driver, 'screen-mirror-running.png')

      await press(driver, '#btn-stop')
      await until('the stopped cast', async () => (await castState(driver)) === 'Idle', 20000)
      assert.ok((await toastTitles(driver)).includes('Cast stopped'))

      await press(driver, '[data-switch="no_control"]')
      await press(driver, '#btn-start')
      await until('the View Only cast', () => clientCalls(profile).length === 2, 20000)
      const viewOnly = clientCalls(profile)[1]
      assert.ok(viewOnly.argv.includes('-n'))
      assert.ok(!viewOnly.argv.includes('-w'), 'View Only starts without -w')
      await until('the cast that ended by itself', async () => (await castState(driver)) === 'Idle', 8000)
      await until('the notice', async () => (await toastTitles(driver)).includes('Cast session ended'), 5000)
      assert.equal((await toastTitles(driver)).filter((t) => t === 'Cast session ended').length, 1)
      await screenshot(driver, 'screen-mirror-ended.png')
    } finally {
      await session.close()
    }
  })
})
