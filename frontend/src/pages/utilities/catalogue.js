// The maintenance commands the Utilities page offers. The page sends only the id: what runs
// for it is fixed in the privileged helper; `command` is shown to the user.
export const UTILITIES = [
  { id: 'sfc', name: 'System File Checker', command: 'sfc /scannow', group: 'system', description: 'Scans and repairs protected Windows system files', admin: true },
  { id: 'dism', name: 'DISM Health Restore', command: 'DISM /Online /Cleanup-Image /RestoreHealth', group: 'system', description: 'Repairs Windows image using Windows Update', admin: true },
  { id: 'chkdsk', name: 'Check Disk', command: 'chkdsk C: /f /r /x', group: 'system', description: 'Checks disk for errors and bad sectors', admin: true, reboot: true, warning: 'Requires reboot to complete scan' },
  { id: 'powerplan', name: 'Show Power Plan', command: 'powercfg /getactivescheme', group: 'system', description: 'Displays the currently active power plan' },
  { id: 'power-list', name: 'List Power Plans', command: 'powercfg /list', group: 'system', description: 'Lists all available power plans' },
  { id: 'reset-ip', name: 'Reset IP Stack', command: 'netsh int ip reset', group: 'network', description: 'Resets TCP/IP stack to default settings', admin: true, reboot: true },
  { id: 'reset-winsock', name: 'Reset Winsock', command: 'netsh winsock reset', group: 'network', description: 'Resets Windows Sockets catalog to default', admin: true, reboot: true },
  { id: 'flush-dns', name: 'Flush DNS Cache', command: 'ipconfig /flushdns', group: 'network', description: 'Clears the DNS resolver cache' },
  { id: 'release-ip', name: 'Release IP', command: 'ipconfig /release', group: 'network', description: 'Releases the current DHCP IP address' },
  { id: 'renew-ip', name: 'Renew IP', command: 'ipconfig /renew', group: 'network', description: 'Renews DHCP IP address for all adapters' },
  { id: 'disk-cleanup', name: 'Disk Cleanup', command: 'cleanmgr.exe /sagerun:1', group: 'system', description: 'Opens disk cleanup utility' },
  { id: 'temp-cleanup', name: 'Clear Temp Files', command: 'Remove-Item -Path "$env:TEMP\\*" -Recurse -Force -ErrorAction SilentlyContinue; Write-Host "Temp files cleared"', group: 'system', description: 'Deletes temporary files from user temp folder' },
  { id: 'defrag-analyze', name: 'Analyze Disk', command: 'defrag C: /A', group: 'system', description: 'Analyzes disk fragmentation status' },
  { id: 'gpupdate', name: 'Update Group Policy', command: 'gpupdate /force', group: 'system', description: 'Forces an immediate Group Policy update', admin: true },
]

export const utilityById = (id) => UTILITIES.find((u) => u.id === id)

// The command as the system tab shows it: its first 40 characters and "..." when longer.
export const shortCommand = (command) => (command.length > 40 ? `${command.slice(0, 40)}...` : command)

// The two fixed sequences: each step with the log texts of its success and failure.
export const SEQUENCES = {
  'network-reset': {
    name: 'Full Network Reset',
    startLog: 'Starting full network reset',
    loading: 'Running full network reset...',
    steps: [{ id: 'flush-dns' }, { id: 'reset-winsock' }, { id: 'reset-ip' }],
    doneLog: 'Network reset completed',
    doneToast: 'Network reset completed. Restart may be required.',
  },
  'system-repair': {
    name: 'System Repair (SFC + DISM)',
    startLog: 'Starting system repair (SFC + DISM)',
    loading: 'Running system repair (this may take a while)...',
    steps: [
      { id: 'sfc', okLog: 'SFC scan completed', failLog: 'SFC scan failed' },
      { id: 'dism', okLog: 'DISM repair completed', failLog: 'DISM repair failed' },
    ],
    doneLog: 'System repair completed',
    doneToast: 'System repair completed',
  },
}

export const REPORTS = {
  sleepStudy: { command: 'create_sleep_study_report', title: 'Sleep Study Report', description: 'Analyze system power usage and sleep state transitions', startLog: 'Starting Sleep Study report generation', doneLog: 'Sleep Study report completed', failLog: 'Sleep Study report failed' },
  battery: { command: 'create_battery_report', title: 'Battery Report', description: 'Generate detailed battery usage and health information', startLog: 'Starting Battery Report generation', doneLog: 'Battery Report completed', failLog: 'Battery Report failed' },
}
