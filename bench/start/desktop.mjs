// What the desktop benches share: MyKestrix on a fresh machine profile and a bare WebKitGTK
// page (MiniBrowser on a small local file) as its peer, both on the X server the bench runs
// under; the windows they map, seen as X events; their process trees and memory from /proc.
//
// Times are milliseconds since the program was spawned (the bench's monotonic clock).
import { execFile, spawn } from 'node:child_process'
import {
  closeSync, cpSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync, watch, writeFileSync,
} from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : NaN
}
export const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')

const folders = []
export function fresh(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix))
  folders.push(dir)
  return dir
}
export function removeFolders() {
  for (const dir of folders.splice(0)) rmSync(dir, { recursive: true, force: true })
}

// Waits for `probe` to answer something truthy; fails naming `what` after `ms`.
export async function until(what, probe, ms = 30000, every = 20) {
  const deadline = performance.now() + ms
  for (;;) {
    const value = await probe()
    if (value) return value
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await sleep(every)
  }
}

// Top-level windows mapped on the display (override-redirect popups left out), with the
// time of their map and of every later title change, as X events.
export class WindowWatch {
  constructor() {
    this.maps = [] // {id, at}
    this.titles = [] // {id, at, title}
    this.spies = []
    this.xev = spawn('xev', ['-root', '-event', 'substructure'], { stdio: ['ignore', 'pipe', 'ignore'] })
    let pending = ''
    this.xev.stdout.on('data', (chunk) => {
      const at = performance.now()
      pending += chunk
      let match
      const map = /MapNotify event[^\n]*\n\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+), override NO/g
      while ((match = map.exec(pending))) this.#mapped(match[1], at)
      pending = pending.slice(pending.lastIndexOf('\n') + 1)
    })
  }

  #mapped(id, at) {
    this.maps.push({ id, at })
    // Each mapped window's title, as it changes (xprop prints the current one first).
    const spy = spawn('xprop', ['-spy', '-id', id, '_NET_WM_NAME'], { stdio: ['ignore', 'pipe', 'ignore'] })
    spy.stdout.on('data', (chunk) => {
      const seen = performance.now()
      for (const m of String(chunk).matchAll(/= "(.*)"/g)) this.titles.push({ id, at: seen, title: m[1] })
    })
    this.spies.push(spy)
  }

  // The first time (at or after `from`) a window with a title matching `pattern` was mapped.
  shownAt(pattern, from = 0) {
    for (const map of this.maps) {
      if (map.at >= from && this.titles.some((t) => t.id === map.id && t.at >= from && pattern.test(t.title))) return map.at
    }
    return null
  }

  // The first time (at or after `from`) a window's title became one matching `pattern`.
  titledAt(pattern, from = 0) {
    return this.titles.find((t) => t.at >= from && pattern.test(t.title))?.at ?? null
  }

  stop() {
    for (const s of this.spies) s.kill()
    this.xev.kill()
  }
}

const CLOCK_TICK_MS = 10 // USER_HZ is 100 on Linux

