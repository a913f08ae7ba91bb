// Memory of MyKestrix, two figures, each beside its goal; exits 1 only when one is over it.
//
// 1. Idle: all its processes (UI, web, network, helper) 30 s after the dashboard is shown on
//    a fresh profile, against a bare WebKitGTK page (MiniBrowser on a small local file) 30 s
//    after its first paint, taking turns on the same X server (never side by side, each run
//    waiting until the last one's processes are gone), medians. The figure judged is the
//    pages the processes hold, each counted once (as root; PSS otherwise): PSS splits a page
//    among all the processes on the machine that map it, so another WebKit program running
//    meanwhile moves it by tens of MB between two runs of the same build. PSS and RSS are
//    printed beside it, and per process role what kind of memory it is and the threads.
//    Goal: at most 1.25 times the bare page.
// 2. Pages: ten passes over every route through the real window (WebDriver), the main web
//    process's memory after each pass. Goal: flat after the first pass, read from a cold
//    start: the last pass within 5 % of the first. The figure judged is the process's own
//    memory, its anonymous and shared pages (PSS); its file-backed pages (libraries, fonts)
//    are printed beside it but not judged: the kernel drops and re-reads them as the rest of
//    the machine needs memory, which moves them by tens of MB between two passes here.
//    The straight line through the ten readings is printed beside it (MB a pass), a steadier
//    figure for what a pass adds than two single readings.
//    With --per-route, --malloc or --release the passes are not a cold, untouched run, and
//    the figure is printed but not judged. The same run times each route's change until its
//    page has painted: the App Installer's first visit against the light routes' first
//    visits (goal: at most twice their median).
//
//   MYKESTRIX_APP=build/bench/product/MyKestrix xvfb-run -a -s '-screen 0 1920x1080x24' \
//     dbus-run-session -- node bench/memory/memory_bench.mjs [--runs N] [--passes N] [--idle-seconds S]
//       [--passes 0]      the idle figure alone
//       [--before PROGRAM] an earlier build of MyKestrix measured idle in the same run, interleaved
//                         with the peer and this one, so that a change is seen against its base
//       [--per-route N]   first visit each route N times on its own and print what each visit leaves, for
//                         two batches of N: a leak leaves as much in the second, caches filling up less
//       [--routes REGEX]  only the routes whose path matches, in the per-route visits and in the passes
//                         (the dashboard stays the passes' end): halves of the route list show which
//                         routes the growth comes from; the figure is then printed but not judged
//       [--malloc]        after each pass, what the C library's allocator holds (in use, free), by gdb, and
//                         the anonymous memory beyond it (the engine's own allocators, JavaScript heap and
//                         compiled code), with its change over the run: which side grows
//       [--release]       after each pass's reading, make the web process release memory as under
//                         critical memory pressure (by gdb) and read again: what stays is held by the
//                         pages or the engine, the rest was garbage and caches not yet given back;
//                         with --per-route, also how many of the route's visited pages the engine
//                         has collected after a release (a page kept alive by a listener, a store or
//                         the console stays uncollected; all collected points at the engine's memory)
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync, readdirSync } from 'node:fs'
import {
  WindowWatch, canReadFrames, fresh, loadAverage, median, processTree, pss, removeFolders, root, sleep, startOurs, startPeer, treeMemory,
  until,
} from '../start/desktop.mjs'

const arg = (name, fallback) => {
  const at = process.argv.indexOf(name)
  return at > 0 ? process.argv[at + 1] : fallback
}
const RUNS = Number(arg('--runs', '3'))
const PASSES = Number(arg('--passes', '10'))
const IDLE_MS = Number(arg('--idle-seconds', '30')) * 1000
const PER_ROUTE = Number(arg('--per-route', '0')) // visits of each route alone before the passes
const MALLOC = process.argv.includes('--malloc')
const RELEASE = process.argv.includes('--release')
const ROUTES_GIVEN = process.argv.includes('--routes')
const ROUTE_PATHS = (() => { // which routes the per-route visits and the passes cover
  try {
    return new RegExp(arg('--routes', '.'))
  } catch (error) {
    console.error(`memory_bench: --routes is not a regular expression: ${error.message}`)
    process.exit(2)
  }
})()
const IDLE_GOAL = 1.25
// The idle figure judged: the pages the programs' processes hold, each counted once, where the
// page frames can be read (as root); PSS otherwise.
const UNIQUE = canReadFrames()
const GROWTH_GOAL = 0.05
const FIRST_PAINT_GOAL = 2
const SETTLE_MS = 5000 // after each pass, before reading the memory
const program = process.env.MYKESTRIX_APP
if (!program || !existsSync(program)) {
  console.error('memory_bench: set MYKESTRIX_APP to the MyKestrix program')
  process.exit(2)
}
const before = arg('--before', null)
if (before && !existsSync(before)) {
  console.error(`memory_bench: --before names no program: ${before}`)
  process.exit(2)
}
const mb = (kb) => (kb / 1024).toFixed(0)

