import { describe, expect, it, vi } from 'vitest'
import { createDnsChanger, initialDnsState } from '../src/pages/dns/dnsChanger.js'
import { parseCurrentDns } from '../src/pages/dns/presets.js'
import { createStorage, formatSize, initialStorageState, relativeWidth, usedPercent } from '../src/pages/storage/storage.js'
import { createToastDouble } from './toastDouble.js'

const BAD_PRIMARY = 'Invalid input for primary DNS address: Invalid primary DNS address'

// `answers` maps a command to a function of its arguments; a thrown value fails the call.
function doubles(answers) {
  const logs = []
  const logger = Object.fromEntries(['debug', 'info', 'warn', 'error'].map((level) => [level, (category, message, data) => logs.push({ level, category, message, data })]))
  const calls = []
  const errors = []
  const invoke = vi.fn(async (cmd, args) => {
    calls.push({ cmd, args })
    if (!answers[cmd]) throw `Command ${cmd} not found`
    return answers[cmd](args)
  })
  return { logs, logger, calls, invoke, console: { error: (...a) => errors.push(a) }, errors }
}
const fail = (text) => () => { throw text }

describe('current DNS lines', () => {
  it.each([
    ['two families of one adapter', 'Wi-Fi|1.1.1.1,1.0.0.1\r\nWi-Fi|fe80::1\r\n', [{ adapter: 'Wi-Fi', servers: '1.1.1.1,1.0.0.1' }, { adapter: 'Wi-Fi', servers: 'fe80::1' }]],
    ['a line without a bar is ignored', 'warning text\nEthernet | 10.0.0.1 ', [{ adapter: 'Ethernet', servers: '10.0.0.1' }]],
    ['an empty server part stays empty', 'Ethernet 2|', [{ adapter: 'Ethernet 2', servers: '' }]],
    ['split at the first bar only', 'odd|name|8.8.8.8', [{ adapter: 'odd', servers: 'name|8.8.8.8' }]],
    ['the empty answer', '', []],
  ])('%s', (_name, text, expected) => {
    expect(parseCurrentDns(text)).toEqual(expected)
  })
})

describe('DNS changer', () => {
  function setup(answers) {
    const d = doubles({ get_current_dns: () => 'Wi-Fi|8.8.8.8,8.8.4.4', ...answers })
    const state = initialDnsState()
    const toast = createToastDouble()
    return { ...d, state, toast, dns: createDnsChanger({ invoke: d.invoke, toast, logger: d.logger, state, console: d.console }) }
  }

  it('a preset fills the fields and is applied with its own addresses, then the list is read again', async () => {
    const { state, toast, calls, dns } = setup({ apply_dns: () => 'DNS applied successfully' })
    dns.select('google')
    expect([state.primary, state.secondary]).toEqual(['8.8.8.8', '8.8.4.4'])
    state.primary = 'typed over'
    await dns.applyPreset()
    expect(calls).toEqual([
      { cmd: 'apply_dns', args: { providerId: 'google', primary: '8.8.8.8', secondary: '8.8.4.4' } },
      { cmd: 'get_current_dns', args: undefined },
    ])
    expect(toast.shown.map((t) => [t.kind, t.title])).toEqual([['loading', 'Applying Google DNS...'], ['success', 'Google DNS applied successfully']])
    expect(toast.shown[1].id).toBe(toast.shown[0].id)
    expect(state.current).toEqual([{ adapter: 'Wi-Fi', servers: '8.8.8.8,8.8.4.4' }])
    dns.select('automatic')
    expect([state.primary, state.secondary]).toEqual(['', ''])
  })

  it.each([
    ['only a primary is sent as both', '9.9.9.9', '', null, { providerId: 'custom', primary: '9.9.9.9', secondary: '9.9.9.9' }, ['success', 'Custom DNS applied successfully']],
    ['the back end refuses a bad address', '1.1.1', '', BAD_PRIMARY, { providerId: 'custom', primary: '1.1.1', secondary: '1.1.1' }, ['error', `Failed to apply DNS: ${BAD_PRIMARY}`]],
  ])('custom DNS: %s', async (_name, primary, secondary, failure, args, toastShown) => {
    const { state, toast, calls, logs, dns } = setup({ apply_dns: failure ? fail(failure) : () => 'ok' })
    state.primary = primary
    state.secondary = secondary
    await dns.applyCustom()
    expect(calls[0]).toEqual({ cmd: 'apply_dns', args })
    expect(calls.length).toBe(failure ? 1 : 2)
    expect([toast.last().kind, toast.last().title]).toEqual(toastShown)
    expect(state.applying).toBe(false)
    if (failure) expect(logs.at(-1)).toEqual({ level: 'error', category: 'DNSChanger', message: 'Failed to apply custom DNS', data: { error: failure } })
  })

  it('an empty primary is refused without a call; reading and flushing failures are toasted', async () => {
    const { state, toast, calls, errors, dns } = setup({ get_current_dns: fail('boom'), flush_dns: fail('PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running') })
    await dns.applyCustom()
    expect(calls).toEqual([])
    expect(toast.last().title).toBe('Please enter at least a primary DNS address')
    state.current = [{ adapter: 'kept', servers: '' }]
    await dns.loadCurrent()
    expect(state.current).toEqual([{ adapter: 'kept', servers: '' }])
    expect(toast.last().title).toBe('Failed to get current DNS settings')
    expect(errors[0]).toEqual(['Failed to get current DNS:', 'boom'])
    await dns.flush()
    expect(toast.last().title).toBe('Failed to flush DNS cache: PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running')
  })
})

