import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import ProcessManager from '../src/pages/processManager/ProcessManager.vue'
import { createAppRouter } from '../src/router/index.js'
import { installBridge } from './bridge.js'
import { filterProcesses, formatMemory, formatUptime, fromBrowsedFile, groupProcesses, nextSort, sortGroups, terminateGroup } from '../src/pages/processManager/processes.js'
import { createToastDouble } from './toastDouble.js'

const proc = (pid, name, cpu, memory = 0, exe = `C:\\Apps\\${name}`) => ({ pid, name, cpu_usage: cpu, memory_usage: memory, exe_path: exe, status: 'Running', start_time: 0, icon: null })

describe('memory and uptime forms', () => {
  it.each([
    ['nothing', 0, '0 B'],
    ['bytes', 512, '512 B'],
    ['exactly one kilobyte', 1024, '1 KB'],
    ['one and a half megabytes', 1572864, '1.5 MB'],
    ['trailing zero dropped', 1024 * 1024 * 1024 * 2, '2 GB'],
    ['past the largest unit', 1024 ** 4 * 3, '3072 GB'],
  ])('memory: %s', (_name, bytes, text) => expect(formatMemory(bytes)).toBe(text))

  const now = 1_800_000_000
  it.each([
    ['no start time', 0, 'N/A'],
    ['seconds', now - 59, '59s'],
    ['minutes, rounded down', now - 119, '1m'],
    ['ninety minutes', now - 90 * 60, '1h 30m'],
    ['twenty-five hours', now - 25 * 3600, '1d 1h'],
  ])('uptime: %s', (_name, start, text) => expect(formatUptime(start, now)).toBe(text))
})

describe('grouping and order', () => {
  const list = [
    proc(10, 'code.exe', 5), proc(11, 'code.exe', 20),
    proc(12, 'svchost.exe', 1, 0, null), proc(13, 'svchost.exe', 2, 0, null),
    proc(120, 'heavy.exe', 60, 900 * 1048576),
    proc(7, 'idle.exe', 0, 10),
  ]

  it('groups by executable, or by name without one, with sums and CPU order inside', () => {
    const groups = groupProcesses(list)
    const code = groups.find((g) => g.key === 'C:\\Apps\\code.exe')
    expect(code.count).toBe(2)
    expect(code.processes.map((p) => p.pid)).toEqual([11, 10])
    expect(code.total_cpu).toBe(25)
    const svchost = groups.find((g) => g.key === 'svchost.exe')
    expect(svchost.processes.map((p) => p.pid)).toEqual([13, 12])
  })

  it.each([
    ['CPU, highest first', { field: 'cpu_usage', direction: 'desc', pinned: new Set() }, ['heavy.exe', 'code.exe', 'svchost.exe', 'idle.exe']],
    ['memory, lowest first', { field: 'memory_usage', direction: 'asc', pinned: new Set() }, ['code.exe', 'svchost.exe', 'idle.exe', 'heavy.exe']],
    ['name in locale order', { field: 'name', direction: 'asc', pinned: new Set() }, ['code.exe', 'heavy.exe', 'idle.exe', 'svchost.exe']],
    ['PID falls back to CPU', { field: 'pid', direction: 'desc', pinned: new Set() }, ['heavy.exe', 'code.exe', 'svchost.exe', 'idle.exe']],
    ['one pinned process lifts its whole group', { field: 'cpu_usage', direction: 'desc', pinned: new Set([12]) }, ['svchost.exe', 'heavy.exe', 'code.exe', 'idle.exe']],
  ])('%s', (_name, sort, names) => {
    expect(sortGroups(groupProcesses(list), sort).map((g) => g.name)).toEqual(names)
  })

  it('search keeps names and PIDs that contain the text', () => {
    expect(filterProcesses(list, '12').map((p) => p.pid)).toEqual([12, 120])
    expect(filterProcesses(list, 'CODE').map((p) => p.pid)).toEqual([10, 11])
  })

  it('a header click flips the current field and starts another descending', () => {
    expect(nextSort({ field: 'cpu_usage', direction: 'desc' }, 'cpu_usage')).toEqual({ field: 'cpu_usage', direction: 'asc' })
    expect(nextSort({ field: 'cpu_usage', direction: 'asc' }, 'name')).toEqual({ field: 'name', direction: 'desc' })
  })
})

describe('startup browse and group termination', () => {
  it.each([
    ['empty name takes the file name without its extension', 'C:\\Tools\\my app.exe', '', { command: '"C:\\Tools\\my app.exe"', name: 'my app' }],
    ['a typed name stays', 'C:\\Tools\\my app.exe', 'Mine', { command: '"C:\\Tools\\my app.exe"', name: 'Mine' }],
    ['only the last extension goes', 'C:\\x\\setup.tar.cmd', '', { command: '"C:\\x\\setup.tar.cmd"', name: 'setup.tar' }],
  ])('%s', (_name, path, current, fields) => expect(fromBrowsedFile(path, current)).toEqual(fields))

  it('the toast counts only the processes that ended', async () => {
    const toast = createToastDouble()
    const unpinned = []
    const answers = { 1: true, 2: false, 3: 'throw' }
    const invoke = async (_cmd, { pid }) => { if (answers[pid] === 'throw') throw 'denied'; return answers[pid] }
    const logger = { info() {} }
    const group = { name: 'app.exe', count: 3, processes: [{ pid: 1 }, { pid: 2 }, { pid: 3 }] }
    expect(await terminateGroup({ invoke, toast, logger, group, unpin: (pid) => unpinned.push(pid) })).toBe(1)
    expect(toast.last()).toMatchObject({ kind: 'warning', title: 'Terminated 1 of 3 process(es) for app.exe' })
    expect(unpinned).toEqual([1])

    const all = { name: 'b.exe', count: 2, processes: [{ pid: 1 }, { pid: 1 }] }
    await terminateGroup({ invoke, toast, logger, group: all, unpin() {} })
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Terminated 2 process(es) for b.exe' })
  })
})

describe('the page', () => {
  afterEach(() => {
    document.body.innerHTML = ''
    delete window.__MK_IPC__
  })

  it('counts the startup entries in the tab badge from the first load, before the tab is opened', async () => {
    const entry = (name, enabled) => ({ name, command: `C:\\${name}.exe`, location: 'HKCU', enabled })
    const bridge = installBridge({
      get_processes: () => ({ processes: [proc(4, 'a.exe', 1)], total_processes: 1, total_threads: 1 }),
      get_startup_entries: () => ({ user: [entry('One', true), entry('Two', false)], machine: [entry('Three', true)] }),
    })
    const wrapper = mount(ProcessManager, { global: { plugins: [createAppRouter()] }, attachTo: document.body })
    await flushPromises()
    expect(bridge.count('get_startup_entries')).toBe(1)
    expect(wrapper.find('[data-tab="startup"]').attributes('data-state')).toBe('inactive')
    expect(wrapper.find('[data-startup-count]').text()).toBe('2/3')
    wrapper.unmount()
  })
})