// The kinds of memory a process's PSS is made of, in kB: anonymous (heaps, JavaScript,
// decoded images, software textures), file-backed (libraries, fonts), shared memory.
function pssParts(pid) {
  const parts = { anon: 0, file: 0, shmem: 0 }
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
    for (const [key, name] of [['anon', 'Pss_Anon'], ['file', 'Pss_File'], ['shmem', 'Pss_Shmem']]) {
      const m = rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))
      parts[key] = m ? Number(m[1]) : 0
    }
  } catch {
    // gone meanwhile
  }
  return parts
}
// What the C library's allocator of process `pid` holds (kB in use, of it in mmap blocks, and
// kept free), read by gdb through mallinfo2: the share of the web process's anonymous memory
// that comes from libraries using malloc (Mesa, Skia, cairo, fonts) rather than the engine's
// own allocator and JavaScript heap.
function mallocInfo(pid) {
  const out = execFileSync('gdb', ['-p', String(pid), '-batch', '-ex', 'print mallinfo2()'], { encoding: 'utf8', timeout: 60000, stdio: ['ignore', 'pipe', 'ignore'] })
  const field = (name) => Number(out.match(new RegExp(`${name} = (\\d+)`))?.[1] ?? NaN) / 1024
  return { used: field('uordblks') + field('hblkhd'), mmap: field('hblkhd'), free: field('fordblks') }
}
// Makes web process `pid` do what it does under critical memory pressure, at once (collect
// all JavaScript garbage, drop the engine's caches, give its allocator's free pages back),
// then give the C library's free pages back too: what stays is what pages and engine hold.
function releaseMemory(pid) {
  const call = '((void(*)(void*, int, int))_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE)' +
    '(((void*(*)())_ZN3WTF21MemoryPressureHandler9singletonEv)(), 1, 1)'
  execFileSync('gdb', ['-p', String(pid), '-batch', '-ex', `call ${call}`, '-ex', 'call (int)malloc_trim(0)'],
    { timeout: 60000, stdio: 'ignore' })
}
const PROBED = PER_ROUTE > 0 || MALLOC || RELEASE || ROUTES_GIVEN // the passes are not an untouched cold run over all routes
if ((MALLOC || RELEASE) && !existsSync('/usr/bin/gdb')) {
  console.error('memory_bench: --malloc and --release need gdb')
  process.exit(2)
}
const percent = (now, base) => `${(((now - base) / base) * 100).toFixed(1)} %`

async function idleOurs(watch, which = program) {
  const run = startOurs(which)
  try {
    await until('the main window shown', () => watch.shownAt(/^MyKestrix$/, run.spawnedAt), 60000)
    await sleep(IDLE_MS)
    return treeMemory(run.pid, { unique: UNIQUE })
  } finally {
    await run.stop()
  }
}

async function idlePeer(watch) {
  const run = startPeer()
  try {
    await until('the bare page painted', () => watch.titledAt(/painted/, run.spawnedAt), 60000)
    await sleep(IDLE_MS)
    return treeMemory(run.pid, { unique: UNIQUE })
  } finally {
    await run.stop()
  }
}

