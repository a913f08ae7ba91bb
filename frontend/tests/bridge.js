// A stand-in for the bridge the desktop program injects, answering commands from a table
// of handlers (command name -> function of the arguments; a thrown value rejects the call).
// It keeps every call for the test to look at.
export function installBridge(handlers = {}) {
  const calls = []
  const bridge = {
    calls,
    handlers,
    invoke(cmd, args) {
      calls.push({ cmd, args })
      const handler = handlers[cmd]
      if (!handler) return Promise.reject(`Command ${cmd} not found`)
      try {
        return Promise.resolve(handler(args))
      } catch (error) {
        return Promise.reject(error)
      }
    },
    listen() { return () => {} },
    count: (cmd) => calls.filter((c) => c.cmd === cmd).length,
  }
  window.__MK_IPC__ = bridge
  return bridge
}

// The store plugin's documents, one per file, as the back end keeps them.
export function storeHandlers(files = {}) {
  const saved = {}
  const doc = (path) => (files[path] ??= {})
  return {
    files,
    saved,
    'plugin:store|load': ({ path }) => { doc(path); return path },
    'plugin:store|get': ({ path, key }) => (key in doc(path) ? [doc(path)[key], true] : [null, false]),
    'plugin:store|set': ({ path, key, value }) => { doc(path)[key] = JSON.parse(JSON.stringify(value)); return null },
    'plugin:store|save': ({ path }) => { saved[path] = JSON.parse(JSON.stringify(doc(path))); return null },
  }
}
