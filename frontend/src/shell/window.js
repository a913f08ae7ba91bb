import { invokePlugin } from './core.js'
import { listen } from './event.js'

export const CLOSE_REQUESTED = 'mk://close-requested'

// A handle on a window. Without a label it is the window of the calling page; the shell
// fills that in, so the handle needs no lookup.
class AppWindow {
  constructor(label) {
    this.label = label
  }

  #call(cmd, args = {}) {
    return invokePlugin('window', cmd, this.label === undefined ? args : { ...args, label: this.label })
  }

  show() { return this.#call('show') }
  hide() { return this.#call('hide') }
  close() { return this.#call('close') }
  destroy() { return this.#call('destroy') }
  setFocus() { return this.#call('set_focus') }
  minimize() { return this.#call('minimize') }
  unminimize() { return this.#call('unminimize') }
  maximize() { return this.#call('maximize') }
  unmaximize() { return this.#call('unmaximize') }
  toggleMaximize() { return this.#call('toggle_maximize') }
  center() { return this.#call('center') }
  startDragging() { return this.#call('start_dragging') }
  setSize(width, height) { return this.#call('set_size', { value: { width, height } }) }
  setFullscreen(on) { return this.#call('set_fullscreen', { value: Boolean(on) }) }

  isVisible() { return this.#call('is_visible') }
  isFocused() { return this.#call('is_focused') }
  isMaximized() { return this.#call('is_maximized') }
  isMinimized() { return this.#call('is_minimized') }
  isFullscreen() { return this.#call('is_fullscreen') }
  innerSize() { return this.#call('inner_size') }
  outerSize() { return this.#call('outer_size') }
  innerPosition() { return this.#call('inner_position') }
  outerPosition() { return this.#call('outer_position') }
  scaleFactor() { return this.#call('scale_factor') }
  title() { return this.#call('title') }
  theme() { return this.#call('theme') }

  // Runs `handler` when the user (or the back end) asks to close this page's window. The
  // handler gets an event with preventDefault(); unless it calls that, the window is
  // destroyed once the handler (awaited when it returns a promise) has finished, even when
  // the handler fails. Returns the function that removes the handler.
  onCloseRequested(handler) {
    return listen(CLOSE_REQUESTED, async () => {
      let prevented = false
      const event = { preventDefault: () => { prevented = true } }
      try {
        await handler(event)
      } catch (error) {
        console.error('close-requested handler failed:', error)
      }
      if (!prevented) await this.destroy()
    })
  }
}

export function getCurrentWindow() {
  return new AppWindow(undefined)
}

export function getWindow(label) {
  return new AppWindow(String(label))
}

// The labels of every open window.
export function getAllWindows() {
  return invokePlugin('window', 'get_all_windows')
}
