// The warranty look-up started from the BIOS serial, and the registration prompt: opened at
// once when the window is shown and no tour runs, else kept until `reveal` (the window shown,
// the tour ended) finds both true.
import { reactive } from 'vue'
import { maskSerial } from '../stores/warranty.js'

const CATEGORY = 'Warranty'
export const biosSerial = (wmiInfo) => String(wmiInfo?.bios?.SerialNumber ?? '').replace(/\s+/g, ' ').trim()
const usable = (serial) => serial !== '' && serial.toUpperCase() !== 'N/A'

export function createWarrantyPrompt({ warranty, logger, isShown, isTourRunning = () => false, openRegistration }) {
  const state = reactive({ open: false })
  let previousSerial = ''
  let finishedSerial = null
  let lastKey = null
  let pending = false

  async function onSerial(serial) {
    const before = previousSerial
    previousSerial = serial
    if (!usable(serial) || finishedSerial === serial) return
    logger.info(CATEGORY, 'BIOS serial detected for warranty lookup', { previousSerial: maskSerial(before), serial: maskSerial(serial) })
    logger.info(CATEGORY, 'Auto-fetch triggered', { serial: maskSerial(serial) })
    try {
      await warranty.checkWarranty(serial)
      finishedSerial = serial
    } catch (error) {
      logger.error(CATEGORY, 'Auto-fetch failed', { message: error?.message ?? String(error), serial: maskSerial(serial) })
    }
  }

  // Called whenever the store's registration state changes; each new serial and check time
  // asks once.
  function onRegistrationState() {
    if (!warranty.requiresRegistration || !warranty.serial) return
    const key = `${warranty.serial}:${warranty.lastCheckedAt ?? 'pending'}`
    if (key === lastKey) return
    lastKey = key
    if (isShown() && !isTourRunning()) state.open = true
    else pending = true
  }

  function reveal() {
    if (!pending || !isShown() || isTourRunning()) return
    pending = false
    state.open = true
  }

  const dismiss = () => { state.open = false }
  async function activate() {
    state.open = false
    await openRegistration()
  }

  return { state, onSerial, onRegistrationState, reveal, dismiss, activate }
}
