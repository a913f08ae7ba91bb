import { defineStore } from 'pinia'
import { invoke } from '../shell/core.js'
import { logger } from '../services/logger.js'
import { getErrorMessage } from '../services/privileged.js'

const CATEGORY = 'Warranty'
export const WARRANTY_TIMEOUT_MS = 30000
const PREVIEW_LIMIT = 240
const TIMEOUT_TEXT = 'Warranty request timed out after 30 seconds'
const UNAVAILABLE_TEXT = 'BIOS serial number is unavailable'
const REGISTRATION_TEXT = 'Serial number is not registered yet. Please register your e-warranty first.'

export function maskSerial(serial) {
  const s = String(serial ?? '')
  return s.length <= 8 ? s : `${s.slice(0, 4)}...${s.slice(-4)}`
}

const preview = (text) => (text.length > PREVIEW_LIMIT ? `${text.slice(0, PREVIEW_LIMIT)}...` : text)
const normaliseSerial = (serial) => String(serial ?? '').replace(/\s+/g, ' ').trim()
const isUnavailable = (serial) => !serial || serial.toUpperCase() === 'N/A'
const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v)

// A byte-order mark and NULs dropped, trimmed, and only the part from the first "{" to the
// last "}" kept, so noise around the JSON does not matter.
export function cleanWarrantyText(text) {
  let t = String(text ?? '').replace(/^\uFEFF/, '').replace(/\u0000/g, '').trim()
  const first = t.indexOf('{')
  const last = t.lastIndexOf('}')
  if (first !== -1 && last > first) t = t.slice(first, last + 1)
  return t
}

const isWarrantyResponse = (v) => isRecord(v) && 'result' in v && typeof v.message === 'string' && Array.isArray(v.data)

// The reply in one of its shapes, as {response, envelope}; a reply that is not a record throws.
export function parseWarrantyText(text) {
  const value = JSON.parse(text)
  if (!isRecord(value)) throw new Error('Warranty response format is invalid')
  if (isWarrantyResponse(value)) return { response: value, envelope: null }
  let data = value.data
  if (typeof data === 'string') {
    try {
      data = JSON.parse(cleanWarrantyText(data))
    } catch (error) {
      logger.warn(CATEGORY, 'Failed to parse nested warranty response payload', {
        message: getErrorMessage(error), payloadPreview: preview(value.data),
      })
    }
  }
  if (isWarrantyResponse(data)) return { response: data, envelope: value }
  const texts = [isRecord(data) ? data.message : undefined, value.message, data]
  const message = texts.find((t) => typeof t === 'string' && t !== '') ?? 'No warranty information found'
  const result = value.status !== undefined && value.status !== null ? String(value.status) : '-1'
  return { response: { result, message, data: [] }, envelope: value }
}

