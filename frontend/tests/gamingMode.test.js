import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMusic } from '../src/pages/gameLauncher/music.js'
import { BUTTON, columnsFor, createGamingMode, moveTarget, READY_MS, stickDirection } from '../src/pages/gameLauncher/gamingMode.js'
import { createSounds, SOUNDS } from '../src/pages/gameLauncher/sounds.js'

describe('focus moves', () => {
  it.each([
    ['down from the fifth of 7 stays put', 4, 'down', 4],
    ['down from the third of 7 goes to the seventh', 2, 'down', 6],
    ['down from the fourth of 7 stays put', 3, 'down', 3],
    ['up from the sixth goes to the second', 5, 'up', 1],
    ['up from the first row stays put', 2, 'up', 2],
    ['right from the last stays put', 6, 'right', 6],
    ['right moves on', 3, 'right', 4],
    ['left from the first stays put', 0, 'left', 0],
  ])('%s (4 columns)', (_name, from, direction, to) => expect(moveTarget(from, direction, 7, 4)).toBe(to))

  it.each([[1280, 5], [1279, 4], [1024, 4], [1023, 3], [768, 3], [767, 2]])('%i pixels wide: %i columns', (width, columns) =>
    expect(columnsFor(width)).toBe(columns))

  it.each([
    ['right past the threshold', 0, 0, 0.31, 'right'],
    ['exactly the threshold does not move', 0, 0, 0.3, null],
    ['held right does not move again', 0, 0.8, 0.9, null],
    ['left past the threshold', 0, 0, -0.5, 'left'],
    ['from right straight to left', 0, 0.9, -0.9, 'left'],
    ['down on the vertical axis', 1, 0.1, 0.6, 'down'],
    ['up on the vertical axis', 1, 0, -0.6, 'up'],
    ['the right stick does not move the focus', 2, 0, 1, null],
  ])('stick: %s', (_name, axis, previous, value, want) => expect(stickDirection(axis, previous, value)).toBe(want))
})

// The controller over doubles: a list of 7 games, a recording window, sounds and music.
function harness({ width = 1100, startFails = false } = {}) {
  const list = Array.from({ length: 7 }, (_, i) => ({ id: `g${i + 1}`, name: `Game ${i + 1}` }))
  let selected = null
  let open = false
  let clock = 1000
  const handlers = {}
  const deps = {
    games: () => list,
    selected: () => selected,
    select: (id) => { selected = id },
    dialogs: { anyOpen: () => open, closeAll: vi.fn(() => { open = false }), openSettings: vi.fn() },
    actions: { launch: vi.fn(), toggleFavorite: vi.fn() },
    appWindow: { setFullscreen: vi.fn(async () => null) },
    sounds: { play: vi.fn(), close: vi.fn() },
    music: { play: vi.fn(), stop: vi.fn(), release: vi.fn(), setVolume: vi.fn() },
    invoke: vi.fn(async (cmd) => {
      if (startFails && cmd === 'start_gamepad_listener') throw 'no SDL'
      return null
    }),
    listen: vi.fn(async (name, handler) => {
      handlers[name] = handler
      return () => { delete handlers[name] }
    }),
    toast: { success: vi.fn(), info: vi.fn() },
    logger: { info: vi.fn(), warn: vi.fn(), error: vi.fn() },
    now: () => clock,
    width: () => width,
  }
  const mode = createGamingMode(deps)
  const press = (button) => {
    handlers['gamepad-button']({ payload: { event_type: 'button_pressed', button, axis: null, value: null } })
    handlers['gamepad-button']({ payload: { event_type: 'button_released', button, axis: null, value: null } })
  }
  const stick = (axis, value) => handlers['gamepad-axis']({ payload: { event_type: 'axis_changed', button: null, axis, value } })
  const key = (k, extra = {}) => {
    const event = { key: k, ctrlKey: false, altKey: false, metaKey: false, preventDefault: vi.fn(), ...extra }
    mode.onKey(event)
    return event
  }
  return {
    mode, deps, list, handlers, press, stick, key,
    advance: (ms) => { clock += ms },
    setSelected: (id) => { selected = id },
    selected: () => selected,
    openDialog: () => { open = true },
    sounds: () => deps.sounds.play.mock.calls.map((c) => c[0]),
  }
}

