import { invokePlugin } from './core.js'
import { ipc } from './ipc.js'

// Subscribes `handler` to the back end's event `event`. The handler receives the whole
// message ({event, id, payload}); the payload is its `payload` field. Returns the function
// that ends the subscription (awaiting it is harmless, so callers may treat it as async).
export function listen(event, handler) {
  return ipc().listen(event, handler)
}

// Like listen, but the subscription ends after the first message.
export function once(event, handler) {
  let unlisten = null
  let done = false
  unlisten = listen(event, (message) => {
    if (done) return
    done = true
    unlisten()
    handler(message)
  })
  return unlisten
}

// Sends an event to every window's listeners, through the back end.
export function emit(event, payload) {
  return invokePlugin('event', 'emit', { event, payload })
}

// Sends an event to the listeners of one window.
export function emitTo(target, event, payload) {
  return invokePlugin('event', 'emit_to', { target, event, payload })
}
