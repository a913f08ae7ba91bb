import { defineStore } from 'pinia'
import { invoke } from '../shell/core.js'
import { getErrorMessage, getPrivilegedErrorCode } from '../services/privileged.js'

export const DENIED_MESSAGE = 'Administrator access was denied.'

export const usePrivilegedHelperStore = defineStore('privilegedHelper', {
  state: () => ({ status: 'stopped', error: null, errorCode: null }),

  actions: {
    copy(answer) {
      this.status = answer?.status ?? 'error'
      this.error = answer?.message ?? null
      this.errorCode = answer?.error_code ?? null
      return { status: this.status, message: this.error, error_code: this.errorCode }
    },

    failed(status, err) {
      this.status = status
      this.error = getErrorMessage(err)
      this.errorCode = getPrivilegedErrorCode(err)
      return { status: this.status, message: this.error, error_code: this.errorCode }
    },

    async refreshStatus() {
      try {
        return this.copy(await invoke('get_privileged_helper_status'))
      } catch (err) {
        return this.failed(getPrivilegedErrorCode(err) === 'PRIVILEGED_HELPER_UNAVAILABLE' ? 'unavailable' : 'error', err)
      }
    },

    requestStart(reason) {
      if (this._inFlight) return this._inFlight
      this.status = 'starting'
      this.error = null
      this.errorCode = null
      const request = (async () => {
        try {
          return this.copy(await invoke('start_privileged_helper', { reason }))
        } catch (err) {
          const code = getPrivilegedErrorCode(err)
          if (code === 'PRIVILEGED_HELPER_DENIED') return this.markDenied()
          return this.failed(code === 'PRIVILEGED_HELPER_UNAVAILABLE' ? 'unavailable' : 'error', err)
        } finally {
          this._inFlight = null
        }
      })()
      this._inFlight = request
      return request
    },

    async stop() {
      try {
        return this.copy(await invoke('stop_privileged_helper'))
      } catch (err) {
        return this.failed('error', err)
      }
    },

    markDenied() {
      this.status = 'denied'
      this.error = DENIED_MESSAGE
      this.errorCode = 'PRIVILEGED_HELPER_DENIED'
      return { status: this.status, message: this.error, error_code: this.errorCode }
    },
  },
})
