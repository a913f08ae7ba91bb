import { describe, expect, it } from 'vitest'
import { missingTool, shownError } from '../src/services/missingTool.js'
import { createWindowsToolOpener } from '../src/pages/tools/windowsTools.js'
import { createToastDouble } from './toastDouble.js'

describe('a Windows tool this computer lacks', () => {
  // The back end's texts as this machine gives them when the tool is not there.
  const MISSING = [
    ['PRIVILEGED_OPERATION_FAILED: failed to run powershell.exe: program not found', 'PowerShell'],
    ['PRIVILEGED_OPERATION_FAILED: Failed to execute PowerShell: The system cannot find the file specified. (os error 2)', 'PowerShell'],
    ['Failed to execute PowerShell: The system cannot find the file specified. (powershell.exe) (os error 2)', 'PowerShell'],
    ['Failed to execute PowerShell command: The system cannot find the file specified. (powershell) (os error 2)', 'PowerShell'],
    ['Failed to check winget availability: The system cannot find the file specified. (winget) (os error 2)', 'winget (Windows Package Manager)'],
    ['Failed to execute winget: The system cannot find the file specified. (winget) (os error 2)', 'winget (Windows Package Manager)'],
    ['PRIVILEGED_OPERATION_FAILED: failed to run C:\\Windows\\System32\\vssadmin.exe: program not found', 'vssadmin.exe'],
    ['PRIVILEGED_OPERATION_FAILED: failed to schedule Windows Memory Diagnostic: The system cannot find the file specified. (os error 2)',
      'Windows Memory Diagnostic (MdSched.exe)'],
    ['Failed to launch Windows tool via shell: ShellExecuteW returned 2 for C:\\Windows\\regedit.exe', 'Registry Editor (regedit.exe)'],
    ['Failed to launch Windows tool via shell: ShellExecuteW returned 2 for C:\\Windows\\System32\\devmgmt.msc', 'Device Manager (devmgmt.msc)'],
    ['Failed to open path: The system cannot find the file specified. (explorer.exe) (os error 2)', 'File Explorer (explorer.exe)'],
    [{ code: 'PRIVILEGED_OPERATION_FAILED', message: 'failed to run pnputil.exe: program not found' }, 'pnputil.exe'],
  ]
  // Failures with another cause keep their own text.
  const OTHER = [
    'PRIVILEGED_OPERATION_FAILED: exit code: 1',
    'PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running',
    'Failed to open file: The system cannot find the file specified. (C:\\Users\\tester\\Documents\\report.html) (os error 2)',
    'Failed to launch Windows tool via shell: ShellExecuteW returned 5 for C:\\Windows\\regedit.exe',
    'failed to run powershell.exe: exit code 1',
    'Failed to query drivers: Invalid query (HRESULT 0x80041017)',
  ]

  it('names the missing tool in one sentence, and leaves every other failure as it is', () => {
    for (const [error, tool] of MISSING) {
      expect(missingTool(error), JSON.stringify(error)).toBe(tool)
      expect(shownError(error)).toBe(`${tool} is not available on this computer.`)
    }
    for (const error of OTHER) {
      expect(missingTool(error), error).toBeNull()
      expect(shownError(error)).toBe(error)
    }
  })

  it('Quick Access keeps its own words around the sentence', async () => {
    const toast = createToastDouble()
    const state = { error: '', opening: {} }
    const raw = 'Failed to launch Windows tool via shell: ShellExecuteW returned 2 for C:\\Windows\\regedit.exe'
    const out = { error: () => {} }
    const open = createWindowsToolOpener({ invoke: () => Promise.reject(raw), toast, out, state })
    await open({ id: 'registry-editor', name: 'Registry Editor' })
    expect(state.error).toBe('Failed to open Registry Editor: Registry Editor (regedit.exe) is not available on this computer.')
    expect(toast.last()).toMatchObject({ kind: 'error', title: 'Failed to open Registry Editor', description: 'Registry Editor (regedit.exe) is not available on this computer.' })
  })
})
