import { describe, expect, it, vi } from 'vitest'
import { createRestorePoints, formatCreationTime, initialRestoreState, restorePointType } from '../src/pages/backup/restorePoints.js'

describe('restore point texts', () => {
  it.each([
    ['a Windows update', 12, 'Windows Update'],
    ['a manual checkpoint', 17, 'Manual Checkpoint'],
    ['an unknown type', 7, 'Unknown (7)'],
  ])('type: %s', (_name, type, text) => expect(restorePointType(type)).toBe(text))

  it.each([
    ['UTC suffix ignored', '20250305093000.000000-000', 'March 5, 2025 at 09:30'],
    ['another zone suffix ignored', '20251231235900.000000+060', 'December 31, 2025 at 23:59'],
    ['empty', '', 'N/A'],
  ])('time: %s', (_name, text, shown) => expect(formatCreationTime(text)).toBe(shown))

  it('a time that cannot be read is shown unchanged and logged', () => {
    const out = { error: vi.fn() }
    expect(formatCreationTime('yesterday', out)).toBe('yesterday')
    expect(formatCreationTime('20251341000000.0', out)).toBe('20251341000000.0')
    expect(out.error).toHaveBeenCalledTimes(2)
    expect(out.error.mock.calls[0][0]).toBe('Error formatting date:')
  })
})

describe('restore points page', () => {
  function setup({ answers = {}, yes = true } = {}) {
    const state = initialRestoreState()
    const calls = []
    const invoke = async (cmd, args) => {
      calls.push({ cmd, args })
      const answer = answers[cmd]
      if (answer instanceof Error) throw answer.message
      return typeof answer === 'function' ? answer(args) : answer
    }
    const logger = { info() {}, error() {} }
    const ask = vi.fn(async () => yes)
    return { state, calls, ask, page: createRestorePoints({ invoke, ask, logger, state, out: { error() {} } }) }
  }
  const POINTS = { restore_points: [{ SequenceNumber: 7, Description: 'x', CreationTime: '', EventType: 100, RestorePointType: 7 }] }

  it('creating reloads, so the last banner is the load\'s', async () => {
    const { state, calls, page } = setup({ answers: { get_restore_points: POINTS, create_restore_point: null } })
    await page.create('Before update')
    expect(calls.map((c) => c.cmd)).toEqual(['create_restore_point', 'get_restore_points'])
    expect(calls[0].args).toEqual({ description: 'Before update' })
    expect(state.status).toEqual({ type: 'success', message: 'Successfully loaded 1 restore points' })
    expect(state.busy).toBe(false)
  })

  it('a blank description is refused without a call', async () => {
    const { state, calls, page } = setup()
    await page.create('   ')
    expect(calls).toEqual([])
    expect(state.status).toEqual({ type: 'error', message: 'Please enter a description for the restore point' })
  })

  it('"no" to Delete All makes no call; "yes" deletes and reloads', async () => {
    const no = setup({ yes: false })
    await no.page.deleteAll()
    expect(no.calls).toEqual([])
    expect(no.ask).toHaveBeenCalledWith('This action cannot be reverted.Are you sure?', { title: 'MyKestrix', kind: 'warning' })
    const yes = setup({ answers: { delete_all_restore_point: null, get_restore_points: { restore_points: [] } } })
    await yes.page.deleteAll()
    expect(yes.calls.map((c) => c.cmd)).toEqual(['delete_all_restore_point', 'get_restore_points'])
  })

  it('a failed load keeps the list and shows the fixed text', async () => {
    const { state, page } = setup({ answers: { get_restore_points: new Error('PowerShell failed') } })
    state.points = POINTS.restore_points
    await page.load()
    expect(state.points).toHaveLength(1)
    expect(state.status).toEqual({ type: 'error', message: 'Failed to load restore points. Please try again.' })
  })

  it('restore sends the sequence number under sequenceNumber', async () => {
    const { calls, state, page } = setup({ answers: { restore_restore_point: null } })
    await page.restore(7)
    expect(calls).toEqual([{ cmd: 'restore_restore_point', args: { sequenceNumber: 7 } }])
    expect(state.status.message).toBe('System successfully restored to selected point')
  })
})
