// The page side of the shell's script bridge is injected by the desktop program before any
// page script runs, as `window.__MK_IPC__`. Every module of this folder reaches the back end
// through it and through nothing else.

export function ipc() {
  const bridge = typeof window !== 'undefined' ? window.__MK_IPC__ : undefined
  if (!bridge) {
    throw new Error('The MyKestrix shell bridge is not available: this page must run inside MyKestrix')
  }
  return bridge
}
