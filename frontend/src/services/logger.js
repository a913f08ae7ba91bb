import * as shellFs from '../shell/fs.js'
import * as shellPath from '../shell/path.js'
import { invoke } from '../shell/core.js'

const FLUSH_EVERY_MS = 5000
const FLUSH_AT_RECORDS = 100
const pad2 = (n) => String(n).padStart(2, '0')

export function logFileName(date) {
  return `mykestrix-${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}.log`
}

export function formatLogLine(record) {
  let line = `${record.timestamp} ${`[${record.level.toUpperCase()}]`.padEnd(7)} ${`[${record.category}]`.padEnd(20)} ${record.message}`
  if (record.data !== undefined) {
    let text
    try {
      text = JSON.stringify(record.data)
    } catch {
      text = undefined
    }
    line += text === undefined ? ' | [Unable to serialize data]' : ` | ${text}`
  }
  return line
}

// The page logger: records go to an in-memory buffer and from there, every 5 s or at 100
// records, to the day's file under Documents\MyKestrix\Logs.
//
// A flush takes the buffer's records away before it starts writing, and flushes run one
// after another: records logged while a write runs wait for the next flush instead of being
// written twice or dropped when the first flush empties the buffer.
export function createLogger({ fs = shellFs, path = shellPath, open = (p) => invoke('open_path', { path: p }), now = () => new Date(), out = console } = {}) {
  let buffer = []
  let timer = null
  let chain = Promise.resolve()

  const logger = {
    isEnabled: false,

    async getLogFolder() {
      const documents = await path.documentDir()
      return path.join(documents, 'MyKestrix', 'Logs')
    },

    async getLogFilePath() {
      return path.join(await logger.getLogFolder(), logFileName(now()))
    },

    flushLogs() {
      const run = chain.then(() => flushOnce())
      chain = run.catch(() => {})
      return run
    },

    enable() {
      logger.isEnabled = true
      if (!timer) timer = setInterval(() => { logger.flushLogs() }, FLUSH_EVERY_MS)
      logger.info('Logger', 'Logging enabled')
    },

    async disable() {
      logger.info('Logger', 'Logging disabled')
      await logger.flushLogs()
      logger.isEnabled = false
      if (timer) clearInterval(timer)
      timer = null
    },

    setEnabled(on) {
      if (on) logger.enable()
      else return logger.disable()
    },

    async openLogFolder() {
      try {
        await open(await logger.getLogFolder())
      } catch (error) {
        out.error('Failed to open log folder:', error)
      }
    },

    async clearLogs() {
      await chain
      const file = await logger.getLogFilePath()
      if (await fs.exists(file)) await fs.truncate(file, 0)
      buffer = []
      logger.info('Logger', 'Logs cleared')
    },

    // Exposed for tests and the settings page.
    get pending() { return buffer.length },
  }

  async function flushOnce() {
    if (!logger.isEnabled || buffer.length === 0) return
    const taken = buffer
    buffer = []
    try {
      const folder = await logger.getLogFolder()
      if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true })
      const file = await path.join(folder, logFileName(now()))
      let existing = ''
      try {
        if (await fs.exists(file)) existing = await fs.readTextFile(file)
      } catch {
        existing = ''
      }
      const text = existing + taken.map((r) => formatLogLine(r) + '\n').join('')
      await fs.writeTextFile(file, text)
    } catch (error) {
      out.error('Failed to flush logs:', error)
      buffer = taken.concat(buffer)
    }
  }

  function record(level, category, message, data) {
    if (!logger.isEnabled) return
    const entry = { timestamp: now().toISOString(), level, category, message }
    if (data !== undefined) entry.data = data
    buffer.push(entry)
    const echo = level === 'error' ? out.error : level === 'warn' ? out.warn : out.log
    if (data !== undefined) echo.call(out, `[${category}] ${message}`, data)
    else echo.call(out, `[${category}] ${message}`)
    if (buffer.length >= FLUSH_AT_RECORDS) logger.flushLogs()
  }

  for (const level of ['debug', 'info', 'warn', 'error']) {
    logger[level] = (category, message, data) => record(level, category, message, data)
  }
  return logger
}

export const logger = createLogger()
