// How command failures that come from the privileged helper are recognised. Helper-backed
// commands fail with "CODE: message"; start_privileged_helper fails with {code, message};
// the status commands answer {status, error_code, message}.

export const PRIVILEGED_ERROR_CODES = [
  'PRIVILEGED_HELPER_NOT_RUNNING',
  'PRIVILEGED_HELPER_STARTING',
  'PRIVILEGED_HELPER_DENIED',
  'PRIVILEGED_HELPER_UNAVAILABLE',
  'PRIVILEGED_OPERATION_FAILED',
  'PRIVILEGED_OPERATION_UNSUPPORTED',
]

export const HELPER_UNAVAILABLE_CODES = PRIVILEGED_ERROR_CODES.slice(0, 4)

function candidateTexts(error) {
  if (typeof error === 'string') return [error]
  if (error === null || typeof error !== 'object') return []
  return [error.code, error.error_code, error.message].filter((v) => typeof v === 'string')
}

export function getPrivilegedErrorCode(error) {
  const texts = candidateTexts(error)
  const exact = texts.find((t) => PRIVILEGED_ERROR_CODES.includes(t))
  if (exact) return exact
  for (const code of PRIVILEGED_ERROR_CODES) {
    if (texts.some((t) => t.includes(code))) return code
  }
  return null
}

export function getErrorMessage(error) {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  if (error && typeof error === 'object') {
    for (const key of ['message', 'code', 'error_code']) {
      if (typeof error[key] === 'string' && error[key]) return error[key]
    }
  }
  return 'MyKestrix service operation failed'
}

export function isHelperUnavailableError(error) {
  return HELPER_UNAVAILABLE_CODES.includes(getPrivilegedErrorCode(error))
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// Runs `call` up to `attempts` times, waiting delay x attempt between tries. A helper that
// is not usable will not become usable by asking again at once, so those failures end the
// retries.
export async function withRetry(call, attempts = 3, delay = 1000) {
  let lastError
  for (let attempt = 1; attempt <= attempts; attempt++) {
    try {
      return await call()
    } catch (error) {
      lastError = error
      if (isHelperUnavailableError(error) || attempt === attempts) break
      await sleep(delay * attempt)
    }
  }
  throw lastError
}
