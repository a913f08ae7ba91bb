// Front-end benchmark: the size of the main page's entry (what loads before the first
// paint, gzipped) against its 250 kB goal, the monitoring route's lazy chunk, and the cold
// start of MyKestrix to its main window shown (through WebKitWebDriver, N runs).
//
//   node bench/frontend/frontend_bench.mjs [--dist DIR] [--runs N]
//   MYKESTRIX_APP=build/x/product/MyKestrix xvfb-run -a dbus-run-session -- node bench/frontend/frontend_bench.mjs
//
// Without MYKESTRIX_APP only the bundle is measured. The front end is built into a temp
// folder unless --dist names a build.
import { execFileSync } from 'node:child_process'
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { gzipSync } from 'node:zlib'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const arg = (name, fallback) => {
  const at = process.argv.indexOf(name)
  return at > 0 ? process.argv[at + 1] : fallback
}
const ENTRY_GOAL_KB = 250

function buildDist() {
  const out = mkdtempSync(join(tmpdir(), 'mk-bench-dist-'))
  execFileSync(process.execPath, [join(root, 'frontend', 'node_modules', 'vite', 'bin', 'vite.js'), 'build', '--outDir', out, '--logLevel', 'error'],
    { cwd: join(root, 'frontend'), stdio: 'inherit' })
  return out
}

function bundleReport(dist) {
  const html = readFileSync(join(dist, 'index.html'), 'utf8')
  // The entry: the module script and everything the page preloads with it.
  const refs = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1])
  const size = (file) => {
    const bytes = readFileSync(join(dist, file))
    return { raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length }
  }
  const entry = refs.map((f) => ({ file: f, ...size(f) }))
  const total = entry.reduce((a, e) => ({ raw: a.raw + e.raw, gzip: a.gzip + e.gzip }), { raw: 0, gzip: 0 })
  const lazy = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.js') && !refs.includes(`assets/${f}`))
  const charts = lazy.filter((f) => /apexcharts|Monitoring/.test(f)).map((f) => ({ file: `assets/${f}`, ...size(`assets/${f}`) }))
  const entryText = refs.filter((f) => f.endsWith('.js')).map((f) => readFileSync(join(dist, f), 'utf8')).join('')
  // Every copy of the charts library defines its canvas class; the build should ship one.
  const chartCopies = readdirSync(join(dist, 'assets'))
    .filter((f) => f.endsWith('.js') && readFileSync(join(dist, 'assets', f), 'utf8').includes('apexcharts-canvas'))
  return { entry, total, charts, chartCopies, chartsInEntry: /apexcharts/i.test(entryText) && /ApexCharts/.test(entryText) }
}

async function coldStarts(program, runs) {
  const { openSession } = await import(join(root, 'tests', 'e2e', 'webdriver.mjs'))
  const times = []
  for (let i = 0; i < runs; i++) {
    const profile = mkdtempSync(join(tmpdir(), 'mk-bench-profile-'))
    cpSync(join(root, 'platform', 'linux', 'machine'), profile, { recursive: true })
    const started = performance.now()
    const session = await openSession(program, { MYKESTRIX_MACHINE: profile, MYKESTRIX_PIPE_DIR: mkdtempSync(join(tmpdir(), 'mk-bench-pipes-')) })
    try {
      await session.driver.get('mykestrix://localhost/index.html')
      for (;;) {
        const state = await session.driver.executeScript("const m = document.getElementById('main-page'); return m && m.dataset.startup")
        if (state && state !== 'loading') {
          if (state !== 'ready') throw new Error(`start-up ended ${state}`)
          break
        }
        await new Promise((r) => setTimeout(r, 20))
      }
      times.push(performance.now() - started)
    } finally {
      await session.close()
      rmSync(profile, { recursive: true, force: true })
    }
  }
  times.sort((a, b) => a - b)
  return { runs, min: times[0], median: times[Math.floor(times.length / 2)], max: times[times.length - 1] }
}

const given = arg('--dist')
const dist = given ?? buildDist()
try {
  const report = bundleReport(dist)
  const kb = (n) => (n / 1024).toFixed(1)
  console.log('entry chunk (loaded with index.html):')
  for (const e of report.entry) console.log(`  ${e.file}: ${kb(e.raw)} kB, ${kb(e.gzip)} kB gzipped`)
  console.log(`  total: ${kb(report.total.raw)} kB, ${kb(report.total.gzip)} kB gzipped (goal: under ${ENTRY_GOAL_KB} kB gzipped) ${report.total.gzip < ENTRY_GOAL_KB * 1024 ? 'OK' : 'OVER'}`)
  console.log(`charts in the entry: ${report.chartsInEntry ? 'yes' : 'no'}`)
  for (const c of report.charts) console.log(`  lazy ${c.file}: ${kb(c.raw)} kB, ${kb(c.gzip)} kB gzipped`)
  console.log(`chunks carrying the charts library: ${report.chartCopies.length} (${report.chartCopies.join(', ')}) (goal: 1) ${report.chartCopies.length === 1 ? 'OK' : 'OVER'}`)
  if (report.chartCopies.length !== 1 || report.total.gzip >= ENTRY_GOAL_KB * 1024) process.exitCode = 1
  const program = process.env.MYKESTRIX_APP
  if (program && existsSync(program)) {
    const cold = await coldStarts(program, Number(arg('--runs', '3')))
    console.log(`cold start to window shown (${cold.runs} runs): min ${cold.min.toFixed(0)} ms, median ${cold.median.toFixed(0)} ms, max ${cold.max.toFixed(0)} ms`)
  } else {
    console.log('cold start: skipped (set MYKESTRIX_APP to the MyKestrix program)')
  }
} finally {
  if (!given) rmSync(dist, { recursive: true, force: true })
}