// /proc/<pid>/stat: comm, state, ppid, start time in ms since boot.
function stat(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/stat`, 'utf8')
    const close = line.lastIndexOf(')')
    const rest = line.slice(close + 2).split(' ')
    return {
      pid, comm: line.slice(line.indexOf('(') + 1, close), state: rest[0], ppid: Number(rest[1]), start: Number(rest[19]) * CLOCK_TICK_MS,
    }
  } catch {
    return null
  }
}

// The helper runs detached (its parent is gone by the time it is up): it is found by the pipe
// name it was given, which starts with the launching program's process id.
function launchedBy(pid, rootPid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(`mykestrix-${rootPid}-`)
  } catch {
    return false
  }
}

// The process and all its descendants now (the detached helper with them), each with its
// start relative to the root's.
export function processTree(rootPid) {
  const all = readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(stat).filter(Boolean)
  const top = all.find((p) => p.pid === String(rootPid))
  if (!top) return []
  const tree = [top]
  const adopted = all.filter((p) => /mykestrix-serv/.test(p.comm) && launchedBy(p.pid, rootPid))
  for (const p of adopted) if (!tree.includes(p)) tree.push(p)
  for (let i = 0; i < tree.length; i++) {
    for (const child of all.filter((p) => p.ppid === Number(tree[i].pid))) if (!tree.includes(child)) tree.push(child)
  }
  return tree.map((p) => ({ ...p, since: p.start - top.start }))
}

// Proportional set size of one process, in kB (what it shares is split among its users).
export function pss(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m)
    return m ? Number(m[1]) : 0
  } catch {
    return 0
  }
}
export function threads(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).length
  } catch {
    return 0
  }
}
export function rss(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m)
    return m ? Number(m[1]) : 0
  } catch {
    return 0
  }
}

// The memory pages that processes `pids` map, each page counted once however many of them map
// it, in kB, by the kind of mapping it is in (anonymous: heaps, stacks, JavaScript; file:
// libraries, fonts; shared memory). Unlike PSS this does not depend on what else runs on the
// machine: a library page that another WebKit program on the machine maps too is counted
// whole here, where PSS would give each of them half of it. So it is what the processes would
// hold if they ran alone, and two programs measured at different moments of a shared machine
// compare fairly. Read from /proc/<pid>/pagemap (the page frames need root; without them every
// present page reads as frame 0 and the figure is worthless, so it is left out).
const PAGEMAP_CHUNK = 1 << 16 // entries read at once
export const canReadFrames = () => {
  try {
    return process.getuid?.() === 0 && existsSync('/proc/self/pagemap')
  } catch {
    return false
  }
}
export function uniqueMemory(pids) {
  const frames = new Set()
  const kinds = { anon: 0, file: 0, shmem: 0 }
  const buffer = Buffer.alloc(PAGEMAP_CHUNK * 8)
  for (const pid of pids) {
    let smaps
    let fd
    try {
      smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8')
      fd = openSync(`/proc/${pid}/pagemap`, 'r')
    } catch {
      continue // gone meanwhile
    }
    try {
      let area = null
      const count = () => {
        if (!area || area.rss === 0) return
        for (let page = area.start; page < area.end; page += PAGEMAP_CHUNK) {
          const read = readSync(fd, buffer, 0, Math.min(PAGEMAP_CHUNK, area.end - page) * 8, page * 8)
          for (let at = 0; at < read; at += 8) {
            const high = buffer.readUInt32LE(at + 4)
            if (!(high & 0x80000000)) continue // not present
            const frame = (high & 0x7fffff) * 0x100000000 + buffer.readUInt32LE(at)
            if (frames.has(frame)) continue
            frames.add(frame)
            kinds[area.kind] += 4
          }
        }
      }
      for (const line of smaps.split('\n')) {
        const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/)
        if (head) {
          count()
          const name = head[3]
          const kind = name === '' || name.startsWith('[') ? 'anon'
            : /^\/(memfd:|SYSV|dev\/shm\/)|\(deleted\)$/.test(name) ? 'shmem' : 'file'
          area = name === '[vsyscall]' ? null : { start: parseInt(head[1], 16) / 4096, end: parseInt(head[2], 16) / 4096, kind, rss: 0 }
          continue
        }
        const rss = line.match(/^Rss:\s+(\d+) kB/)
        if (rss && area) area.rss = Number(rss[1])
      }
      count()
    } finally {
      closeSync(fd)
    }
  }
  return { total: kinds.anon + kinds.file + kinds.shmem, ...kinds }
}

// The memory of a process tree, by role (the program itself, web, network, helper, other):
// PSS and RSS of each role, and with `unique` the pages of each role and of the whole tree
// counted once (see uniqueMemory).
export function treeMemory(rootPid, { unique = false } = {}) {
  const roles = {}
  const pids = {}
  for (const p of processTree(rootPid)) {
    const role = /WebKitWebProces/.test(p.comm) ? 'web' : /WebKitNetworkPr/.test(p.comm) ? 'network'
      : /mykestrix-serv/.test(p.comm) ? 'helper' : p.pid === String(rootPid) ? 'ui' : 'other'
    const r = (roles[role] ??= { pss: 0, rss: 0, count: 0, threads: 0 })
    r.pss += pss(p.pid)
    r.rss += rss(p.pid)
    r.count++
    r.threads += threads(p.pid)
    ;(pids[role] ??= []).push(p.pid)
  }
  const total = Object.values(roles).reduce((a, r) => ({ pss: a.pss + r.pss, rss: a.rss + r.rss }), { pss: 0, rss: 0 })
  if (unique) {
    for (const [role, list] of Object.entries(pids)) roles[role].unique = uniqueMemory(list)
    total.unique = uniqueMemory(Object.values(pids).flat())
  }
  return { roles, total }
}

const alive = (pid) => (stat(pid)?.state ?? 'Z') !== 'Z'

// Ends `child` and waits (10 s at most) until the processes of its tree are gone too, so that
// the next program measured does not share pages with what is left of this one.
async function stopTree(child) {
  const tree = processTree(child.pid).map((p) => p.pid).filter((pid) => pid !== String(child.pid))
  await stopProcess(child)
  const deadline = performance.now() + 10000
  while (tree.some(alive) && performance.now() < deadline) await sleep(50)
}

function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve()
  return new Promise((resolve) => {
    const force = setTimeout(() => child.kill('SIGKILL'), 5000)
    child.once('exit', () => {
      clearTimeout(force)
      resolve()
    })
    child.kill('SIGTERM')
  })
}

// The shipped profile as the build lays it out beside the program.
function shippedProfile(program) {
  const built = join(dirname(program), 'machine-default')
  return existsSync(built) ? built : join(root, 'platform', 'linux', 'machine')
}

export const USER = 'bench'
const frontLog = (profile) => join(profile, 'drives', 'c', 'Users', USER, 'Documents', 'MyKestrix', 'Logs')

// MyKestrix on a fresh profile (the first-run tour counted as done, so the dashboard is what
// comes up). Answers {child, pid, spawnedAt, wallAt, lines, pipeAt, profile, stop()}.
export function startOurs(program) {
  const profile = fresh('mk-bench-profile-')
  cpSync(shippedProfile(program), profile, { recursive: true })
  const machine = JSON.parse(readFileSync(join(profile, 'machine.json'), 'utf8'))
  writeFileSync(join(profile, 'machine.json'), JSON.stringify({ ...machine, user: USER }))
  const data = join(profile, 'drives', 'c', 'Users', USER, 'AppData', 'Roaming', 'KestrixWorks.MyKestrixV1')
  mkdirSync(data, { recursive: true })
  writeFileSync(join(data, 'settings.json'), JSON.stringify({ firstRunTourCompleted: true }))
  const pipes = fresh('mk-bench-pipes-')
  const run = { profile, lines: [], pipeAt: null }
  const watcher = watch(pipes, () => { run.pipeAt ??= performance.now() - run.spawnedAt })
  run.wallAt = Date.now()
  run.spawnedAt = performance.now()
  run.child = spawn(program, [], {
    env: { ...process.env, MYKESTRIX_MACHINE: profile, MYKESTRIX_PIPE_DIR: pipes },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  run.pid = run.child.pid
  for (const stream of [run.child.stdout, run.child.stderr]) {
    let pending = ''
    stream.on('data', (chunk) => {
      const at = performance.now() - run.spawnedAt
      pending += chunk
      const lines = pending.split('\n')
      pending = lines.pop()
      for (const text of lines) run.lines.push({ at, text })
    })
  }
  // The page's own log (steps of the start-up with their times), once it is written.
  run.pageLog = () => {
    const folder = frontLog(profile)
    if (!existsSync(folder)) return []
    return readdirSync(folder).flatMap((f) => readFileSync(join(folder, f), 'utf8').split('\n'))
      .map((line) => line.match(/^(\S+Z) \[\w+\]\s+\[\w+\]\s+(.*)$/))
      .filter(Boolean)
      .map((m) => ({ at: Date.parse(m[1]) - run.wallAt, text: m[2] }))
  }
  run.lineAt = (pattern) => run.lines.find((l) => pattern.test(l.text))?.at ?? null
  run.stop = async () => {
    watcher.close()
    const helpers = processTree(run.pid).filter((p) => /mykestrix-serv/.test(p.comm)).map((p) => Number(p.pid))
    await stopTree(run.child)
    // A helper left behind by a program that was ended from outside ends with the run.
    for (const pid of helpers) {
      try { process.kill(pid, 'SIGTERM') } catch { /* already gone */ }
    }
  }
  return run
}

// The bare page: MiniBrowser in private mode, its data in a fresh folder, on a small local
// file that retitles itself after its first paint.
export function startPeer() {
  const home = fresh('mk-bench-peer-')
  const page = join(home, 'page.html')
  writeFileSync(page, `<!doctype html><html><head><meta charset="utf-8"><title>loading</title></head>
<body style="font-family:sans-serif"><h1>Bare page</h1><p>A small local file.</p>
<script>requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'painted' }))</script></body></html>`)
  const run = {}
  run.spawnedAt = performance.now()
  run.child = spawn(MINIBROWSER, ['-p', `file://${page}`], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config') },
    stdio: ['ignore', 'ignore', 'ignore'],
  })
  run.pid = run.child.pid
  run.stop = () => stopTree(run.child)
  return run
}

// Runs a command and answers its standard output.
export const output = (cmd, args) => new Promise((resolve, reject) =>
  execFile(cmd, args, { encoding: 'utf8' }, (error, stdout) => (error ? reject(error) : resolve(stdout))))
