import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { invoke, listen, once, emit, getCurrentWindow, getWindow, CLOSE_REQUESTED } from '../src/shell/index.js'

// A stand-in for the bridge the desktop program injects: it records every call and lets
// the test answer it and deliver events, as the back end would.
function installBridge() {
  const calls = []
  const listeners = new Map()
  const bridge = {
    calls,
    invoke(cmd, args) {
      return new Promise((resolve, reject) => calls.push({ cmd, args, resolve, reject }))
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set())
      listeners.get(event).add(handler)
      return () => listeners.get(event).delete(handler)
    },
    deliver(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, id: 1, payload })
    },
  }
  window.__MK_IPC__ = bridge
  return bridge
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('invoke', () => {
  let bridge
  beforeEach(() => { bridge = installBridge() })
  afterEach(() => { delete window.__MK_IPC__ })

  it('sends the command with its arguments and settles with the answer', async () => {
    const answered = invoke('get_system_stats', { detailed: true })
    const rejected = invoke('kill_process', { pid: 4 })
    expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['get_system_stats', { detailed: true }],
      ['kill_process', { pid: 4 }],
    ])
    bridge.calls[0].resolve({ cpu: 3 })
    bridge.calls[1].reject('PRIVILEGED_HELPER_DENIED: no')
    await expect(answered).resolves.toEqual({ cpu: 3 })
    await expect(rejected).rejects.toBe('PRIVILEGED_HELPER_DENIED: no')
  })

  it('sends an empty argument object when none is given', () => {
    invoke('test_shell')
    expect(bridge.calls[0].args).toEqual({})
  })

  it('emits through the event plugin', () => {
    emit('osd-data', { kind: 'caps' })
    expect(bridge.calls[0]).toMatchObject({ cmd: 'plugin:event|emit', args: { event: 'osd-data', payload: { kind: 'caps' } } })
  })
})

describe('without the bridge', () => {
  it('rejects instead of throwing, naming the cause', async () => {
    delete window.__MK_IPC__
    const call = invoke('get_system_stats')
    await expect(call).rejects.toThrow(/bridge is not available/)
  })
})

describe('events', () => {
  let bridge
  beforeEach(() => { bridge = installBridge() })
  afterEach(() => { delete window.__MK_IPC__ })

  it('delivers the whole message until unlistened', async () => {
    const seen = []
    const unlisten = await listen('wmi-event', (message) => seen.push(message.payload))
    bridge.deliver('wmi-event', 1)
    unlisten()
    bridge.deliver('wmi-event', 2)
    expect(seen).toEqual([1])
  })

  it('once ends after the first message', () => {
    const seen = []
    once('osd-data', (message) => seen.push(message.payload))
    bridge.deliver('osd-data', 'a')
    bridge.deliver('osd-data', 'b')
    expect(seen).toEqual(['a'])
  })
})

describe('windows', () => {
  let bridge
  beforeEach(() => { bridge = installBridge() })
  afterEach(() => { delete window.__MK_IPC__ })

  it('names the window only for another window than the caller', () => {
    getCurrentWindow().minimize()
    getWindow('osd').hide()
    getWindow('main').setSize(1000, 800)
    expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:window|minimize', {}],
      ['plugin:window|hide', { label: 'osd' }],
      ['plugin:window|set_size', { label: 'main', value: { width: 1000, height: 800 } }],
    ])
  })

  it.each([
    ['a handler that finishes', async () => {}, ['plugin:window|destroy']],
    ['a handler that fails', async () => { throw new Error('chat still open') }, ['plugin:window|destroy']],
    ['a handler that prevents the close', async (event) => event.preventDefault(), []],
  ])('close request with %s', async (_name, handler, expected) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    getCurrentWindow().onCloseRequested(handler)
    bridge.deliver(CLOSE_REQUESTED, null)
    await settle()
    expect(bridge.calls.map(({ cmd }) => cmd)).toEqual(expected)
    error.mockRestore()
  })

  it('destroys only after an asynchronous handler has finished', async () => {
    let finish
    getCurrentWindow().onCloseRequested(() => new Promise((resolve) => { finish = resolve }))
    bridge.deliver(CLOSE_REQUESTED, null)
    await settle()
    expect(bridge.calls).toHaveLength(0)
    finish()
    await settle()
    expect(bridge.calls.map(({ cmd }) => cmd)).toEqual(['plugin:window|destroy'])
  })
})