describe('gaming mode', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('A outside the mode enters it full screen on the selected game; A again launches the focused game', async () => {
    const h = harness()
    await h.mode.startGamepad()
    h.setSelected('g3')
    h.press(BUTTON.A)
    expect(h.mode.state).toMatchObject({ on: true, entering: true, ready: false, focus: 2 })
    await vi.advanceTimersByTimeAsync(0)
    expect(h.deps.appWindow.setFullscreen).toHaveBeenCalledWith(true)
    await vi.advanceTimersByTimeAsync(100)
    expect(h.sounds()).toEqual(['enter'])
    await vi.advanceTimersByTimeAsync(1100)
    expect(h.mode.state.entering).toBe(false)
    expect(h.deps.music.play).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(READY_MS - 1200)
    expect(h.mode.state.ready).toBe(true)
    expect(h.deps.music.play).toHaveBeenCalledTimes(1)

    h.press(BUTTON.A)
    expect(h.deps.actions.launch).toHaveBeenCalledWith(h.list[2])
    expect(h.sounds()).toEqual(['enter', 'select'])

    h.press(BUTTON.B)
    expect(h.mode.state).toMatchObject({ on: false, ready: false })
    expect(h.deps.music.stop).toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(0)
    expect(h.deps.appWindow.setFullscreen).toHaveBeenLastCalledWith(false)
    expect(h.sounds().at(-1)).toBe('exit')
  })

  it('an unknown selection focuses the first game and selects it', () => {
    const h = harness()
    h.setSelected('gone')
    h.mode.enter()
    expect(h.mode.state.focus).toBe(0)
    expect(h.selected()).toBe('g1')
  })

  it('the d-pad moves over 4 columns, selects the focused game and plays navigate only on a move', async () => {
    const h = harness({ width: 1100 })
    await h.mode.startGamepad()
    h.mode.enter()
    const steps = [[BUTTON.RIGHT, 1], [BUTTON.RIGHT, 2], [BUTTON.DOWN, 6], [BUTTON.DOWN, 6], [BUTTON.UP, 2], [BUTTON.LEFT, 1], [BUTTON.UP, 1]]
    for (const [button, focus] of steps) {
      h.press(button)
      expect(h.mode.state.focus, `button ${button}`).toBe(focus)
      expect(h.selected()).toBe(h.list[focus].id)
    }
    expect(h.sounds().filter((s) => s === 'navigate')).toHaveLength(5)
  })

  it('a held press counts once: a second pressed event without a release does nothing', async () => {
    const h = harness()
    await h.mode.startGamepad()
    h.mode.enter()
    const down = { payload: { event_type: 'button_pressed', button: BUTTON.RIGHT } }
    h.handlers['gamepad-button'](down)
    h.handlers['gamepad-button'](down)
    expect(h.mode.state.focus).toBe(1)
    h.handlers['gamepad-button']({ payload: { event_type: 'button_pressed', button: null } })
    expect(h.mode.state.buttons.filter(Boolean)).toHaveLength(1)
  })

  it('with a dialog open only B acts, and it closes the dialog instead of leaving', async () => {
    const h = harness()
    await h.mode.startGamepad()
    h.mode.enter()
    h.openDialog()
    for (const button of [BUTTON.A, BUTTON.X, BUTTON.Y, BUTTON.RIGHT, BUTTON.START]) h.press(button)
    expect(h.deps.actions.launch).not.toHaveBeenCalled()
    expect(h.deps.actions.toggleFavorite).not.toHaveBeenCalled()
    expect(h.mode.state).toMatchObject({ focus: 0, musicOn: true })
    h.press(BUTTON.B)
    expect(h.deps.dialogs.closeAll).toHaveBeenCalledTimes(1)
    expect(h.mode.state.on).toBe(true)
  })

  it('a stick held right moves once; the next move needs it back inside ±0.3 and 150 ms', async () => {
    const h = harness()
    await h.mode.startGamepad()
    h.mode.enter()
    const steps = [
      ['out to the right', 0, 0, 0.9, 1],
      ['held further', 500, 0, 1.0, 1],
      ['back inside', 0, 0, 0.1, 1],
      ['out again after 500 ms', 0, 0, 0.9, 2],
      ['back inside again', 0, 0, 0.1, 2],
      ['out again within 150 ms', 100, 0, 0.9, 2],
      ['back inside once more', 0, 0, 0, 2],
      ['out 160 ms after the last move', 60, 0, 0.9, 3],
      ['down where no row is below', 200, 1, 0.7, 3],
      ['from right straight to left', 200, 0, -0.7, 2],
      ['vertical back inside', 0, 1, 0, 2],
      ['down a row', 200, 1, 0.7, 6],
    ]
    for (const [name, wait, axis, value, focus] of steps) {
      h.advance(wait)
      h.stick(axis, value)
      expect(h.mode.state.focus, name).toBe(focus)
    }
  })

  it('X edits, Y favourites, LB/RB change the volume within 0 and 1, Select and Start switch sounds and music', async () => {
    const h = harness()
    await h.mode.startGamepad()
    h.mode.enter()
    h.press(BUTTON.X)
    expect(h.deps.dialogs.openSettings).toHaveBeenCalledWith(h.list[0])
    h.press(BUTTON.Y)
    expect(h.deps.actions.toggleFavorite).toHaveBeenCalledWith(h.list[0])
    h.press(BUTTON.LB)
    h.press(BUTTON.LB)
    expect(h.mode.state.volume).toBe(0)
    for (let i = 0; i < 12; i++) h.press(BUTTON.RB)
    expect(h.mode.state.volume).toBe(1)
    expect(h.deps.music.setVolume).toHaveBeenLastCalledWith(1)
    h.press(BUTTON.START)
    expect(h.mode.state.musicOn).toBe(false)
    expect(h.deps.music.stop).toHaveBeenCalled()
    h.press(BUTTON.START)
    expect(h.deps.music.play).toHaveBeenCalled()
    h.press(BUTTON.SELECT)
    const before = h.sounds().length
    h.press(BUTTON.RIGHT)
    expect(h.sounds()).toHaveLength(before)
  })

  it('keys: F11 and Ctrl+F toggle, Escape leaves, the others act only in the mode and keep the default action', () => {
    const h = harness()
    expect(h.key('ArrowRight').preventDefault).not.toHaveBeenCalled()
    expect(h.key('Escape').preventDefault).not.toHaveBeenCalled()
    expect(h.key('F11').preventDefault).toHaveBeenCalled()
    expect(h.mode.state.on).toBe(true)
    h.key('ArrowRight')
    h.key('ArrowDown')
    expect(h.mode.state.focus).toBe(5)
    expect(h.selected()).toBe('g6')
    h.key('Enter')
    expect(h.deps.actions.launch).toHaveBeenCalledWith(h.list[5])
    h.key('e')
    expect(h.deps.dialogs.openSettings).toHaveBeenCalledWith(h.list[5])
    h.key('F')
    expect(h.deps.actions.toggleFavorite).toHaveBeenCalledWith(h.list[5])
    for (const k of ['+', '=', '=']) h.key(k)
    expect(h.mode.state.volume).toBeCloseTo(0.4)
    for (const k of ['-', '_']) h.key(k)
    expect(h.mode.state.volume).toBeCloseTo(0.2)
    h.key('m')
    expect(h.mode.state.musicOn).toBe(false)
    h.key('s')
    expect(h.mode.state.uiSounds).toBe(false)
    expect(h.key('x').preventDefault).not.toHaveBeenCalled()
    h.key('Escape')
    expect(h.mode.state.on).toBe(false)
    h.key('f', { ctrlKey: true })
    expect(h.mode.state.on).toBe(true)
    h.key('F11')
    expect(h.mode.state.on).toBe(false)
  })

  it('a disconnect releases the buttons and rests the sticks; connection changes are logged and toasted', async () => {
    const h = harness()
    await h.mode.startGamepad()
    expect(h.deps.logger.info).toHaveBeenCalledWith('GameLauncher', 'Native gamepad listener started')
    h.handlers['gamepad-connected']({ payload: 'Kestrix Pad' })
    expect(h.mode.state.connected).toBe(true)
    expect(h.deps.toast.success).toHaveBeenCalledWith('Gamepad connected', { description: 'Kestrix Pad' })
    h.handlers['gamepad-button']({ payload: { event_type: 'button_pressed', button: 4 } })
    h.stick(1, 0.8)
    h.handlers['gamepad-disconnected']({ payload: null })
    expect(h.mode.state.connected).toBe(false)
    expect(h.mode.state.buttons.every((b) => !b)).toBe(true)
    expect(h.mode.state.axes).toEqual([0, 0, 0, 0])
    expect(h.deps.toast.info).toHaveBeenCalledWith('Gamepad disconnected')
  })

  it('a failed start is logged only; leaving the page ends the subscriptions, the listener and the music', async () => {
    const failed = harness({ startFails: true })
    await failed.mode.startGamepad()
    expect(failed.deps.logger.error).toHaveBeenCalledWith('GameLauncher', 'Failed to initialize native gamepad', { error: 'no SDL' })

    const h = harness()
    await h.mode.startGamepad()
    expect(Object.keys(h.handlers).sort()).toEqual(['gamepad-axis', 'gamepad-button', 'gamepad-connected', 'gamepad-disconnected'])
    h.mode.enter()
    h.mode.dispose()
    await vi.advanceTimersByTimeAsync(0)
    expect(h.deps.appWindow.setFullscreen).toHaveBeenLastCalledWith(false)
    expect(h.mode.state.on).toBe(false)
    await vi.advanceTimersByTimeAsync(READY_MS)
    expect(h.deps.music.play, 'no music after the page is gone').not.toHaveBeenCalled()
    expect(h.sounds(), 'no enter sound after the page is gone').toEqual([])
    expect(Object.keys(h.handlers)).toEqual([])
    expect(h.deps.invoke).toHaveBeenLastCalledWith('stop_gamepad_listener')
    expect(h.deps.music.release).toHaveBeenCalled()
    expect(h.deps.sounds.close).toHaveBeenCalled()
  })

  it('a session that ends in the mode with music on restarts the music', () => {
    const h = harness()
    h.mode.sessionEnded()
    expect(h.deps.music.play).not.toHaveBeenCalled()
    h.mode.enter()
    h.mode.sessionEnded()
    expect(h.deps.music.play).toHaveBeenCalledTimes(1)
    h.mode.setMusic(false)
    h.mode.sessionEnded()
    expect(h.deps.music.play).toHaveBeenCalledTimes(1)
  })
})

