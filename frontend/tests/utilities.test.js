import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent } from 'vue'
import { createUtilitiesRunner, initialUtilitiesState, reportPath } from '../src/pages/utilities/runner.js'
import { createToastDouble } from './toastDouble.js'
import Utilities from '../src/pages/utilities/Utilities.vue'

vi.mock('vue-sonner', () => ({ toast: { loading: () => 1, success() {}, warning() {}, error() {} }, Toaster: defineComponent({ render: () => null }) }))

const NOT_RUNNING = 'PRIVILEGED_HELPER_NOT_RUNNING: The privileged helper is not running'

// The runner over doubles: `answers` maps a command (or "run_system_utility:id") to a
// function of the arguments; a thrown value fails the call.
function setup(answers = {}) {
  const state = initialUtilitiesState()
  const toast = createToastDouble()
  const logs = []
  const logger = Object.fromEntries(['debug', 'info', 'warn', 'error'].map((level) => [level, (category, message, data) => logs.push({ level, category, message, data })]))
  const calls = []
  const invoke = vi.fn(async (cmd, args) => {
    calls.push({ cmd, args })
    const answer = answers[cmd === 'run_system_utility' ? `${cmd}:${args.commandId}` : cmd] ?? answers[cmd]
    if (!answer) throw `Command ${cmd} not found`
    return answer(args)
  })
  return { state, toast, logs, calls, runner: createUtilitiesRunner({ invoke, toast, logger, state }) }
}
const fail = (text) => () => { throw text }

describe('report path', () => {
  it.each([
    ['the path inside a sentence', 'Battery life report saved to file path C:\\Users\\maker\\Documents\\MyKestrix\\Diagnostics\\battery-report-20261226-120000.html.', 'C:\\Users\\maker\\Documents\\MyKestrix\\Diagnostics\\battery-report-20261226-120000.html'],
    ['the answer that is only the path', 'C:\\Reports\\sleep-study-20261226-120000.html', 'C:\\Reports\\sleep-study-20261226-120000.html'],
    ['a greedy match up to the last .html', 'C:\\a.html and C:\\b.html', 'C:\\a.html and C:\\b.html'],
    ['another drive, used whole and trimmed', '  D:\\Reports\\battery.html\n', 'D:\\Reports\\battery.html'],
    ['no .html ending, used whole and trimmed', '\tC:\\Reports\\battery.xml  ', 'C:\\Reports\\battery.xml'],
    ['a match on a later line', 'Generating...\nSaved: C:\\r\\x.html\nDone', 'C:\\r\\x.html'],
  ])('%s', (_name, answer, path) => {
    expect(reportPath(answer)).toBe(path)
  })
})