// One run's figures: the judged one first, then per process role its pages counted once
// (anonymous, file-backed, shared) and threads, then PSS and RSS.
function describe(memory) {
  const kinds = (u) => `${mb(u.total)} (anon ${mb(u.anon)}, file ${mb(u.file)}, shmem ${mb(u.shmem)})`
  const roles = Object.entries(memory.roles).map(([role, r]) =>
    `${role} ${UNIQUE ? `${kinds(r.unique)}, ` : ''}PSS ${mb(r.pss)}, ${r.threads} threads`).join('; ')
  return `${UNIQUE ? `${kinds(memory.total.unique)} MB alone, ` : ''}${mb(memory.total.pss)} MB PSS, ${mb(memory.total.rss)} MB RSS\n      ${roles}`
}

// The program WebKitWebDriver started on `profile`.
function programOn(profile) {
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('MyKestrix')) continue
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`MYKESTRIX_MACHINE=${profile}`)) return Number(pid)
    } catch {
      // gone meanwhile
    }
  }
  return null
}

// Goes to `path` through the page's router and answers the ms until the new page has
// painted (its element is in the page area and two frames have been drawn after it).
// Watches the page shown now: window.__mkBenchPages counts the pages watched and those the
// engine has collected since.
const watchPage = (driver) => driver.executeScript(`
  const pages = window.__mkBenchPages ??= { watched: 0, collected: 0 }
  pages.registry ??= new FinalizationRegistry(() => { pages.collected++ })
  const page = document.querySelector('main > :not(.page-fade-leave-active)')
  if (page) { pages.registry.register(page, null); pages.watched++ }`)
const watchedPages = (driver) => driver.executeScript('const p = window.__mkBenchPages; return p ? [p.watched, p.collected] : [0, 0]')

const visit = (driver, path) => driver.executeAsyncScript(`
  const [path, done] = [arguments[0], arguments[arguments.length - 1]]
  const router = document.getElementById('app').__vue_app__.config.globalProperties.$router
  const started = performance.now()
  const target = router.resolve(path).name
  const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)))
  const ready = () => {
    // The page fades out before the next one comes in: wait for the one that is not leaving.
    const main = document.querySelector('main')
    const page = main && [...main.children].find((el) => !el.classList.contains('page-fade-leave-active'))
    if (router.currentRoute.value.name === target && page) painted()
    else setTimeout(ready, 5)
  }
  router.push(path).then(ready, (e) => done('navigation failed: ' + e))`, path)

