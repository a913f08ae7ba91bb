// The main page's start-up against the real MyKestrix and its real helper, and the
// monitoring page drawing this machine's numbers, writing its CSV log and a PNG export
// through queued dialog answers. Screenshots go to test-artifacts/ at the top of the tree.
import { after, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync, statSync } from 'node:fs'
import { By } from 'selenium-webdriver'
import {
  USER, call, documents, makeProfile as baseProfile, queueDialogs, removeFolders, screenshot, sleep, start as startApp, startupEnd, text,
  until, windowVisible,
} from './app_session.mjs'

const program = process.env.MYKESTRIX_APP

// A profile with the given machine.json switches and the queued dialog answers.
function makeProfile(settings = {}, dialogs = []) {
  const profile = baseProfile(settings)
  if (dialogs.length) queueDialogs(profile, dialogs)
  return profile
}

const start = (profile) => startApp(program, profile)

describe('the main page against the real back end', { timeout: 240000 }, () => {
  after(removeFolders)

  it('starts the helper, shows the window, the dashboard at "/" and live numbers on the monitoring route', async () => {
    assert.ok(program && existsSync(program), `MyKestrix not found: ${program}`)
    const session = await start(makeProfile())
    const { driver } = session
    try {
      const state = await startupEnd(driver)
      assert.equal(state, 'ready', `start-up failed: ${await text(driver, '#startup-error')}`)
      await until('the shown main window', async () => windowVisible() || (await call(driver, 'plugin:window|is_visible')).value)
      // "/" is the dashboard: it names the model the WMI inventory reports, then the sidebar
      // leads on to the monitoring page.
      const wmi = (await call(driver, 'get_wmic_info')).value
      const model = await until('the dashboard', () => text(driver, '#dashboard-basic h1'))
        .catch(async (error) => { await screenshot(driver, 'dashboard-missing.png'); throw error })
      assert.equal(model, wmi?.system?.Model || 'Unknown Platform')
      await driver.findElement(By.css('#nav-monitoring')).click()
      await until('the monitoring page', () => text(driver, '#monitoring-page h1'))
      assert.equal(await text(driver, '#monitoring-page h1'), 'Hardware Monitoring')

      // The CPU view names the processor the helper reports, and the RAM view shows a total
      // above zero from the same statistics.
      const stats = (await call(driver, 'get_system_stats')).value
      assert.ok(stats && stats.cpu, 'the helper answers statistics')
      assert.ok(stats.cpu.name, 'the helper names the processor')
      await until('the CPU view', () => text(driver, '[data-view="cpu"] [data-view-subtitle]'), 20000)
        .catch(async (error) => { await screenshot(driver, 'monitoring-cpu-missing.png'); throw error })
      assert.equal(await text(driver, '[data-view="cpu"] [data-view-subtitle]'), stats.cpu.name)
      await driver.findElement(By.css('[data-tab="RAM"]')).click()
      const total = await until('the memory total', async () => {
        const t = await text(driver, '[data-ram="Total"]')
        return t && Number.parseFloat(t) > 0 ? t : null
      })
      assert.match(total, /^\d+\.\d GB$/)
      await screenshot(driver, 'monitoring-ram.png')
      if (stats.network_adapters?.length) {
        await driver.findElement(By.css('[data-tab="Network"]')).click()
        await until('the network view', () => text(driver, '[data-view="network"] [data-view-subtitle]'), 20000)
        assert.equal(await text(driver, '[data-view="network"] [data-view-subtitle]'), stats.network_adapters[0].name || 'Network 1')
        // Samples accumulate: an adapter always reports a speed (zero included), so the
        // download chart draws its series from the sampled history.
        await until('the network download series', () => driver.executeScript(
          "return document.querySelectorAll('#networkDownloadChartContainer .apexcharts-area-series path').length > 0"), 20000)
          .catch(async (error) => { await screenshot(driver, 'monitoring-network-series-missing.png'); throw error })
        await sleep(3000)
        await screenshot(driver, 'monitoring-network.png')
      }
      await driver.findElement(By.css('[data-tab="CPU"]')).click()
      // A machine without a CPU temperature sensor (as this one may be) samples nothing for
      // that chart; one with a reading draws it.
      const cpuTemperature = stats.cpu.core_tctl_tdie?.current ?? stats.cpu.package_temperature?.[0]?.cpu_package?.current
      if (typeof cpuTemperature === 'number' && cpuTemperature !== 0) {
        await until('the CPU temperature series', () => driver.executeScript(
          "return document.querySelectorAll('#cpuTempChartContainer .apexcharts-area-series path').length > 0"), 20000)
          .catch(async (error) => { await screenshot(driver, 'monitoring-chart-missing.png'); throw error })
      }
      await sleep(2500)
      await screenshot(driver, 'monitoring-cpu.png')
      assert.ok((await call(driver, 'get_privileged_helper_status')).value.status === 'ready')
    } finally {
      await session.close()
    }
  })

  it('ends on the failure screen with the denied text when elevation is refused', async () => {
    const session = await start(makeProfile({ elevation: 'denied' }))
    const { driver } = session
    try {
      const state = await startupEnd(driver)
      assert.equal(state, 'failed')
      assert.equal(await text(driver, '#startup-error'), 'Administrator access was denied.')
      assert.equal(await text(driver, '#startup-failure h1'), 'MyKestrix belum siap')
      await until('the shown main window', async () => windowVisible() || (await call(driver, 'plugin:window|is_visible')).value)
      await screenshot(driver, 'startup-denied.png')
    } finally {
      await session.close()
    }
  })

  it('writes the CSV log and a PNG chart export to the paths the save dialogs answer', async () => {
    const csvWin = `C:\\Users\\${USER}\\Documents\\monitoring.csv`
    const pngWin = `C:\\Users\\${USER}\\Documents\\cpu-temperature.png`
    const profile = makeProfile({}, [{ kind: 'save', answer: csvWin }, { kind: 'save', answer: pngWin }])
    const session = await start(profile)
    const { driver } = session
    try {
      assert.equal(await startupEnd(driver), 'ready')
      await until('the sidebar', async () => (await driver.findElements(By.css('#nav-monitoring'))).length > 0)
      await driver.findElement(By.css('#nav-monitoring')).click()
      const logging = await until('the logging button', async () => {
        const [button] = await driver.findElements(By.id('btn-logging'))
        return button && (await button.isEnabled()) ? button : null
      })
      await logging.click()
      const csv = documents(profile, 'monitoring.csv')
      const lines = await until('three log rows', () => {
        if (!existsSync(csv)) return null
        const l = readFileSync(csv, 'utf8').split('\n').filter(Boolean)
        return l.length >= 4 ? l : null
      }, 30000)
      assert.equal(await text(driver, '#btn-logging'), 'Stop Logging')
      await driver.findElement(By.id('btn-logging')).click()
      const header = lines[0].split(',')
      assert.equal(header.length, 37)
      assert.equal(header[0], 'Timestamp')
      assert.equal(header[36], 'Battery Discharge Rate (W)')
      for (const row of lines.slice(1)) {
        const cells = row.split(',')
        assert.equal(cells.length, 37, row)
        assert.match(cells[0], /^\d\d:\d\d:\d\d$/)
        assert.match(cells[20], /^\d+\.\d\d$/, 'RAM Used (GB) holds a live number')
      }
      // Logging has stopped: the file stays as it is.
      const size = statSync(csv).size
      await sleep(2500)
      assert.equal(statSync(csv).size, size)

      await driver.findElement(By.css('[data-export-menu="cpuTempChartContainer"]')).click()
      await driver.findElement(By.css('[data-export-png="cpuTempChartContainer"]')).click()
      const png = documents(profile, 'cpu-temperature.png')
      await until('the PNG file', () => existsSync(png) && statSync(png).size > 100, 30000)
      assert.deepEqual([...readFileSync(png).subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])
      await screenshot(driver, 'monitoring-logging.png')
    } finally {
      await session.close()
    }
  })
})
