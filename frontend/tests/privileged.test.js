import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getErrorMessage, getPrivilegedErrorCode, isHelperUnavailableError, withRetry } from '../src/services/privileged.js'

describe('helper error recognition', () => {
  it.each([
    ['PRIVILEGED_OPERATION_FAILED: disk busy', 'PRIVILEGED_OPERATION_FAILED'],
    ['PRIVILEGED_HELPER_STARTING', 'PRIVILEGED_HELPER_STARTING'],
    [{ code: 'SOMETHING_ELSE', message: 'because PRIVILEGED_HELPER_DENIED here' }, 'PRIVILEGED_HELPER_DENIED'],
    [{ code: 'PRIVILEGED_HELPER_UNAVAILABLE', message: 'x' }, 'PRIVILEGED_HELPER_UNAVAILABLE'],
    [{ error_code: 'PRIVILEGED_HELPER_NOT_RUNNING', message: null }, 'PRIVILEGED_HELPER_NOT_RUNNING'],
    // An exact field wins over a substring of an earlier field.
    [{ code: 'see PRIVILEGED_HELPER_NOT_RUNNING', message: 'PRIVILEGED_OPERATION_FAILED' }, 'PRIVILEGED_OPERATION_FAILED'],
    ['no code here', null],
    [new Error('PRIVILEGED_HELPER_DENIED: no'), 'PRIVILEGED_HELPER_DENIED'],
    [42, null],
    [null, null],
  ])('%j gives %s', (error, code) => {
    expect(getPrivilegedErrorCode(error)).toBe(code)
  })

  it.each([
    ['plain text', 'plain text'],
    [new Error('thrown'), 'thrown'],
    [{ message: 'from message' }, 'from message'],
    [{ code: 'ONLY_CODE' }, 'ONLY_CODE'],
    [{ error_code: 'ONLY_ERROR_CODE' }, 'ONLY_ERROR_CODE'],
    [{}, 'MyKestrix service operation failed'],
    [undefined, 'MyKestrix service operation failed'],
  ])('message of %j is %s', (error, text) => {
    expect(getErrorMessage(error)).toBe(text)
  })

  it('counts only the first four codes as the helper being unavailable', () => {
    expect(isHelperUnavailableError('PRIVILEGED_HELPER_NOT_RUNNING: x')).toBe(true)
    expect(isHelperUnavailableError('PRIVILEGED_HELPER_UNAVAILABLE: x')).toBe(true)
    expect(isHelperUnavailableError('PRIVILEGED_OPERATION_FAILED: x')).toBe(false)
    expect(isHelperUnavailableError('PRIVILEGED_OPERATION_UNSUPPORTED: x')).toBe(false)
  })
})

describe('withRetry', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('waits 1000 ms, then 2000 ms, and passes the last error on', async () => {
    const call = vi.fn().mockRejectedValueOnce('first').mockRejectedValueOnce('second').mockRejectedValueOnce('third')
    const result = withRetry(call).catch((e) => `rejected: ${e}`)
    await vi.advanceTimersByTimeAsync(0)
    expect(call).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(999)
    expect(call).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(call).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1999)
    expect(call).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1)
    expect(call).toHaveBeenCalledTimes(3)
    expect(await result).toBe('rejected: third')
  })

  it('answers the first success', async () => {
    const call = vi.fn().mockRejectedValueOnce('flaky').mockResolvedValueOnce('ok')
    const result = withRetry(call)
    await vi.advanceTimersByTimeAsync(1000)
    expect(await result).toBe('ok')
    expect(call).toHaveBeenCalledTimes(2)
  })

  it('makes one attempt only when the helper is not usable', async () => {
    const call = vi.fn().mockRejectedValue('PRIVILEGED_HELPER_STARTING: wait')
    const result = withRetry(call).catch((e) => e)
    await vi.advanceTimersByTimeAsync(10000)
    expect(await result).toBe('PRIVILEGED_HELPER_STARTING: wait')
    expect(call).toHaveBeenCalledTimes(1)
  })
})
