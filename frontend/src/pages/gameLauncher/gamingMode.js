// The full-screen gaming mode of the game launcher: its state, the focus moves over the
// page's list, the gamepad and keyboard bindings, the sounds and the music. The page passes
// its dependencies in, so tests drive it with doubles.
import { reactive } from 'vue'
import { CATEGORY } from './library.js'

export const BUTTON_COUNT = 17
export const AXIS_COUNT = 4
export const STICK_THRESHOLD = 0.3
export const STICK_REPEAT_MS = 150
export const ENTER_SOUND_MS = 100
export const INTRO_MS = 1200
export const READY_MS = 1400

export const BUTTON = { A: 0, B: 1, X: 2, Y: 3, LB: 4, RB: 5, SELECT: 8, START: 9, UP: 12, DOWN: 13, LEFT: 14, RIGHT: 15 }

export const columnsFor = (width) => (width >= 1280 ? 5 : width >= 1024 ? 4 : width >= 768 ? 3 : 2)

// Where a move from `index` lands in a list of `count` games laid out in `columns`.
export function moveTarget(index, direction, count, columns) {
  switch (direction) {
    case 'right':
      return index < count - 1 ? index + 1 : index
    case 'left':
      return index > 0 ? index - 1 : index
    case 'down':
      return index + columns < count ? index + columns : index
    case 'up':
      return index - columns >= 0 ? index - columns : index
    default:
      return index
  }
}

// The direction a stick move from `previous` to `value` on `axis` asks for, or null: only a
// crossing of the threshold moves, so a held stick moves once.
export function stickDirection(axis, previous, value) {
  const [positive, negative] = axis === 0 ? ['right', 'left'] : axis === 1 ? ['down', 'up'] : [null, null]
  if (!positive) return null
  if (previous <= STICK_THRESHOLD && value > STICK_THRESHOLD) return positive
  if (previous >= -STICK_THRESHOLD && value < -STICK_THRESHOLD) return negative
  return null
}

const roundVolume = (v) => Math.min(1, Math.max(0, Math.round(v * 10) / 10))

const ARROWS = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right' }