describe('interface sounds', () => {
  // A web audio double that records what each sound schedules.
  function audioDouble() {
    const log = []
    const param = (owner, name) => ({
      setValueAtTime: (v, t) => log.push([owner, name, 'set', v, t]),
      linearRampToValueAtTime: (v, t) => log.push([owner, name, 'linear', v, t]),
      exponentialRampToValueAtTime: (v, t) => log.push([owner, name, 'exp', v, t]),
    })
    let n = 0
    const context = {
      currentTime: 10,
      destination: {},
      createGain: () => ({ gain: param('gain', 'gain'), connect: () => {} }),
      createBiquadFilter: () => ({ frequency: param('filter', 'frequency'), connect: () => {} }),
      createOscillator: () => {
        const id = `osc${++n}`
        return { frequency: param(id, 'frequency'), connect: () => {}, start: (t) => log.push([id, 'start', t]), stop: (t) => log.push([id, 'stop', t]) }
      },
      close: vi.fn(async () => {}),
    }
    return { context, log }
  }

  it('navigate glides 800 → 1200 → 600 Hz through a 2 kHz low-pass and stops at 100 ms', () => {
    const { context, log } = audioDouble()
    const sounds = createSounds({ createContext: () => context })
    sounds.play('navigate')
    const near = (entry) => entry.map((v) => (typeof v === 'number' ? Math.round(v * 1000) / 1000 : v))
    expect(log.map(near)).toEqual([
      ['gain', 'gain', 'set', 0, 10], ['gain', 'gain', 'linear', 0.08, 10.01], ['gain', 'gain', 'exp', 0.001, 10.08],
      ['filter', 'frequency', 'set', 2000, 10],
      ['osc1', 'frequency', 'set', 800, 10], ['osc1', 'frequency', 'exp', 1200, 10.03], ['osc1', 'frequency', 'exp', 600, 10.06],
      ['osc1', 'start', 10], ['osc1', 'stop', 10.1],
    ])
  })

  it('select starts its second tone 50 ms later; every sound stops where its table says', () => {
    const { context, log } = audioDouble()
    const sounds = createSounds({ createContext: () => context })
    sounds.play('select')
    expect(log.filter((e) => e[1] === 'start').map((e) => [e[0], Math.round((e[2] - 10) * 1000)])).toEqual([['osc1', 0], ['osc2', 50]])
    expect(Object.fromEntries(Object.entries(SOUNDS).map(([k, v]) => [k, v.stop]))).toEqual({ navigate: 0.1, select: 0.3, enter: 0.5, exit: 0.5, favorite: 0.35 })
  })

  it('one output for every sound, closed once; no audio output is no error', () => {
    const { context } = audioDouble()
    const make = vi.fn(() => context)
    const sounds = createSounds({ createContext: make })
    sounds.play('enter')
    sounds.play('exit')
    expect(make).toHaveBeenCalledTimes(1)
    sounds.close()
    expect(context.close).toHaveBeenCalledTimes(1)
    const silent = createSounds({ createContext: () => { throw new Error('no audio device') } })
    expect(() => silent.play('favorite')).not.toThrow()
  })
})

describe('the gaming music', () => {
  // A media element double: what the music does to it.
  function element() {
    const calls = []
    return {
      calls, paused: true, src: 'track.ogg',
      play() { calls.push('play'); this.paused = false; return Promise.resolve() },
      pause() { calls.push('pause'); this.paused = true },
      load() { calls.push('load') },
      removeAttribute(name) { calls.push(`remove ${name}`); if (name === 'src') this.src = '' },
    }
  }

  it('stopping keeps the track; releasing takes its source away, and the next play makes a new element', () => {
    const made = []
    const music = createMusic({ createAudio: () => { const e = element(); made.push(e); return e } })
    music.release() // nothing played yet: nothing to do
    expect(made).toEqual([])
    music.play()
    music.stop()
    expect(made[0].src).toBe('track.ogg')
    expect(music.isPlaying()).toBe(false)
    music.play()
    music.release()
    expect(made[0].calls.slice(-3)).toEqual(['pause', 'remove src', 'load'])
    expect(made[0].src).toBe('')
    expect(music.isPlaying()).toBe(false)
    music.play()
    expect(made).toHaveLength(2)
    expect(music.isPlaying()).toBe(true)
  })
})
