import { onBeforeUnmount, ref } from 'vue'

// How many of a long list's items to render: `first` at once, then `step` more each
// animation frame until `total()` are there, so a page with many items paints what is
// visible before the rest is built. The frame callback is cancelled when the component
// goes; `frame`/`cancel` are the window's by default.
export function useProgressiveCount(total, { first = 12, step = 12, frame, cancel } = {}) {
  const request = frame ?? ((fn) => window.requestAnimationFrame(fn))
  const stop = cancel ?? ((id) => window.cancelAnimationFrame(id))
  const count = ref(Math.min(first, total()))
  let pending = null

  function grow() {
    pending = null
    count.value = Math.min(count.value + step, total())
    if (count.value < total()) pending = request(grow)
  }
  if (count.value < total()) pending = request(grow)

  onBeforeUnmount(() => {
    if (pending !== null) stop(pending)
    pending = null
  })
  return count
}
