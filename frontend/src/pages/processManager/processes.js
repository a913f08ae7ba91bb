import { getErrorMessage } from '../../services/privileged.js'

export const CATEGORY = 'ProcessManager'

// "0 B", "512 B", "1.5 KB", "2 GB": divided by 1024 while it stays at least 1.
export function formatMemory(bytes) {
  if (!bytes) return '0 B'
  const units = ['B', 'KB', 'MB', 'GB']
  let value = bytes
  let unit = 0
  while (value / 1024 >= 1 && unit < units.length - 1) {
    value /= 1024
    unit += 1
  }
  return `${Number(value.toFixed(1))} ${units[unit]}`
}

// Whole units, rounded down: "45s", "12m", "1h 30m", "1d 1h"; "N/A" without a start time.
export function formatUptime(startTime, nowSeconds = Date.now() / 1000) {
  if (!startTime) return 'N/A'
  const s = Math.max(0, Math.floor(nowSeconds - startTime))
  if (s < 60) return `${s}s`
  if (s < 3600) return `${Math.floor(s / 60)}m`
  if (s < 86400) return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`
  return `${Math.floor(s / 86400)}d ${Math.floor((s % 86400) / 3600)}h`
}

export const cpuTone = (cpu) => (cpu > 50 ? 'danger' : cpu > 25 ? 'warning' : 'good')
export const memoryTone = (bytes) => (bytes / 1048576 > 1000 ? 'danger' : bytes / 1048576 > 500 ? 'warning' : 'good')
const STATUS_TONES = { running: 'good', sleeping: 'accent', stopped: 'warning', zombie: 'danger' }
export const statusTone = (status) => STATUS_TONES[String(status ?? '').toLowerCase()] ?? 'muted'

export function filterProcesses(processes, search) {
  const needle = search.trim().toLowerCase()
  if (!needle) return processes
  return processes.filter((p) => String(p.name ?? '').toLowerCase().includes(needle) || String(p.pid).includes(needle))
}

const byCpu = (a, b) => (b.cpu_usage ?? 0) - (a.cpu_usage ?? 0)

// Processes grouped by executable path (or by name without one), each group's processes by
// CPU use, highest first.
export function groupProcesses(processes) {
  const groups = new Map()
  for (const p of processes) {
    const key = p.exe_path || p.name
    if (!groups.has(key)) groups.set(key, { key, name: p.name, icon: p.icon, exe_path: p.exe_path, processes: [] })
    groups.get(key).processes.push(p)
  }
  return [...groups.values()].map((g) => {
    const sorted = [...g.processes].sort(byCpu)
    return {
      ...g,
      processes: sorted,
      total_cpu: sorted.reduce((s, p) => s + (p.cpu_usage ?? 0), 0),
      total_memory: sorted.reduce((s, p) => s + (p.memory_usage ?? 0), 0),
      count: sorted.length,
    }
  })
}

// Pinned groups first, then the rest, each part by the sort field. Groups have no order by
// PID: that field orders them by CPU as the default does.
export function sortGroups(groups, { field, direction, pinned }) {
  const sign = direction === 'asc' ? 1 : -1
  const compare = (a, b) => {
    if (field === 'memory_usage') return sign * (a.total_memory - b.total_memory)
    if (field === 'name') return sign * String(a.processes[0]?.name ?? '').localeCompare(String(b.processes[0]?.name ?? ''))
    return sign * (a.total_cpu - b.total_cpu)
  }
  const isPinned = (g) => g.processes.some((p) => pinned.has(p.pid))
  return [...groups.filter(isPinned).sort(compare), ...groups.filter((g) => !isPinned(g)).sort(compare)]
}

// The next sort state after a click on a header.
export const nextSort = (current, field) =>
  current.field === field ? { field, direction: current.direction === 'desc' ? 'asc' : 'desc' } : { field, direction: 'desc' }

// The browse answer as the add dialog's fields: the command in quotes, the name from the
// file name without its last extension (only when no name is typed yet).
export function fromBrowsedFile(path, currentName) {
  const file = path.slice(path.lastIndexOf('\\') + 1)
  const dot = file.lastIndexOf('.')
  return { command: `"${path}"`, name: currentName || (dot > 0 ? file.slice(0, dot) : file) }
}

// Ends a group's processes one after the other; the toast counts those that ended.
export async function terminateGroup({ invoke, toast, logger, group, unpin }) {
  logger.info(CATEGORY, `Terminating process group: ${group.name}`, { count: group.count })
  let ok = 0
  for (const p of group.processes) {
    try {
      if ((await invoke('kill_process', { pid: p.pid })) === true) {
        ok += 1
        unpin(p.pid)
      }
    } catch {
      // counted as not ended
    }
  }
  logger.info(CATEGORY, `Terminated ${ok} process(es): ${group.name}`)
  if (ok === group.count) toast.success(`Terminated ${ok} process(es) for ${group.name}`)
  else toast.warning(`Terminated ${ok} of ${group.count} process(es) for ${group.name}`)
  return ok
}

export const errorText = getErrorMessage
