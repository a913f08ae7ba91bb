import { getErrorMessage } from '../../services/privileged.js'
import { shownError } from '../../services/missingTool.js'
import { parseCurrentDns, presetById } from './presets.js'

const CATEGORY = 'DNSChanger'

export function initialDnsState() {
  return { current: [], selected: null, primary: '', secondary: '', loading: false, applying: false, flushing: false }
}

// What the DNS changer page does, over `state` (initialDnsState, reactive on the page), with
// `invoke`, `toast`, `logger` and `console` passed in.
export function createDnsChanger({ invoke, toast, logger, state, console: out = globalThis.console }) {
  async function loadCurrent() {
    state.loading = true
    try {
      state.current = parseCurrentDns(await invoke('get_current_dns'))
    } catch (error) {
      out.error('Failed to get current DNS:', error)
      toast.error('Failed to get current DNS settings')
    } finally {
      state.loading = false
    }
  }

  function select(id) {
    const preset = presetById(id)
    if (!preset) return
    state.selected = id
    state.primary = preset.primary
    state.secondary = preset.secondary
  }

  async function applyPreset() {
    const preset = presetById(state.selected)
    if (!preset || state.applying) return
    state.applying = true
    logger.info(CATEGORY, `Applying DNS: ${preset.name}`, { provider: preset.id, primary: preset.primary, secondary: preset.secondary })
    const toastId = toast.loading(`Applying ${preset.name} DNS...`)
    try {
      await invoke('apply_dns', { providerId: preset.id, primary: preset.primary, secondary: preset.secondary })
      logger.info(CATEGORY, `DNS applied successfully: ${preset.name}`)
      toast.success(`${preset.name} DNS applied successfully`, { id: toastId })
      await loadCurrent()
    } catch (error) {
      logger.error(CATEGORY, 'Failed to apply DNS', { error: getErrorMessage(error) })
      toast.error(`Failed to apply DNS: ${shownError(error)}`, { id: toastId })
    } finally {
      state.applying = false
    }
  }

  async function applyCustom() {
    if (state.applying) return
    if (!state.primary) {
      toast.error('Please enter at least a primary DNS address')
      return
    }
    const primary = state.primary
    const secondary = state.secondary || state.primary
    state.applying = true
    logger.info(CATEGORY, 'Applying custom DNS', { primary, secondary })
    const toastId = toast.loading('Applying custom DNS...')
    try {
      await invoke('apply_dns', { providerId: 'custom', primary, secondary })
      logger.info(CATEGORY, 'Custom DNS applied successfully')
      toast.success('Custom DNS applied successfully', { id: toastId })
      await loadCurrent()
    } catch (error) {
      logger.error(CATEGORY, 'Failed to apply custom DNS', { error: getErrorMessage(error) })
      toast.error(`Failed to apply DNS: ${shownError(error)}`, { id: toastId })
    } finally {
      state.applying = false
    }
  }

  async function flush() {
    if (state.flushing) return
    state.flushing = true
    logger.info(CATEGORY, 'Flushing DNS cache')
    const toastId = toast.loading('Flushing DNS cache...')
    try {
      await invoke('flush_dns')
      logger.info(CATEGORY, 'DNS cache flushed successfully')
      toast.success('DNS cache flushed successfully', { id: toastId })
    } catch (error) {
      logger.error(CATEGORY, 'Failed to flush DNS cache', { error: getErrorMessage(error) })
      toast.error(`Failed to flush DNS cache: ${shownError(error)}`, { id: toastId })
    } finally {
      state.flushing = false
    }
  }

  return { loadCurrent, select, applyPreset, applyCustom, flush }
}
