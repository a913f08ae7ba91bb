// The demo program (the shell core on the desktop host) driven through WebKitWebDriver:
// the embedded main page loads from the program's own scheme, and calls made through the
// page's bridge reach registered commands and come back, as do events.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { fresh, removeFolders } from './app_session.mjs'
import { openSession } from './webdriver.mjs'

const demo = process.env.MK_SHELL_DEMO

// Runs `body` in the page as an async function of `args` and answers what it returns,
// or {thrown} with what it rejected with.
async function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     Promise.resolve().then(() => (${body})(...args))
       .then((value) => done({ value }), (thrown) => done({ thrown: thrown instanceof Error ? thrown.message : thrown }));`,
    ...args,
  )
}

describe('desktop host bridge', () => {
  let session

  before(async () => {
    const profile = fresh('mykestrix-e2e-')
    session = await openSession(demo, { MYKESTRIX_MACHINE: profile })
    await session.driver.manage().setTimeouts({ script: 10000 })
    await session.driver.get('mykestrix://localhost/index.html')
  })

  after(async () => {
    if (session) await session.close()
    removeFolders()
  })

  // The pages themselves are the front end's business: these checks hold for any of them.
  it('shows the embedded main page', async () => {
    assert.equal(await session.driver.getCurrentUrl(), 'mykestrix://localhost/index.html')
    assert.equal(await session.driver.getTitle(), 'MyKestrix')
    const mounted = await session.driver.wait(
      () => session.driver.executeScript("const app = document.getElementById('app'); return !!app && app.children.length > 0"),
      10000,
      'the main page never mounted its application',
    )
    assert.equal(mounted, true)
  })

  it("answers the shell's own queries through a granted plugin", async () => {
    const answer = await inPage(session.driver, () => window.__MK_IPC__.invoke('plugin:app|version', {}))
    assert.deepEqual(answer, { value: '1.1.3' })
  })

  it('creates the main window as the application configures it', async () => {
    const answer = await inPage(session.driver, async () => {
      const ipc = window.__MK_IPC__
      return {
        labels: await ipc.invoke('plugin:window|get_all_windows', {}),
        decorated: await ipc.invoke('plugin:window|is_decorated', {}),
        resizable: await ipc.invoke('plugin:window|is_resizable', {}),
        size: await ipc.invoke('plugin:window|inner_size', {}),
      }
    })
    const { labels, decorated, resizable, size } = answer.value
    assert.deepEqual({ labels, decorated, resizable }, { labels: ['main'], decorated: false, resizable: true })
    assert.ok(size.width >= 1000 && size.height >= 800, `window smaller than its minimum: ${JSON.stringify(size)}`)
  })

  it('serves the page assets and answers a missing one with an error', async () => {
    const found = await inPage(session.driver, async () => {
      const script = document.querySelector('script[type=module]').getAttribute('src')
      const ok = await fetch(script).then((r) => ({ status: r.status, type: r.headers.get('content-type') }))
      const missing = await fetch('/assets/no-such-file.js').then((r) => r.status, () => 'failed')
      return { ok, missing }
    })
    assert.deepEqual(found.value.ok, { status: 200, type: 'text/javascript' })
    assert.notEqual(found.value.missing, 200)
  })

  it('answers a registered command with its value', async () => {
    const answer = await inPage(session.driver, (v) => window.__MK_IPC__.invoke('demo_answer', { value: v }), {
      nested: [1, 'two'],
    })
    assert.deepEqual(answer, { value: { answer: 42, echo: { nested: [1, 'two'] } } })
  })

  it('rejects with the error of a failing command', async () => {
    const answer = await inPage(session.driver, () => window.__MK_IPC__.invoke('demo_error', { reason: 'on purpose' }))
    assert.deepEqual(answer, { thrown: 'demo failure: on purpose' })
  })

  it("rejects with the shell's own texts for an unknown command and bad arguments", async () => {
    const unknown = await inPage(session.driver, () => window.__MK_IPC__.invoke('no_such_command', {}))
    assert.deepEqual(unknown, { thrown: 'Command no_such_command not found' })
    const missing = await inPage(session.driver, () => window.__MK_IPC__.invoke('demo_error', {}))
    assert.deepEqual(missing, {
      thrown: 'invalid args `reason` for command `demo_error`: command demo_error missing required key reason',
    })
  })

  it('refuses a plugin command that no grant allows for the window', async () => {
    const answer = await inPage(session.driver, () => window.__MK_IPC__.invoke('plugin:log|log', { message: 'x' }))
    assert.match(String(answer.thrown), /log\.log not allowed for window "main"/)
  })

  it('delivers an event emitted by the back end to the page', async () => {
    const answer = await inPage(session.driver, () =>
      new Promise((resolve, reject) => {
        const unlisten = window.__MK_IPC__.listen('demo-event', (message) => {
          unlisten()
          resolve(message)
        })
        window.__MK_IPC__.invoke('demo_emit', { event: 'demo-event', payload: { n: 3 } }).catch(reject)
      }),
    )
    assert.equal(answer.value.event, 'demo-event')
    assert.deepEqual(answer.value.payload, { n: 3 })
    assert.equal(typeof answer.value.id, 'number')
  })

  it('keeps calls apart when many are in flight', async () => {
    const answer = await inPage(session.driver, () =>
      Promise.all(Array.from({ length: 50 }, (_, i) => window.__MK_IPC__.invoke('demo_answer', { value: i }))).then(
        (all) => all.map((a) => a.echo),
      ),
    )
    assert.deepEqual(answer.value, Array.from({ length: 50 }, (_, i) => i))
  })

  // Last: it leaves the main page.
  it('serves the OSD page with the bridge injected', async () => {
    await session.driver.get('mykestrix://localhost/osd.html')
    const found = await session.driver.wait(
      () => session.driver.executeScript(
        "return document.body.children.length > 0 && typeof window.__MK_IPC__.invoke === 'function'",
      ),
      10000,
      'the OSD page never rendered',
    )
    assert.equal(found, true)
  })
})
