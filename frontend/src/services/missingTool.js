import { getErrorMessage } from './privileged.js'

// Failures whose cause is a Windows tool this computer does not have, told in one plain
// sentence instead of the back end's own text ("PRIVILEGED_OPERATION_FAILED: failed to run
// powershell.exe: program not found", "ShellExecuteW returned 2 for C:\Windows\regedit.exe").
// The back end's text stays in the logs; this is what the page shows.

const TOOL_NAMES = {
  'powershell.exe': 'PowerShell',
  powershell: 'PowerShell',
  winget: 'winget (Windows Package Manager)',
  'winget.exe': 'winget (Windows Package Manager)',
  'mdsched.exe': 'Windows Memory Diagnostic (MdSched.exe)',
  'regedit.exe': 'Registry Editor (regedit.exe)',
  'explorer.exe': 'File Explorer (explorer.exe)',
  'control.exe': 'Control Panel (control.exe)',
  'mstsc.exe': 'Remote Desktop (mstsc.exe)',
  'msinfo32.exe': 'System Information (msinfo32.exe)',
  'devmgmt.msc': 'Device Manager (devmgmt.msc)',
  'systempropertiesprotection.exe': 'System Protection (SystemPropertiesProtection.exe)',
  'desk.cpl': 'Display Settings (desk.cpl)',
  'sysdm.cpl': 'System Properties (sysdm.cpl)',
}

const NOT_FOUND = 'The system cannot find the (?:file|path) specified\\.'
const PATTERNS = [
  // A program the helper runs hidden.
  /failed to run (.+?): program not found/i,
  // A tool started through the shell: 2 and 3 are "file" and "path not found".
  /ShellExecuteW returned [23] for (.+?)\s*$/,
  // A program the application runs itself, named after the system's text.
  new RegExp(`${NOT_FOUND} \\(([^()]+)\\) \\(os error [23]\\)`),
]
// Failures that name the tool only in their own words.
const WORDED = [
  [new RegExp(`Failed to execute PowerShell(?: command)?: ${NOT_FOUND}`), 'powershell.exe'],
  [new RegExp(`Failed to (?:execute winget|check winget availability): ${NOT_FOUND}`), 'winget'],
  [new RegExp(`failed to schedule Windows Memory Diagnostic: ${NOT_FOUND}`), 'mdsched.exe'],
]

const baseName = (path) => path.split(/[\\/]/).pop()

// Only programs count: a missing document or folder is not a missing tool.
function toolName(found) {
  const file = baseName(found.trim())
  const key = file.toLowerCase()
  if (TOOL_NAMES[key]) return TOOL_NAMES[key]
  return /\.(exe|msc|cpl)$/.test(key) ? file : null
}

// The missing tool's name, or null when the failure has another cause.
export function missingTool(error) {
  const text = getErrorMessage(error)
  for (const [pattern, tool] of WORDED) if (pattern.test(text)) return TOOL_NAMES[tool]
  for (const pattern of PATTERNS) {
    const match = text.match(pattern)
    if (match) {
      const name = toolName(match[1])
      if (name) return name
    }
  }
  return null
}

// The failure as the page shows it: the plain sentence for a missing tool, else its text.
export function shownError(error) {
  const tool = missingTool(error)
  return tool ? `${tool} is not available on this computer.` : getErrorMessage(error)
}