describe('storage size form', () => {
  it.each([
    ['zero', 0, '0 B'], ['missing', undefined, '--'], ['bytes', 1023, '1023 B'], ['one KB', 1024, '1 KB'],
    ['two decimals', 1536 * 1024 + 5000, '1.5 MB'], ['trailing zeros dropped', 1024 ** 3 * 2.25, '2.25 GB'], ['terabytes', 1024 ** 4 * 3, '3 TB'],
  ])('%s', (_name, bytes, text) => {
    expect(formatSize(bytes)).toBe(text)
  })

  it('used share, 0 for a drive of no size; bars at least 5 %', () => {
    expect(usedPercent({ total_space: 0, used_space: 0 })).toBe(0)
    expect(usedPercent({ total_space: 1000, used_space: 915 })).toBe(92)
    expect(relativeWidth(1, 1000)).toBe(5)
    expect(relativeWidth(500, 1000)).toBe(50)
  })
})

describe('storage page', () => {
  function setup(answers) {
    const d = doubles(answers)
    const state = initialStorageState()
    return { ...d, state, storage: createStorage({ invoke: d.invoke, logger: d.logger, state, console: d.console }) }
  }

  it('cleaning waits for a scan that found something; a failed scan leaves that size unknown', async () => {
    const sizes = { '%temp%': 2048, 'C:\\Windows\\Temp': 0 }
    const { state, storage, calls, logs } = setup({
      scan_directory: ({ path }) => { if (path === 'C:\\$Recycle.Bin') throw 'denied'; return sizes[path] },
      clean_directories: () => '\nCleaning x...\nRemoved 3 items\n',
    })
    expect(storage.canClean()).toBe(false)
    storage.toggle('recycle')
    await storage.scan()
    expect(calls.map((c) => c.args.path)).toEqual(['%temp%', 'C:\\Windows\\Temp', 'C:\\$Recycle.Bin'])
    expect(state.targets.map((t) => t.size)).toEqual([2048, 0, null, null])
    expect(logs.find((l) => l.level === 'error')).toMatchObject({ message: 'Failed to scan Recycle Bin', data: { error: 'denied' } })
    expect(storage.canClean()).toBe(true)
    await storage.clean()
    expect(calls.at(-1)).toEqual({ cmd: 'clean_directories', args: { paths: ['%temp%', 'C:\\Windows\\Temp', 'C:\\$Recycle.Bin'] } })
    expect(state.targets.map((t) => t.size)).toEqual([0, 0, 0, null])
    expect(storage.canClean()).toBe(false)
    expect(logs.at(-1)).toMatchObject({ message: 'Cleanup completed', data: { freedSpace: '2 KB' } })
  })

  it('Downloads, a subfolder, Back returns to Downloads with an empty history; Home clears all', async () => {
    const listing = { 'C:\\Users\\t\\Downloads': [{ name: 'sub', path: 'C:\\Users\\t\\Downloads\\sub', size: 20, file_count: 2, folder_count: 1 }], 'C:\\Users\\t\\Downloads\\sub': [] }
    const { state, storage, calls } = setup({ analyze_folder: ({ path }) => listing[path], analyze_drive: () => [] })
    await storage.openFolder('C:\\Users\\t\\Downloads')
    await storage.openItem(state.items[0])
    expect(state.history).toEqual(['C:\\Users\\t\\Downloads'])
    await storage.back()
    expect([state.currentPath, state.history, state.items.length]).toEqual(['C:\\Users\\t\\Downloads', [], 1])
    expect(storage.openItem({ path: 'x', folder_count: 0 })).toBeUndefined()
    await storage.openDrive({ mount_point: 'C:\\' })
    expect(calls.at(-1)).toEqual({ cmd: 'analyze_drive', args: { driveLetter: 'C' } })
    expect([state.currentPath, state.history]).toEqual(['C:\\', []])
    storage.home()
    expect([state.currentPath, state.history, state.items]).toEqual([null, [], []])
  })

  it('a failed analysis keeps the previous items and reports to the console', async () => {
    const { state, storage, errors } = setup({ analyze_folder: fail('Path not found: C:\\gone') })
    state.items = [{ name: 'kept' }]
    await storage.openFolder('C:\\gone')
    expect(state.items).toEqual([{ name: 'kept' }])
    expect(errors[0]).toEqual(['Failed to analyze folder:', 'Path not found: C:\\gone'])
  })
})
