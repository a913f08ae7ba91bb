// Cold start: MyKestrix on a fresh profile until its main window is shown, against a bare
// WebKitGTK page (MiniBrowser on a small local file) until its first paint, interleaved on the
// same X server, medians of N runs each. Prints the trace of our start (each milestone's
// median time) and the ratio beside its goal; exits 1 only when over the goal.
//
//   MYKESTRIX_APP=build/bench/product/MyKestrix xvfb-run -a -s '-screen 0 1920x1080x24' \
//     dbus-run-session -- node bench/start/start_bench.mjs [--runs N] [--before PROGRAM]
//
// --before: an earlier build of MyKestrix started in the same run too (the peer, then both
// builds, taking turns at going first), so that a change is seen against its base on the same
// machine load.
//
// Goal: at most 1.5 times the bare page, or the bare page plus the waits the start-up's own
// constants make (one helper status poll of 500 ms), whichever is more.
import { existsSync } from 'node:fs'
import { WindowWatch, loadAverage, median, processTree, removeFolders, startOurs, startPeer, until } from './desktop.mjs'

const arg = (name, fallback) => {
  const at = process.argv.indexOf(name)
  return at > 0 ? process.argv[at + 1] : fallback
}
const RUNS = Number(arg('--runs', '5'))
const RATIO_GOAL = 1.5
const HELPER_POLL_MS = 500 // the start-up's helper status poll: its first answer is always "starting"
const program = process.env.MYKESTRIX_APP
if (!program || !existsSync(program)) {
  console.error('start_bench: set MYKESTRIX_APP to the MyKestrix program')
  process.exit(2)
}
const before = arg('--before', null)
if (before && !existsSync(before)) {
  console.error(`start_bench: --before names no program: ${before}`)
  process.exit(2)
}

// The milestones of one start of ours, in ms since the spawn.
async function oursOnce(watch, which = program) {
  const run = startOurs(which)
  try {
    const shown = await until('the main window shown', () => watch.shownAt(/^MyKestrix$/, run.spawnedAt), 60000)
    const tree = processTree(run.pid)
    const since = (pattern) => tree.find((p) => pattern.test(p.comm))?.since ?? null
    // The page log is written every 5 s: wait for the start-up's last step in it (a build
    // that logs no steps leaves those milestones out).
    const log = await until('the page log of the start-up', () => {
      const lines = run.pageLog()
      return lines.some((l) => l.text.includes('Application ready!')) ? lines : null
    }, 12000, 200).catch(() => run.pageLog())
    const page = (text) => log.find((l) => l.text.includes(text))?.at ?? null
    return {
      'host up (first progress line)': run.lineAt(/Starting application\.\.\./),
      'set-up done': run.lineAt(/Setup complete/),
      'web process started': since(/WebKitWebProces/),
      'page mounted': page('onMounted starting'),
      'settings loaded, helper asked': page('Start-up step: Starting MyKestrix service'),
      'helper spawned': since(/mykestrix-serv/),
      'pipe up': run.pipeAt,
      'first statistics': page('Start-up step: Hardware monitor ready'),
      'prerequisites checked': page('Start-up step: Loading disk metadata'),
      'disk metadata loaded': page('Start-up step: Loading system information'),
      'inventories loaded': page('Start-up step: Starting system monitoring'),
      'ready': page('Start-up step: Application ready!'),
      'main window shown': shown - run.spawnedAt,
    }
  } finally {
    await run.stop()
  }
}

async function peerOnce(watch) {
  const run = startPeer()
  try {
    const painted = await until('the bare page painted', () => watch.titledAt(/painted/, run.spawnedAt), 60000)
    return painted - run.spawnedAt
  } finally {
    await run.stop()
  }
}

const watch = new WindowWatch()
const ours = []
const peer = []
const earlier = []
try {
  for (let i = 0; i < RUNS; i++) {
    peer.push(await peerOnce(watch))
    // The two builds take turns at going first: a start straight after another program's
    // exit pays for that exit's clean-up.
    if (before && i % 2 === 0) earlier.push(await oursOnce(watch, before))
    ours.push(await oursOnce(watch))
    if (before && i % 2 === 1) earlier.push(await oursOnce(watch, before))
  }
} finally {
  watch.stop()
  removeFolders()
}

console.log(`cold start, ${RUNS} runs each, interleaved (load average ${loadAverage()})`)
const trace = (runs, key) => {
  const values = runs.map((o) => o[key]).filter((v) => v !== null)
  return values.length ? median(values).toFixed(0).padStart(8) : '       -'
}
console.log(`MyKestrix start trace (median ms since the spawn)${before ? ': earlier build, this one' : ''}:`)
for (const key of Object.keys(ours[0])) {
  console.log(`  ${key.padEnd(32)}${before ? trace(earlier, key) : ''}${trace(ours, key)}`)
}
const oursShown = median(ours.map((o) => o['main window shown']))
const peerPainted = median(peer)
const goal = Math.max(RATIO_GOAL * peerPainted, peerPainted + HELPER_POLL_MS)
console.log(`bare page painted: median ${peerPainted.toFixed(0)} ms (runs: ${peer.map((v) => v.toFixed(0)).join(', ')})`)
if (before) {
  const earlierShown = median(earlier.map((o) => o['main window shown']))
  console.log(`earlier build shown: median ${earlierShown.toFixed(0)} ms, ${(earlierShown / peerPainted).toFixed(2)}x the bare page ` +
    `(runs: ${earlier.map((o) => o['main window shown'].toFixed(0)).join(', ')})`)
}
console.log(`MyKestrix shown: median ${oursShown.toFixed(0)} ms (runs: ${ours.map((o) => o['main window shown'].toFixed(0)).join(', ')})`)
console.log(`ratio ${(oursShown / peerPainted).toFixed(2)}x the bare page; goal <= ${goal.toFixed(0)} ms ` +
  `(max of ${RATIO_GOAL}x and the bare page + ${HELPER_POLL_MS} ms status poll): ${oursShown <= goal ? 'OK' : 'OVER'}`)
process.exitCode = oursShown <= goal ? 0 : 1
