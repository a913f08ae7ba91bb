import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createLogger, formatLogLine, logFileName } from '../src/services/logger.js'

// Files in memory with writes that can be held open, to make flushes overlap.
function memoryFs() {
  const files = new Map()
  const folders = new Set()
  let gate = null
  return {
    files,
    folders,
    hold() { let release; gate = new Promise((r) => { release = r }); return () => { gate = null; release() } },
    failWrites: false,
    async exists(p) { return files.has(p) || folders.has(p) },
    async mkdir(p) { folders.add(p) },
    async readTextFile(p) { if (!files.has(p)) throw new Error('missing'); return files.get(p) },
    async writeTextFile(p, text) {
      if (gate) await gate
      if (this.failWrites) throw new Error('disk full')
      files.set(p, text)
    },
    async truncate(p) { files.set(p, '') },
  }
}

const path = { documentDir: async () => 'C:\\Users\\t\\Documents', join: async (...parts) => parts.join('\\') }
const quiet = { log() {}, warn() {}, error() {}, debug() {} }
const FOLDER = 'C:\\Users\\t\\Documents\\MyKestrix\\Logs'

describe('page logger', () => {
  let fs
  let clock
  let logger
  beforeEach(() => {
    vi.useFakeTimers()
    fs = memoryFs()
    clock = new Date(2026, 11, 21, 10, 0, 0)
    logger = createLogger({ fs, path, now: () => clock, out: quiet })
  })
  afterEach(() => vi.useRealTimers())

  const lines = (file) => (fs.files.get(`${FOLDER}\\${file}`) ?? '').split('\n').filter(Boolean)

  it('writes nothing while disabled', async () => {
    logger.info('X', 'dropped')
    await logger.flushLogs()
    expect(fs.files.size).toBe(0)
  })

  it('formats lines with padded level and category and JSON data', () => {
    const circular = {}
    circular.self = circular
    expect(formatLogLine({ timestamp: 'T', level: 'info', category: 'App', message: 'm' })).toBe('T [INFO]  [App]                m')
    expect(formatLogLine({ timestamp: 'T', level: 'warn', category: 'App', message: 'm', data: { a: 1 } })).toBe('T [WARN]  [App]                m | {"a":1}')
    expect(formatLogLine({ timestamp: 'T', level: 'error', category: 'C', message: 'm', data: circular })).toBe('T [ERROR] [C]                  m | [Unable to serialize data]')
    expect(logFileName(new Date(2026, 0, 2))).toBe('mykestrix-2026-01-02.log')
  })

  it('flushes every 5 s and at the 100th record before the timer fires', async () => {
    logger.enable()
    await vi.advanceTimersByTimeAsync(5000)
    expect(lines('mykestrix-2026-12-21.log')).toHaveLength(1) // "Logging enabled"
    for (let i = 0; i < 99; i++) logger.debug('Test', `record ${i}`)
    await vi.advanceTimersByTimeAsync(0)
    expect(lines('mykestrix-2026-12-21.log')).toHaveLength(1)
    logger.debug('Test', 'record 99')
    await vi.advanceTimersByTimeAsync(0)
    expect(lines('mykestrix-2026-12-21.log')).toHaveLength(101)
    expect(lines('mykestrix-2026-12-21.log')[100]).toMatch(/\[DEBUG\] \[Test\] {15}record 99$/)
    expect(fs.folders.has(FOLDER)).toBe(true)
  })

  it('appends to the same day file and starts the next day after midnight', async () => {
    logger.enable()
    await logger.flushLogs()
    logger.info('A', 'second')
    await logger.flushLogs()
    expect(lines('mykestrix-2026-12-21.log')).toHaveLength(2)
    clock = new Date(2026, 11, 22, 0, 0, 1)
    logger.info('A', 'tomorrow')
    await logger.flushLogs()
    expect(lines('mykestrix-2026-12-22.log')).toEqual([expect.stringMatching(/tomorrow$/)])
    expect(lines('mykestrix-2026-12-21.log')).toHaveLength(2)
  })

  it('loses and repeats nothing when flushes overlap', async () => {
    logger.enable()
    for (let i = 0; i < 5; i++) logger.info('T', `a${i}`)
    const release = fs.hold()
    const first = logger.flushLogs()
    await vi.advanceTimersByTimeAsync(0)
    for (let i = 0; i < 3; i++) logger.info('T', `b${i}`)
    const second = logger.flushLogs()
    release()
    await Promise.all([first, second])
    const messages = lines('mykestrix-2026-12-21.log').map((l) => l.split(' ').pop())
    expect(messages).toEqual(['enabled', 'a0', 'a1', 'a2', 'a3', 'a4', 'b0', 'b1', 'b2'])
  })

  it('keeps the records of a failed flush for the next one', async () => {
    logger.enable()
    fs.failWrites = true
    logger.info('T', 'kept')
    await logger.flushLogs()
    expect(logger.pending).toBe(2)
    fs.failWrites = false
    logger.info('T', 'later')
    await logger.flushLogs()
    expect(lines('mykestrix-2026-12-21.log').map((l) => l.split(' ').pop())).toEqual(['enabled', 'kept', 'later'])
  })

  it('clears today\'s file and the buffer, then records that it did', async () => {
    logger.enable()
    await logger.flushLogs()
    logger.info('T', 'unflushed')
    await logger.clearLogs()
    await logger.flushLogs()
    expect(lines('mykestrix-2026-12-21.log')).toEqual([expect.stringMatching(/\[Logger\] +Logs cleared$/)])
  })

  it('records "Logging disabled" and flushes before going quiet', async () => {
    logger.enable()
    await logger.disable()
    logger.info('T', 'after')
    await vi.advanceTimersByTimeAsync(10000)
    expect(lines('mykestrix-2026-12-21.log').map((l) => l.split(' ').pop())).toEqual(['enabled', 'disabled'])
  })
})
