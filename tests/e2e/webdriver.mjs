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
  const executor = new http.Executor(new http.HttpClient(url))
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