describe('utilities runner', () => {
  it('one utility shows its command and result, or its error, and logs both', async () => {
    const { state, toast, logs, runner } = setup({
      'run_system_utility:powerplan': () => 'Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)',
      'run_system_utility:gpupdate': fail('PRIVILEGED_OPERATION_FAILED: exit code: 1'),
    })
    const run = runner.runOne('powerplan')
    expect(state.running).toEqual({ powerplan: true })
    await run
    expect(state.running).toEqual({})
    expect(state.output).toBe('> powercfg /getactivescheme\n\nPower Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)')
    expect(toast.shown.map((t) => [t.kind, t.title])).toEqual([['loading', 'Running Show Power Plan...'], ['success', 'Show Power Plan completed']])

    await runner.runOne('gpupdate')
    expect(state.output).toBe('> gpupdate /force\n\nError: PRIVILEGED_OPERATION_FAILED: exit code: 1')
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'Update Group Policy failed: PRIVILEGED_OPERATION_FAILED: exit code: 1' })
    expect(logs.map((l) => [l.level, l.category, l.message, l.data])).toEqual([
      ['info', 'Utilities', 'Running utility: Show Power Plan', { command: 'powercfg /getactivescheme' }],
      ['info', 'Utilities', 'Utility completed: Show Power Plan', undefined],
      ['info', 'Utilities', 'Running utility: Update Group Policy', { command: 'gpupdate /force' }],
      ['error', 'Utilities', 'Utility failed: Update Group Policy', { error: 'PRIVILEGED_OPERATION_FAILED: exit code: 1' }],
    ])
  })

  it.each([
    ['every step succeeds', {}, 'success', 'Network reset completed. Restart may be required.',
      '> ipconfig /flushdns\nflushed\n\n> netsh winsock reset\nwinsock ok\n\n> netsh int ip reset\nip ok\n\n'],
    ['the helper is stopped', { flush: fail(NOT_RUNNING), winsock: fail(NOT_RUNNING), ip: fail(NOT_RUNNING) }, 'warning', 'Full Network Reset finished with 3 failed step(s)',
      `> ipconfig /flushdns\nError: ${NOT_RUNNING}\n\n> netsh winsock reset\nError: ${NOT_RUNNING}\n\n> netsh int ip reset\nError: ${NOT_RUNNING}\n\n`],
    ['the middle step fails', { winsock: fail('PRIVILEGED_OPERATION_FAILED: exit code: 0xc0000005') }, 'warning', 'Full Network Reset finished with 1 failed step(s)',
      '> ipconfig /flushdns\nflushed\n\n> netsh winsock reset\nError: PRIVILEGED_OPERATION_FAILED: exit code: 0xc0000005\n\n> netsh int ip reset\nip ok\n\n'],
  ])('the full network reset runs all three steps in order when %s', async (_name, failing, kind, title, output) => {
    const { state, toast, calls, runner } = setup({
      'run_system_utility:flush-dns': failing.flush ?? (() => 'flushed'),
      'run_system_utility:reset-winsock': failing.winsock ?? (() => 'winsock ok'),
      'run_system_utility:reset-ip': failing.ip ?? (() => 'ip ok'),
    })
    await runner.runSequence('network-reset')
    expect(calls.map((c) => c.args.commandId)).toEqual(['flush-dns', 'reset-winsock', 'reset-ip'])
    expect(state.output).toBe(output)
    expect(state.running).toEqual({})
    expect(toast.shown.map((t) => [t.kind, t.title])).toEqual([['loading', 'Running full network reset...'], [kind, title]])
    expect(toast.last().id).toBe(toast.shown[0].id)
  })

  it('the system repair logs each step and a failed SFC does not stop DISM', async () => {
    const { state, toast, logs, runner } = setup({
      'run_system_utility:sfc': fail('PRIVILEGED_OPERATION_FAILED: exit code: 2'),
      'run_system_utility:dism': () => 'The restore operation completed successfully.',
    })
    await runner.runSequence('system-repair')
    expect(state.output).toBe('> sfc /scannow\nError: PRIVILEGED_OPERATION_FAILED: exit code: 2\n\n> DISM /Online /Cleanup-Image /RestoreHealth\nThe restore operation completed successfully.\n\n')
    expect(logs.map((l) => [l.level, l.message])).toEqual([
      ['info', 'Starting system repair (SFC + DISM)'], ['error', 'SFC scan failed'], ['info', 'DISM repair completed'],
      ['warn', 'System Repair (SFC + DISM) finished with 1 failed step(s)'],
    ])
    expect(toast.last()).toMatchObject({ kind: 'warning', title: 'System Repair (SFC + DISM) finished with 1 failed step(s)' })
  })

  it('a sequence excludes everything else; single utilities with different ids run side by side', async () => {
    let release
    const { state, calls, runner } = setup({ run_system_utility: () => new Promise((resolve) => { release = resolve }) })
    const sequence = runner.runSequence('network-reset')
    await runner.runOne('powerplan')
    await runner.runSequence('system-repair')
    expect(calls).toHaveLength(1)
    for (let i = 0; i < 3; i++) { release('ok'); await flushPromises() }
    await sequence

    const resolvers = {}
    const { state: s2, calls: c2, runner: r2 } = setup({ run_system_utility: ({ commandId }) => new Promise((resolve) => { resolvers[commandId] = resolve }) })
    const a = r2.runOne('powerplan')
    const b = r2.runOne('power-list')
    r2.runOne('powerplan') // the same one again is ignored while it runs
    await r2.runSequence('network-reset')
    expect(c2.map((c) => c.args.commandId)).toEqual(['powerplan', 'power-list'])
    resolvers['power-list']('list')
    await b
    resolvers.powerplan('plan')
    await a
    expect(s2.output).toBe('> powercfg /getactivescheme\n\nplan') // whichever ends last
    expect(state.running).toEqual({})
  })

  it('a report is generated, then opened at the path found in the answer', async () => {
    const { state, toast, logs, calls, runner } = setup({
      create_battery_report: () => 'Battery life report saved to file path C:\\Users\\maker\\Documents\\MyKestrix\\Diagnostics\\battery-report-20261226-101500.html.',
      open_path: () => null,
    })
    const generating = runner.generateReport('battery')
    expect(state.reports.battery).toBe('running')
    await generating
    const path = 'C:\\Users\\maker\\Documents\\MyKestrix\\Diagnostics\\battery-report-20261226-101500.html'
    expect(state.reports.battery).toBe('completed')
    expect(toast.last()).toMatchObject({ kind: 'success', title: 'Laporan telah disimpan di:', description: path, duration: 5000 })
    expect(logs.at(-1)).toMatchObject({ message: 'Battery Report completed', data: { path } })
    await runner.openReport('battery')
    expect(calls.at(-1)).toEqual({ cmd: 'open_path', args: { path } })
    expect(state.reports.sleepStudy).toBe('idle')
  })

  it('a failed report keeps its error, a failed diagnostic only its state, and neither raises a toast', async () => {
    const error = 'PRIVILEGED_HELPER_NOT_RUNNING: no helper'
    const { state, toast, runner } = setup({ create_sleep_study_report: fail(error), schedule_memory_diagnostic: fail(error), open_path: fail('Path cannot be empty') })
    await runner.generateReport('sleepStudy')
    await runner.scheduleMemoryDiagnostic()
    expect(state.reports).toEqual({ sleepStudy: 'error', battery: 'idle', memoryDiagnostic: 'error' })
    expect(state.errors.sleepStudy).toBe(error)
    expect(toast.shown).toEqual([])
    await runner.openReport('battery')
    expect(state.errors.battery).toBe('Failed to open file: Path cannot be empty')
  })

  it('a scheduled diagnostic says so in the toast', async () => {
    const { state, toast, runner } = setup({ schedule_memory_diagnostic: () => 'scheduled' })
    await runner.scheduleMemoryDiagnostic()
    expect(state.reports.memoryDiagnostic).toBe('completed')
    expect(toast.last()).toMatchObject({ title: 'Windows Memory Diagnostic', description: 'Diagnostik telah dijadwalkan untuk dijalankan pada restart berikutnya.', duration: 5000 })
  })
})

