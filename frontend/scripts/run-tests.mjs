// Runs the front end's unit tests once and ends with a plain "N passed, N failed" line,
// which CI reads (vitest's own summary is not a format it knows).
import { spawnSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'

const root = join(dirname(fileURLToPath(import.meta.url)), '..')
const vitest = join(root, 'node_modules', 'vitest', 'vitest.mjs')
if (!existsSync(vitest)) {
  console.error('run-tests: vitest is not installed; run `npm ci` in frontend/ (scripts/setup does)')
  console.log('0 passed, 1 failed')
  process.exit(1)
}

const work = mkdtempSync(join(tmpdir(), 'mykestrix-vitest-'))
const report = join(work, 'report.json')
const run = spawnSync(
  process.execPath,
  [vitest, 'run', '--reporter=default', '--reporter=json', `--outputFile.json=${report}`],
  { cwd: root, stdio: 'inherit' },
)

let passed = 0
let failed = 0
if (existsSync(report)) {
  const summary = JSON.parse(readFileSync(report, 'utf8'))
  passed = summary.numPassedTests
  failed = summary.numFailedTests
  // A suite that fails to load has no tests of its own but must still fail the run.
  failed += summary.testResults.filter((r) => r.status === 'failed' && r.assertionResults.length === 0).length
} else {
  failed = 1
}
rmSync(work, { recursive: true, force: true })

if (run.status !== 0 && failed === 0) failed = 1
console.log(`${passed} passed, ${failed} failed`)
process.exit(failed === 0 && run.status === 0 ? 0 : 1)
