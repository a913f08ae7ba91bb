import { describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { useProgressiveCount } from '../src/composables/progressive.js'

// Frames run when the test says so.
function frames() {
  const queue = new Map()
  let next = 1
  return {
    frame: (fn) => { queue.set(next, fn); return next++ },
    cancel: (id) => queue.delete(id),
    pending: () => queue.size,
    run() {
      const due = [...queue.values()]
      queue.clear()
      for (const fn of due) fn()
    },
  }
}

function host(total, options) {
  let count
  const Host = defineComponent({
    setup() {
      count = useProgressiveCount(() => total, options)
      return () => h('ul', Array.from({ length: count.value }, (_, i) => h('li', { key: i }, String(i))))
    },
  })
  return { wrapper: mount(Host), count: () => count.value }
}

describe('useProgressiveCount', () => {
  it.each([
    ['a long list grows by steps, one per frame', 10, 3, 3, [3, 6, 9, 10, 10]],
    ['a list within the first batch is whole at once', 2, 3, 3, [2, 2]],
    ['an empty list stays empty', 0, 3, 3, [0, 0]],
  ])('%s', async (_name, total, first, step, expected) => {
    const f = frames()
    const { wrapper, count } = host(total, { first, step, frame: f.frame, cancel: f.cancel })
    const seen = [count()]
    for (let i = 1; i < expected.length; i++) {
      f.run()
      seen.push(count())
    }
    await nextTick()
    expect(seen).toEqual(expected)
    expect(wrapper.findAll('li')).toHaveLength(total)
    expect(f.pending()).toBe(0)
  })

  it('leaves no frame behind when the page goes before the list is whole', () => {
    const f = frames()
    const { wrapper, count } = host(100, { first: 5, step: 5, frame: f.frame, cancel: f.cancel })
    f.run()
    expect(count()).toBe(10)
    expect(f.pending()).toBe(1)
    wrapper.unmount()
    expect(f.pending()).toBe(0)
  })
})