async function passes() {
  const { openSession } = await import(`${root}/tests/e2e/webdriver.mjs`)
  const { makeProfile, removeFolders: removeProfiles, startupEnd } = await import(`${root}/tests/e2e/app_session.mjs`)
  process.env.MYKESTRIX_APP = program
  const profile = makeProfile()
  const session = await openSession(program, { MYKESTRIX_MACHINE: profile, MYKESTRIX_PIPE_DIR: fresh('mk-bench-pipes-') })
  const { driver } = session
  try {
    await driver.manage().setTimeouts({ script: 20000 })
    await driver.get('mykestrix://localhost/index.html')
    if ((await startupEnd(driver)) !== 'ready') throw new Error('the start-up failed')
    const paths = await driver.executeScript(`
      const router = document.getElementById('app').__vue_app__.config.globalProperties.$router
      return router.getRoutes().filter((r) => r.components && !r.redirect).map((r) => r.path)`)
    const pid = programOn(profile)
    const webPids = () => processTree(pid).filter((p) => /WebKitWebProces/.test(p.comm)).map((p) => p.pid)
    const web = () => webPids().reduce((a, p) => a + pss(p), 0)
    const webParts = () => webPids().map(pssParts).reduce((a, p) => ({ anon: a.anon + p.anon, file: a.file + p.file, shmem: a.shmem + p.shmem }))
    if (PER_ROUTE) {
      // Which page leaves memory behind: each route visited and left a few times on its own.
      for (const path of paths.filter((p) => ROUTE_PATHS.test(p))) {
        await visit(driver, path)
        await visit(driver, '/')
        await sleep(SETTLE_MS)
        const left = []
        const [watchedBefore, collectedBefore] = await watchedPages(driver)
        while (left.length < 2) {
          const before = web()
          for (let i = 0; i < PER_ROUTE; i++) {
            await visit(driver, path)
            if (RELEASE) await watchPage(driver)
            await visit(driver, '/')
          }
          await sleep(SETTLE_MS)
          left.push(((web() - before) / 1024 / PER_ROUTE).toFixed(1))
        }
        let collected = ''
        if (RELEASE) {
          webPids().forEach(releaseMemory)
          await sleep(SETTLE_MS)
          const [watched, gone] = await watchedPages(driver)
          collected = `; ${gone - collectedBefore} of its ${watched - watchedBefore} visited pages collected after a release`
        }
        console.log(`  ${path.padEnd(28)} ${left.join(' MB, then ')} MB per visit${collected}`)
      }
    }
    const firstVisits = {}
    const memory = []
    const own = [] // anonymous and shared
    const released = []
    const beyondMalloc = [] // anonymous memory not held by the C library's allocator
    const passPaths = paths.filter((p) => ROUTE_PATHS.test(p))
    for (let pass = 1; pass <= PASSES; pass++) {
      for (const path of [...passPaths, '/']) {
        const ms = await visit(driver, path).catch((e) => `${e.name}`)
        if (typeof ms !== 'number') throw new Error(`${path}: ${ms}`)
        if (pass === 1) firstVisits[path] ??= ms
      }
      await sleep(SETTLE_MS)
      memory.push(web())
      const parts = webParts()
      own.push(parts.anon + parts.shmem)
      // What a page leaves behind shows as elements that stay (portals, dialogs) too.
      const nodes = await driver.executeScript("return [document.getElementsByTagName('*').length, document.body.children.length]")
      let line = `  pass ${pass}: main web process ${mb(own.at(-1))} MB own (anonymous ${mb(parts.anon)}, shared ${mb(parts.shmem)}), ` +
        `file-backed ${mb(parts.file)}, PSS ${mb(memory.at(-1))} MB; ${nodes[0]} elements (${nodes[1]} at the top of the body)`
      if (MALLOC) {
        const m = webPids().map(mallocInfo).reduce((a, b) => ({ used: a.used + b.used, mmap: a.mmap + b.mmap, free: a.free + b.free }))
        beyondMalloc.push(parts.anon - (m.used + m.free))
        line += `; malloc in use ${mb(m.used)} MB (mmap ${mb(m.mmap)}), free ${mb(m.free)}; beyond it ${mb(beyondMalloc.at(-1))} MB`
      }
      if (RELEASE) {
        webPids().forEach(releaseMemory)
        await sleep(SETTLE_MS)
        const after = webParts()
        released.push(after.anon + after.shmem)
        line += `; after a pressure release ${mb(released.at(-1))} MB own`
      }
      console.log(line)
    }
    return { paths, firstVisits, memory, own, released, beyondMalloc }
  } finally {
    await session.close()
    removeProfiles()
  }
}

const watch = new WindowWatch()
const ours = []
const peer = []
const earlier = []
let pages
try {
  for (let i = 0; i < RUNS; i++) {
    peer.push(await idlePeer(watch))
    // The two builds take turns at going first.
    if (before && i % 2 === 0) earlier.push(await idleOurs(watch, before))
    ours.push(await idleOurs(watch))
    if (before && i % 2 === 1) earlier.push(await idleOurs(watch, before))
  }
  if (PASSES > 0) {
    console.log(`page passes (${PASSES}, load average ${loadAverage()}):`)
    pages = await passes()
  }
} finally {
  watch.stop()
  removeFolders()
}

let over = false
if (RUNS > 0) {
  const figure = (m) => (UNIQUE ? m.total.unique.total : m.total.pss)
  const oursIdle = median(ours.map(figure))
  const peerIdle = median(peer.map(figure))
  console.log(`idle after ${IDLE_MS / 1000} s, ${RUNS} runs each, taking turns (load average ${loadAverage()}):`)
  for (const m of ours) console.log(`  MyKestrix ${describe(m)}`)
  for (const m of peer) console.log(`  bare page ${describe(m)}`)
  for (const m of earlier) console.log(`  earlier build ${describe(m)}`)
  const what = UNIQUE ? 'pages held, each counted once (as if alone on the machine)' : 'PSS'
  const pssRatio = median(ours.map((m) => m.total.pss)) / median(peer.map((m) => m.total.pss))
  if (UNIQUE) console.log(`PSS ratio ${pssRatio.toFixed(2)}x (not judged: it moves with what other programs on the machine share)`)
  if (before) {
    const earlierIdle = median(earlier.map(figure))
    console.log(`earlier build: idle ratio ${(earlierIdle / peerIdle).toFixed(2)}x the bare page (${mb(earlierIdle)} MB against ${mb(oursIdle)} MB now)`)
  }
  const idleRatio = oursIdle / peerIdle
  console.log(`idle ratio, ${what}: ${idleRatio.toFixed(2)}x the bare page (${mb(oursIdle)} against ${mb(peerIdle)} MB; ` +
    `goal <= ${IDLE_GOAL}): ${idleRatio <= IDLE_GOAL ? 'OK' : 'OVER'}`)
  over ||= idleRatio > IDLE_GOAL
}

