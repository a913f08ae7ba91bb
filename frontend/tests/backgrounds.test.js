import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { advance, createShootingStars, DELAY_MAX_MS, DELAY_MIN_MS, MARGIN, newStar, SPEED_MAX, SPEED_MIN } from '../src/components/backgrounds/shootingStars.js'
import AppBackground from '../src/components/backgrounds/AppBackground.vue'
import { BACKGROUNDS, backgroundOf, DEFAULT_BACKGROUND, DEFAULT_THEME, THEMES } from '../src/services/themes.js'
import { useSettingsStore } from '../src/stores/settings.js'

// A random source that answers the given values in turn.
const sequence = (...values) => {
  let i = 0
  return () => values[i++ % values.length]
}

describe('theme and background catalogues', () => {
  const css = readFileSync(join(__dirname, '..', 'src', 'styles', 'themes.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '')
  // The custom properties declared for a class, over every rule whose selector names it.
  const declared = (selector) => {
    const names = new Set()
    for (const [, selectors, body] of css.matchAll(/([^{}]+)\{([^}]*)\}/g)) {
      if (!selectors.split(',').map((s) => s.trim()).includes(selector)) continue
      for (const [, name] of body.matchAll(/(--[\w-]+)\s*:/g)) names.add(name)
    }
    return names
  }
  const REQUIRED = [
    '--background', '--foreground', '--card', '--card-foreground', '--popover', '--popover-foreground', '--primary',
    '--primary-foreground', '--secondary', '--secondary-foreground', '--muted', '--muted-foreground', '--accent',
    '--accent-foreground', '--success', '--success-foreground', '--destructive', '--destructive-foreground', '--border',
    '--input', '--ring', '--chart-1', '--chart-2', '--chart-3', '--chart-4', '--chart-5', '--button-hover', '--sidebar',
    '--sidebar-foreground', '--sidebar-primary', '--sidebar-primary-foreground', '--sidebar-accent',
    '--sidebar-accent-foreground', '--sidebar-border', '--sidebar-ring', '--star-color', '--star-opacity',
    '--shooting-star-start', '--shooting-star-end', '--bg-app', '--bg-surface', '--bg-surface-hover', '--text-primary',
    '--text-secondary', '--border-color', '--status-active', '--status-warning', '--status-danger', '--status-passive',
    '--app-backdrop-start', '--app-backdrop-end', '--osd-bg-color', '--osd-text', '--osd-enabled',
    '--osd-disabled', '--osd-silent', '--osd-balanced', '--osd-performance',
  ]

  it('has the fourteen themes and every background with unique ids and the defaults among them', () => {
    expect(THEMES).toHaveLength(14)
    expect(new Set(THEMES.map((t) => t.id)).size).toBe(14)
    expect(BACKGROUNDS).toHaveLength(20)
    expect(new Set(BACKGROUNDS.map((b) => b.id)).size).toBe(20)
    expect(THEMES.some((t) => t.id === DEFAULT_THEME)).toBe(true)
    expect(backgroundOf(DEFAULT_BACKGROUND).type).toBe('solid')
    expect(backgroundOf('no-such-background').id).toBe(DEFAULT_BACKGROUND)
    expect(BACKGROUNDS.filter((b) => b.highResource).map((b) => b.id)).toEqual(['darkveil'])
    for (const b of BACKGROUNDS) expect(Boolean(b.preview), b.id).toBe(b.type === 'solid' || b.type === 'gradient')
  })

  it.each(THEMES.map((t) => [t.id]))('theme %s declares every custom property', (id) => {
    const names = declared(`.theme-${id}`)
    expect(REQUIRED.filter((n) => !names.has(n))).toEqual([])
  })

  it('makes telemetry-dark the document default and gives the default theme its own colours', () => {
    expect(REQUIRED.filter((n) => !declared(':root').has(n))).toEqual([])
    expect(css).toMatch(/:root,\s*\.theme-telemetry-dark\s*\{/)
    const mykestrix = /\.theme-mykestrix \{([^}]*)\}/.exec(css)[1]
    expect(mykestrix).toContain('--background: #13101c;')
    expect(mykestrix).toContain('--ring: #8b5cf6;')
    expect(mykestrix).toContain('--osd-bg-color: 15, 10, 30;')
  })
})

describe('shooting stars', () => {
  it.each([
    ['top edge', [0, 0.5, 0], { x: 400, y: 0, angle: 45, speed: SPEED_MIN }],
    ['right edge', [0.3, 0.25, 0.999], { x: 800, y: 150, angle: 135 }],
    ['bottom edge', [0.6, 0.1, 0.5], { x: 80, y: 600, angle: 225, speed: 20 }],
    ['left edge', [0.9, 1, 1], { x: 0, y: 600, angle: 315, speed: SPEED_MAX }],
  ])('a new star on the %s heads into the layer', (_, randoms, expected) => {
    const star = newStar(7, 800, 600, sequence(...randoms))
    expect(star).toMatchObject({ id: 7, scale: 1, distance: 0, ...expected })
    expect(star.speed).toBeGreaterThanOrEqual(SPEED_MIN)
    expect(star.speed).toBeLessThanOrEqual(SPEED_MAX)
    const [moved] = advance([star], 800, 600)
    expect(moved, 'moves inwards').toBeDefined()
  })

  it('moves along the angle, grows with distance and drops stars past the margin', () => {
    const star = { id: 1, x: 100, y: 100, angle: 45, speed: 10, distance: 0, scale: 1 }
    const [a] = advance([star], 800, 600)
    expect(a.x).toBeCloseTo(100 + 10 * Math.SQRT1_2)
    expect(a.y).toBeCloseTo(100 + 10 * Math.SQRT1_2)
    expect(a.distance).toBe(10)
    expect(a.scale).toBeCloseTo(1.1)
    const [b] = advance([a], 800, 600)
    expect(b.distance).toBe(20)
    expect(b.scale).toBeCloseTo(1.2)

    const heading = (x, y, angle) => ({ id: 2, x, y, angle, speed: 10, distance: 0, scale: 1 })
    expect(advance([heading(800 + MARGIN - 10, 300, 0)], 800, 600), 'right at the margin stays').toHaveLength(1)
    expect(advance([heading(800 + MARGIN - 9, 300, 0)], 800, 600), 'past the margin goes').toHaveLength(0)
    expect(advance([heading(300, -MARGIN + 5, 270)], 800, 600), 'off the top goes').toHaveLength(0)
  })

  it('runs a timer and frames only between start and stop, and starts again afresh', () => {
    const timers = new Map()
    const frames = new Map()
    let handle = 0
    const lists = []
    const field = createShootingStars({
      size: () => ({ width: 800, height: 600 }),
      onChange: (list) => lists.push(list),
      random: sequence(0, 0.5, 0.5),
      setTimer: (fn, ms) => { timers.set(++handle, { fn, ms }); return handle },
      clearTimer: (t) => timers.delete(t),
      requestFrame: (fn) => { frames.set(++handle, fn); return handle },
      cancelFrame: (f) => frames.delete(f),
    })
    const runFrame = () => { const [[id, fn]] = frames; frames.delete(id); fn() }
    const runTimer = () => { const [[id, t]] = timers; timers.delete(id); t.fn() }

    field.start()
    expect(field.stars).toHaveLength(1)
    expect(timers.size).toBe(1)
    expect(frames.size).toBe(1)
    const [{ ms }] = timers.values()
    expect(ms).toBeGreaterThanOrEqual(DELAY_MIN_MS)
    expect(ms).toBeLessThanOrEqual(DELAY_MAX_MS)
    field.start()
    expect(timers.size + frames.size, 'a second start adds nothing').toBe(2)

    runFrame()
    expect(field.stars[0].distance).toBeGreaterThan(0)
    expect(frames.size, 'the next frame is asked for').toBe(1)
    runTimer()
    expect(field.stars).toHaveLength(2)
    expect(timers.size).toBe(1)

    field.stop()
    expect(field.running).toBe(false)
    expect(timers.size + frames.size).toBe(0)
    expect(field.stars).toEqual([])
    expect(lists.at(-1)).toEqual([])

    field.start()
    expect(field.stars).toHaveLength(1)
    expect(field.stars[0].id, 'new ids after a restart').toBe(2)
    expect(timers.size + frames.size).toBe(2)
    field.stop()
  })
})

describe('background layers', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    setActivePinia(createPinia())
  })
  afterEach(() => {
    vi.useRealTimers()
    document.body.innerHTML = ''
  })

  const layers = (wrapper) => wrapper.findAll('[data-background-layer]').map((l) => l.attributes('data-background-layer'))

  it.each([
    ['solid-carbon', 'solid', ['preview']],
    ['gradient-ocean', 'gradient', ['preview']],
    ['galaxy', 'galaxy', ['stars']],
    ['shooting-stars', 'shooting-stars', ['stars', 'shooting-stars']],
    ['not-a-background', 'solid', ['preview']],
    // A backdrop of the other mode than the theme's gives way to the theme's colour.
    ['solid-carbon', 'solid', ['theme-colour'], 'light'],
    ['solid-paper', 'solid', ['theme-colour'], 'mykestrix'],
    ['darkveil', 'darkveil', ['theme-colour'], 'sky-light'],
    ['solid-paper', 'solid', ['preview'], 'sky-light'],
    ['gradient-mint', 'gradient', ['preview'], 'peach-light'],
    ['telemetry-grid-dark', 'gradient', ['theme-colour'], 'telemetry-light'],
    ['galaxy', 'galaxy', ['stars'], 'light'],
  ])('draws %s as a %s backdrop', async (id, type, expected, theme = DEFAULT_THEME) => {
    const settings = useSettingsStore()
    settings.settings = { ...settings.settings, background: id, theme }
    const wrapper = mount(AppBackground, { attachTo: document.body })
    await flushPromises()
    expect(wrapper.attributes('data-background-type')).toBe(type)
    expect(layers(wrapper)).toEqual(expected)
    wrapper.unmount()
  })

  it('leaves the veil layer empty and says so when there is no WebGL', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null)
    const settings = useSettingsStore()
    settings.settings = { ...settings.settings, background: 'darkveil' }
    const wrapper = mount(AppBackground, { attachTo: document.body })
    await vi.dynamicImportSettled()
    await flushPromises()
    const veil = wrapper.find('[data-background-layer="darkveil"]')
    expect(veil.attributes('data-webgl')).toBe('unavailable')
    expect(veil.find('canvas').exists()).toBe(false)
    expect(warn).toHaveBeenCalledWith('DarkVeil: WebGL is not available:', expect.any(Error))
    wrapper.unmount()
    vi.restoreAllMocks()
  })

  it('stops the shooting stars when another background is chosen', async () => {
    const settings = useSettingsStore()
    settings.settings = { ...settings.settings, background: 'shooting-stars' }
    const wrapper = mount(AppBackground, { attachTo: document.body })
    await flushPromises()
    expect(wrapper.findAll('[data-shooting-star]'), 'one star at the start').toHaveLength(1)
    await vi.advanceTimersByTimeAsync(DELAY_MAX_MS * 2)
    expect(vi.getTimerCount(), 'the next star and the next frame are due').toBe(2)

    settings.settings = { ...settings.settings, background: 'solid-navy' }
    await flushPromises()
    expect(wrapper.findAll('[data-shooting-star]')).toHaveLength(0)
    expect(vi.getTimerCount(), 'no star timer or frame is left').toBe(0)
    wrapper.unmount()
  })
})