// deps: games() the page's list; selected() / select(id) the page's selection; dialogs {anyOpen(),
// closeAll(), openSettings(game)}; actions {launch(game), toggleFavorite(game)}; appWindow
// {setFullscreen}; sounds {play, close}; music {play, stop, setVolume}; invoke, listen; toast,
// logger; timers {setTimeout}; now(); width() the window's inner width.
export function createGamingMode(deps) {
  const timers = deps.timers ?? globalThis
  const now = deps.now ?? (() => Date.now())
  const width = deps.width ?? (() => globalThis.innerWidth ?? 1280)
  const state = reactive({
    on: false,
    entering: false,
    ready: false,
    focus: 0,
    connected: false,
    buttons: Array(BUTTON_COUNT).fill(false),
    axes: Array(AXIS_COUNT).fill(0),
    lastMove: 0,
    uiSounds: true,
    musicOn: true,
    volume: 0.1,
  })
  let unlisteners = []
  let disposed = false

  // Nothing plays once the page is gone: a late timer would open a new audio output.
  const sound = (name) => {
    if (state.uiSounds && !disposed) deps.sounds.play(name)
  }
  const fullscreen = (on) => {
    Promise.resolve()
      .then(() => deps.appWindow.setFullscreen(on))
      .catch((error) => deps.logger.warn(CATEGORY, 'Failed to switch full screen', { error: String(error?.message ?? error) }))
  }
  const focused = () => deps.games()[state.focus]
  const selectFocused = () => {
    const game = focused()
    if (game) deps.select(game.id)
  }

  function enter() {
    state.on = true
    state.entering = true
    state.ready = false
    fullscreen(true)
    timers.setTimeout(() => sound('enter'), ENTER_SOUND_MS)
    const list = deps.games()
    const at = list.findIndex((g) => g.id === deps.selected())
    state.focus = at >= 0 ? at : 0
    selectFocused()
    timers.setTimeout(() => { state.entering = false }, INTRO_MS)
    timers.setTimeout(() => {
      if (!state.on) return
      state.ready = true
      if (state.musicOn) deps.music.play()
    }, READY_MS)
  }

  function leave() {
    sound('exit')
    deps.music.stop()
    state.ready = false
    state.entering = false
    state.on = false
    fullscreen(false)
  }

  const toggle = () => (state.on ? leave() : enter())

  function move(direction) {
    const list = deps.games()
    if (!state.on || list.length === 0) return
    const from = Math.min(state.focus, list.length - 1)
    const to = moveTarget(from, direction, list.length, columnsFor(width()))
    if (to !== state.focus) {
      state.focus = to
      sound('navigate')
    }
  }

  function launchFocused() {
    const game = focused()
    if (!game) return
    sound('select')
    deps.actions.launch(game)
  }
  function editFocused() {
    const game = focused()
    if (!game) return
    sound('select')
    deps.dialogs.openSettings(game)
  }
  function favoriteFocused() {
    const game = focused()
    if (!game) return
    sound('favorite')
    deps.actions.toggleFavorite(game)
  }

  function setMusic(on) {
    state.musicOn = on
    if (!on) deps.music.stop()
    else if (state.on) deps.music.play()
  }
  function changeVolume(delta) {
    state.volume = roundVolume(state.volume + delta)
    deps.music.setVolume(state.volume)
  }
  const toggleSounds = () => { state.uiSounds = !state.uiSounds }

  function pressButton(button) {
    if (deps.dialogs.anyOpen()) {
      if (button === BUTTON.B) deps.dialogs.closeAll()
      return
    }
    switch (button) {
      case BUTTON.A:
        if (state.on) launchFocused()
        else enter()
        return
      case BUTTON.B:
        if (state.on) leave()
        return
      case BUTTON.X:
        if (state.on) editFocused()
        return
      case BUTTON.Y:
        if (state.on) favoriteFocused()
        return
      case BUTTON.LB:
        changeVolume(-0.1)
        return
      case BUTTON.RB:
        changeVolume(0.1)
        return
      case BUTTON.SELECT:
        toggleSounds()
        return
      case BUTTON.START:
        setMusic(!state.musicOn)
        return
      case BUTTON.UP:
      case BUTTON.DOWN:
      case BUTTON.LEFT:
      case BUTTON.RIGHT:
        move({ [BUTTON.UP]: 'up', [BUTTON.DOWN]: 'down', [BUTTON.LEFT]: 'left', [BUTTON.RIGHT]: 'right' }[button])
        if (state.on) selectFocused()
        state.lastMove = now()
        return
      default:
    }
  }

  function onButton(payload) {
    const button = payload?.button
    if (button === null || button === undefined || button < 0 || button >= BUTTON_COUNT) return
    const pressed = payload.event_type === 'button_pressed'
    const was = state.buttons[button]
    state.buttons[button] = pressed
    if (pressed && !was) pressButton(button)
  }

  function onAxis(payload) {
    const axis = payload?.axis
    const value = payload?.value
    if (axis === null || axis === undefined || value === null || value === undefined || axis < 0 || axis >= AXIS_COUNT) return
    const previous = state.axes[axis]
    state.axes[axis] = value
    if (!state.on || now() - state.lastMove < STICK_REPEAT_MS) return
    const direction = stickDirection(axis, previous, value)
    if (!direction) return
    move(direction)
    selectFocused()
    state.lastMove = now()
  }

  function onConnected(name) {
    state.connected = true
    deps.logger.info(CATEGORY, `Gamepad connected: ${name}`)
    deps.toast.success('Gamepad connected', { description: name })
  }

  function onDisconnected() {
    state.connected = false
    state.buttons.fill(false)
    state.axes.fill(0)
    deps.logger.info(CATEGORY, 'Gamepad disconnected')
    deps.toast.info('Gamepad disconnected')
  }

  async function startGamepad() {
    try {
      await deps.invoke('start_gamepad_listener')
      deps.logger.info(CATEGORY, 'Native gamepad listener started')
      const subscriptions = [
        ['gamepad-connected', (e) => onConnected(e.payload)],
        ['gamepad-disconnected', () => onDisconnected()],
        ['gamepad-button', (e) => onButton(e.payload)],
        ['gamepad-axis', (e) => onAxis(e.payload)],
      ]
      for (const [name, handler] of subscriptions) {
        const unlisten = await deps.listen(name, handler)
        if (disposed) unlisten()
        else unlisteners.push(unlisten)
      }
    } catch (error) {
      deps.logger.error(CATEGORY, 'Failed to initialize native gamepad', { error: String(error?.message ?? error) })
    }
  }

  // Window keys; the caller skips them while a dialog is open.
  function onKey(event) {
    const key = event.key
    if (key === 'F11' || (event.ctrlKey && (key === 'f' || key === 'F'))) {
      event.preventDefault()
      toggle()
      return
    }
    if (key === 'Escape') {
      if (state.on) {
        event.preventDefault()
        leave()
      }
      return
    }
    if (!state.on || deps.games().length === 0 || event.ctrlKey || event.altKey || event.metaKey) return
    const lower = key.length === 1 ? key.toLowerCase() : key
    const bindings = {
      Enter: launchFocused,
      e: editFocused,
      f: favoriteFocused,
      m: () => setMusic(!state.musicOn),
      '+': () => changeVolume(0.1),
      '=': () => changeVolume(0.1),
      '-': () => changeVolume(-0.1),
      _: () => changeVolume(-0.1),
      s: toggleSounds,
    }
    const action = ARROWS[key] ? () => move(ARROWS[key]) : bindings[lower]
    if (!action) return
    event.preventDefault()
    action()
    selectFocused()
  }

  // A session that ends while the gaming mode and music are on brings the music back.
  function sessionEnded() {
    if (state.on && state.musicOn) deps.music.play()
  }

  // Leaving the page also leaves full screen: the other pages have no way back out of it.
  function dispose() {
    disposed = true
    if (state.on) {
      state.on = false
      state.ready = false
      state.entering = false
      fullscreen(false)
    }
    for (const unlisten of unlisteners.splice(0)) {
      try {
        unlisten()
      } catch {
        // already gone
      }
    }
    Promise.resolve()
      .then(() => deps.invoke('stop_gamepad_listener'))
      .catch(() => {})
    deps.music.release()
    deps.sounds.close()
  }

  return {
    state, enter, leave, toggle, move, onButton, onAxis, onKey, startGamepad, sessionEnded, dispose,
    setMusic, changeVolume, toggleSounds,
  }
}
