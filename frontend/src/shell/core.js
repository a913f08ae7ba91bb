import { ipc } from './ipc.js'

// Calls a back-end command, or a plugin command named "plugin:NAME|CMD", with one
// argument object. Resolves with the command's answer; rejects with its error value (a
// text or an object, as the command answers it).
export function invoke(cmd, args = {}) {
  try {
    return ipc().invoke(cmd, args)
  } catch (error) {
    return Promise.reject(error)
  }
}

// Calls the command `cmd` of plugin `plugin`.
export function invokePlugin(plugin, cmd, args = {}) {
  return invoke(`plugin:${plugin}|${cmd}`, args)
}
