import { getErrorMessage } from '../../services/privileged.js'
import { shownError } from '../../services/missingTool.js'
import { REPORTS, SEQUENCES, utilityById } from './catalogue.js'

const CATEGORY = 'Utilities'

// The report's path in a report command's answer: from the first "C:\" to the last ".html"
// on that line; an answer without one is taken whole, trimmed.
export function reportPath(answer) {
  const text = String(answer ?? '')
  const match = text.match(/C:\\.*\.html/)
  return match ? match[0] : text.trim()
}

export function initialUtilitiesState() {
  return {
    running: {}, // ids of the utilities and the sequence that run now
    output: '',
    reports: { sleepStudy: 'idle', battery: 'idle', memoryDiagnostic: 'idle' },
    paths: { sleepStudy: '', battery: '' },
    errors: { sleepStudy: '', battery: '' }, // shown under the report cards
  }
}

// What the Utilities page does, over `state` (initialUtilitiesState, reactive on the page),
// with `invoke`, `toast` and `logger` passed in.
export function createUtilitiesRunner({ invoke, toast, logger, state }) {
  const sequenceRunning = () => Object.keys(state.running).some((id) => id in SEQUENCES)
  const anyRunning = () => Object.keys(state.running).length > 0

  async function runOne(id) {
    const utility = utilityById(id)
    if (!utility || state.running[id] || sequenceRunning()) return
    state.running[id] = true
    logger.info(CATEGORY, `Running utility: ${utility.name}`, { command: utility.command })
    const toastId = toast.loading(`Running ${utility.name}...`)
    try {
      const result = await invoke('run_system_utility', { commandId: id })
      state.output = `> ${utility.command}\n\n${result}`
      logger.info(CATEGORY, `Utility completed: ${utility.name}`)
      toast.success(`${utility.name} completed`, { id: toastId })
    } catch (error) {
      const text = shownError(error)
      state.output = `> ${utility.command}\n\nError: ${text}`
      logger.error(CATEGORY, `Utility failed: ${utility.name}`, { error: getErrorMessage(error) })
      toast.error(`${utility.name} failed: ${text}`, { id: toastId })
    } finally {
      delete state.running[id]
    }
  }

  // Runs every step whatever the ones before gave; the closing toast is a warning naming how
  // many failed, so a failed reset is never reported as done.
  async function runSequence(sequenceId) {
    const sequence = SEQUENCES[sequenceId]
    if (!sequence || anyRunning()) return
    state.running[sequenceId] = true
    logger.info(CATEGORY, sequence.startLog)
    const toastId = toast.loading(sequence.loading)
    let text = ''
    let failed = 0
    try {
      for (const step of sequence.steps) {
        const utility = utilityById(step.id)
        text += `> ${utility.command}\n`
        try {
          const result = await invoke('run_system_utility', { commandId: step.id })
          text += `${result}\n\n`
          if (step.okLog) logger.info(CATEGORY, step.okLog)
        } catch (error) {
          failed += 1
          text += `Error: ${shownError(error)}\n\n`
          if (step.failLog) logger.error(CATEGORY, step.failLog, { error: getErrorMessage(error) })
        }
        state.output = text
      }
    } finally {
      delete state.running[sequenceId]
    }
    if (failed === 0) {
      logger.info(CATEGORY, sequence.doneLog)
      toast.success(sequence.doneToast, { id: toastId })
    } else {
      logger.warn(CATEGORY, `${sequence.name} finished with ${failed} failed step(s)`)
      toast.warning(`${sequence.name} finished with ${failed} failed step(s)`, { id: toastId })
    }
  }

  async function generateReport(kind) {
    const report = REPORTS[kind]
    if (!report || state.reports[kind] === 'running') return
    state.reports[kind] = 'running'
    state.errors[kind] = ''
    logger.info(CATEGORY, report.startLog)
    try {
      const path = reportPath(await invoke(report.command))
      state.paths[kind] = path
      state.reports[kind] = 'completed'
      logger.info(CATEGORY, report.doneLog, { path })
      toast.success('Laporan telah disimpan di:', { description: path, duration: 5000 })
    } catch (error) {
      state.reports[kind] = 'error'
      state.errors[kind] = shownError(error)
      logger.error(CATEGORY, report.failLog, { error: getErrorMessage(error) })
    }
  }

  async function openReport(kind) {
    state.errors[kind] = ''
    try {
      await invoke('open_path', { path: state.paths[kind] })
    } catch (error) {
      state.errors[kind] = `Failed to open file: ${shownError(error)}`
    }
  }

  async function scheduleMemoryDiagnostic() {
    if (state.reports.memoryDiagnostic === 'running') return
    state.reports.memoryDiagnostic = 'running'
    try {
      await invoke('schedule_memory_diagnostic')
      state.reports.memoryDiagnostic = 'completed'
      toast.success('Windows Memory Diagnostic', { description: 'Diagnostik telah dijadwalkan untuk dijalankan pada restart berikutnya.', duration: 5000 })
    } catch {
      // The button returns to its idle label; the diagnostic shows no message.
      state.reports.memoryDiagnostic = 'error'
    }
  }

  return { runOne, runSequence, generateReport, openReport, scheduleMemoryDiagnostic, sequenceRunning, anyRunning }
}
