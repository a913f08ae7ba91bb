// The window-wide keyboard shortcuts of the shell, as one keydown handler (registered in
// the capture phase so Ctrl+K comes before any other handler).
export function createShortcutHandler({ togglePalette, toggleSidebar, items, focused, setFocused, go }) {
  return function onKeyDown(event) {
    const mod = event.ctrlKey || event.metaKey
    if (mod && !event.shiftKey && event.key.toLowerCase() === 'k') {
      event.preventDefault()
      event.stopPropagation()
      togglePalette()
      return
    }
    if (mod && !event.shiftKey && event.key === '[') {
      event.preventDefault()
      toggleSidebar()
      return
    }
    if (!event.altKey) return
    const list = items()
    if (/^[1-9]$/.test(event.key)) {
      const item = list[Number(event.key) - 1]
      if (item) {
        event.preventDefault()
        go(item.path)
      }
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (!list.length) return
      event.preventDefault()
      const at = focused()
      const step = event.key === 'ArrowDown' ? 1 : -1
      setFocused(at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length)
    } else if (event.key === 'Enter') {
      const at = focused()
      if (at >= 0 && list[at]) {
        event.preventDefault()
        go(list[at].path)
      }
    } else if (event.key === 'Home' && list.length) {
      event.preventDefault()
      go(list[0].path)
    }
  }
}
