// Starts WebKitWebDriver and a WebDriver session on one of our programs. WebKitWebDriver
// starts the program itself, with `--automation`, and talks to its web view.
import { spawn } from 'node:child_process'
import { createServer } from 'node:net'
import { existsSync } from 'node:fs'
import { WebDriver } from 'selenium-webdriver'
import * as http from 'selenium-webdriver/http/index.js'

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

// Settles as `promise` does, or fails naming `what` once `ms` have passed: a WebDriver
// request has no time limit of its own, so a program that never answers would otherwise
// hold the test until ctest ends it without a word.
export function bounded(what, promise, ms) {
  let timer
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${Math.round(ms / 1000)} s waiting for ${what}`)), ms)
  })
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer))
}

// Every WebDriver command answered within a limit, or failed naming the command: a command
// the program never answers (a window switch, a script in a page that hangs) would
// otherwise wait for ever. The limits are far above what a command takes on a busy machine.
const SLOW_COMMANDS = { newSession: 120000, get: 120000 }
class BoundedExecutor extends http.Executor {
  execute(command) {
    const name = command.getName()
    return bounded(`WebDriver's answer to "${name}"`, super.execute(command), SLOW_COMMANDS[name] ?? 90000)
  }
}

async function waitForDriver(url, child, deadline) {
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`)
    try {
      const answer = await fetch(`${url}/status`)
      if (answer.ok) return
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
  throw new Error('WebKitWebDriver did not start listening')
}

// Opens a session on `binary`, run with `env` added to this process's environment.
// Answers {driver, close}; close() ends the session and the driver.
export async function openSession(binary, env = {}) {
  if (!binary || !existsSync(binary)) throw new Error(`program to drive not found: ${binary}`)
  const port = await freePort()
  const url = `http://127.0.0.1:${port}`
  const child = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, NO_AT_BRIDGE: '1', ...env },
    stdio: ['ignore', 'inherit', 'inherit'],
  })
  const failed = new Promise((_, reject) => child.once('error', (e) => reject(new Error(`WebKitWebDriver: ${e.message}`))))
  await Promise.race([waitForDriver(url, child, Date.now() + 15000), failed])

  // selenium's Builder insists on a known browser; a plain session needs none. Without
  // `--automation` among the arguments the program never offers a session and creation
  // hangs, so it is always given.
  const executor = new BoundedExecutor(new http.HttpClient(url))
  const capabilities = { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } }
  let driver
  try {
    driver = await WebDriver.createSession(executor, capabilities)
  } catch (error) {
    child.kill()
    throw error
  }
  return {
    driver,
    async close() {
      try {
        await driver.quit()
      } finally {
        child.kill()
      }
    },
  }
}