if (pages) {
  const { memory, own, released, firstVisits, beyondMalloc } = pages
  const growth = own.slice(1).map((m, i) => (m - own[i]) / own[0])
  console.log(`own memory's growth per pass after the first: ${growth.map((g) => `${(g * 100).toFixed(1)} %`).join(', ')}`)
  console.log(`PSS with the file-backed pages, pass ${PASSES} against pass 1: ${percent(memory.at(-1), memory[0])} ` +
    `(${mb(memory[0])} -> ${mb(memory.at(-1))} MB; not judged)`)
  if (released.length) {
    console.log(`after the pressure releases, pass ${PASSES} against pass 1: ${percent(released.at(-1), released[0])} ` +
      `(${mb(released[0])} -> ${mb(released.at(-1))} MB own)`)
  }
  if (beyondMalloc.length > 1) {
    console.log(`anonymous memory beyond the C library's allocator, pass ${PASSES} against pass 1: ` +
      `${percent(beyondMalloc.at(-1), beyondMalloc[0])} (${mb(beyondMalloc[0])} -> ${mb(beyondMalloc.at(-1))} MB)`)
  }
  // Two readings are each some MB off the process's course (a collection just done or not yet
  // run), so the straight line through all ten shows what the process gains a pass more steadily.
  const midStep = (own.length - 1) / 2
  const meanOwn = own.reduce((a, b) => a + b, 0) / own.length
  const slope = own.reduce((a, m, i) => a + (i - midStep) * (m - meanOwn), 0) /
    own.reduce((a, _, i) => a + (i - midStep) ** 2, 0)
  console.log(`own memory's trend over the passes: ${(slope / 1024).toFixed(2)} MB a pass, ` +
    `${percent(own[0] + slope * (own.length - 1), own[0])} over the run (not judged)`)
  const total = (own.at(-1) - own[0]) / own[0]
  const start = PROBED ? 'after per-route visits, with probes or on some routes: not the goal\'s reading' : 'cold start'
  const verdict = PROBED ? 'not judged' : total <= GROWTH_GOAL ? 'OK' : 'OVER'
  console.log(`own memory, pass ${PASSES} against pass 1 (${start}): ${percent(own.at(-1), own[0])} ` +
    `(${mb(own[0])} -> ${mb(own.at(-1))} MB; goal <= ${GROWTH_GOAL * 100} %): ${verdict}`)
  if (!PROBED) over ||= total > GROWTH_GOAL

  const LIGHT = ['/tools', '/settings', '/appearance']
  const light = median(LIGHT.map((p) => firstVisits[p]).filter((v) => v !== undefined))
  const installer = firstVisits['/tools/app-installer']
  console.log(`first visits (ms to painted): ${Object.entries(firstVisits).map(([p, v]) => `${p} ${v.toFixed(0)}`).join(', ')}`)
  if (installer !== undefined && !Number.isNaN(light)) {
    const paintRatio = installer / light
    console.log(`App Installer first paint ${installer.toFixed(0)} ms, ${paintRatio.toFixed(2)}x the light routes' ${light.toFixed(0)} ms ` +
      `(goal <= ${FIRST_PAINT_GOAL}x): ${paintRatio <= FIRST_PAINT_GOAL ? 'OK' : 'OVER'}`)
    over ||= paintRatio > FIRST_PAINT_GOAL
  }
}
process.exitCode = over ? 1 : 0
