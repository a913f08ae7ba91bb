// The pages' only way to the back end: commands, events, windows and the shell's plugins.
export { invoke, invokePlugin } from './core.js'
export { listen, once, emit, emitTo } from './event.js'
export { getCurrentWindow, getWindow, getAllWindows, CLOSE_REQUESTED } from './window.js'
export * as app from './app.js'
export * as opener from './opener.js'
export { open } from './shellOpen.js'
export * as notification from './notification.js'