describe('Utilities page', () => {
  afterEach(() => { document.body.innerHTML = '' })

  it('shows each group\'s cards with badges, warnings and the system tab\'s shortened commands', async () => {
    const wrapper = mount(Utilities, { global: { stubs: { PageBreadcrumb: true } }, attachTo: document.body })
    await flushPromises()
    expect(wrapper.findAll('[role="tab"]').map((t) => t.text())).toEqual(['System Utilities', 'Network Utilities', 'Diagnostics'])
    expect(wrapper.text()).toContain('9 system utilities')
    const card = (id) => wrapper.find(`[data-utility="${id}"]`)
    expect(card('chkdsk').find('[data-warning]').text()).toBe('Requires reboot to complete scan')
    expect(card('chkdsk').text()).toContain('Admin')
    expect(card('chkdsk').text()).toContain('Reboot')
    expect(card('powerplan').find('[data-warning]').exists()).toBe(false)
    expect(card('temp-cleanup').find('[data-command]').text()).toBe('Remove-Item -Path "$env:TEMP\\*" -Recurse...')
    expect(card('dism').find('[data-command]').text()).toBe('DISM /Online /Cleanup-Image /RestoreHeal...')
    expect(card('sfc').find('[data-command]').text()).toBe('sfc /scannow')
    expect(wrapper.find('#command-output').exists()).toBe(false)
    wrapper.unmount()
  })
})