export const useWarrantyStore = defineStore('warranty', {
  state: () => ({
    data: null, error: null, loading: false, serial: '', requiresRegistration: false,
    lastCheckedAt: null, lastSuccessAt: null, statusMessage: null, requestId: 0,
  }),

  actions: {
    markUnavailable() {
      this.serial = ''
      this.data = null
      this.requiresRegistration = false
      this.error = UNAVAILABLE_TEXT
    },

    async checkWarranty(rawSerial, options = {}) {
      const force = Boolean(options.force)
      const serial = normaliseSerial(rawSerial)
      if (isUnavailable(serial)) {
        this.markUnavailable()
        this.statusMessage = 'Warranty lookup is waiting for a valid BIOS serial number.'
        logger.warn(CATEGORY, 'Lookup skipped because BIOS serial is unavailable')
        return
      }
      if (serial === this.serial && this.loading) {
        logger.debug(CATEGORY, 'Lookup skipped because a request is already running')
        return
      }
      if (serial === this.serial && !force && (this.data || this.error)) {
        logger.debug(CATEGORY, 'Lookup skipped because serial already has cached result', {
          hasData: Boolean(this.data), hasError: Boolean(this.error), serial: maskSerial(serial),
        })
        return
      }
      this.loading = true
      this.error = null
      this.requiresRegistration = false
      if (serial !== this.serial) this.data = null
      this.serial = serial
      this.statusMessage = 'Checking warranty coverage...'
      const requestId = ++this.requestId
      const masked = maskSerial(serial)
      logger.info(CATEGORY, 'Starting warranty lookup', { force, requestId, serial: masked, timeoutMs: WARRANTY_TIMEOUT_MS })
      let timer
      let didTimeout = false
      const timeout = new Promise((_, reject) => {
        timer = setTimeout(() => {
          didTimeout = true
          reject(new Error(TIMEOUT_TEXT))
        }, WARRANTY_TIMEOUT_MS)
      })
      try {
        const text = await Promise.race([invoke('lookup_warranty', { serial }), timeout])
        if (requestId !== this.requestId) return
        this.lastCheckedAt = new Date().toISOString()
        const cleaned = cleanWarrantyText(text)
        logger.info(CATEGORY, 'Warranty response received from PowerShell', {
          payloadPreview: preview(cleaned), payloadLength: cleaned.length, requestId, serial: masked,
        })
        if (!cleaned) throw new Error('Warranty response body was empty')
        const { response, envelope } = parseWarrantyText(cleaned)
        logger.info(CATEGORY, 'Warranty response body parsed', {
          dataCount: response.data.length, envelopeMessage: envelope?.message, envelopeStatus: envelope?.status,
          hasData: response.data.length > 0, message: response.message, requestId, result: response.result, serial: masked,
        })
        if (response.message === 'Success' && response.data.length > 0) {
          const [first] = response.data
          this.data = first
          this.requiresRegistration = false
          this.lastSuccessAt = this.lastCheckedAt
          this.statusMessage = 'Warranty synced successfully.'
          logger.info(CATEGORY, 'Warranty lookup succeeded', {
            coverageEnds: first?.warrantyExpired, requestId, serial: masked, status: first?.warrantyStatus ?? first?.status,
          })
        } else {
          this.data = null
          this.requiresRegistration = String(response.message ?? '').trim().toLowerCase() === 'serial number not found'
          this.error = this.requiresRegistration ? REGISTRATION_TEXT : response.message || 'No warranty information found'
          this.statusMessage = this.error
          logger.warn(CATEGORY, 'Warranty lookup completed without coverage data', {
            envelopeMessage: envelope?.message, envelopeStatus: envelope?.status, message: response.message,
            requiresRegistration: this.requiresRegistration, requestId, serial: masked,
          })
        }
      } catch (error) {
        if (requestId !== this.requestId) return
        this.data = null
        this.requiresRegistration = false
        this.lastCheckedAt = new Date().toISOString()
        let text = didTimeout ? TIMEOUT_TEXT : getErrorMessage(error) || 'Error checking warranty status'
        if (force) text = `Manual lookup failed: ${text}. Please check your internet connection and try again.`
        this.error = text
        this.statusMessage = text
        logger.error(CATEGORY, 'Warranty lookup failed', { didTimeout, isManual: force, message: text, requestId, serial: masked })
      } finally {
        clearTimeout(timer)
        if (requestId === this.requestId) {
          this.loading = false
          logger.debug(CATEGORY, 'Warranty lookup finished', {
            hasData: Boolean(this.data), hasError: Boolean(this.error), requestId, serial: masked,
          })
        }
      }
    },

    async refreshWarranty(rawSerial) {
      const serial = normaliseSerial(rawSerial ?? this.serial)
      if (isUnavailable(serial)) {
        this.markUnavailable()
        logger.warn(CATEGORY, 'Manual refresh skipped because BIOS serial is unavailable')
        return
      }
      logger.info(CATEGORY, 'Manual warranty refresh requested', { serial: maskSerial(serial) })
      await this.checkWarranty(serial, { force: true })
    },

    cancelPendingLookup(reason = 'Warranty lookup canceled') {
      if (!this.loading) return
      this.requestId += 1
      this.loading = false
      this.error = null
      this.statusMessage = reason
      logger.warn(CATEGORY, reason, { serial: maskSerial(this.serial) })
    },
  },
})
