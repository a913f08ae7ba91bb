// The first-run tour: the welcome dialog's state, the guided tour itself and the one save
// that marks it completed. Made with its dependencies passed in, so tests drive it with a
// router and settings of their own: {settings (the settings store), router, onActiveChange,
// makeDriver (the tour library's `driver`, or a function answering its result later),
// afterRender, sleep, query, warn}.
import { reactive } from 'vue'
import { SETTING } from '../../stores/settingKeys.js'
import { POLL_MS, SIDEBAR_WAIT_MS, TARGET_WAIT_MS, TOUR_OPTIONS, TOUR_STEPS } from './tourSteps.js'

export function createFirstRunTour(deps) {
  const sleep = deps.sleep ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)))
  const query = deps.query ?? ((selector) => document.querySelector(selector))
  const warn = deps.warn ?? ((...args) => console.warn(...args))
  const { settings, router } = deps

  const state = reactive({ welcomeOpen: false, active: false, starting: false })
  let tour = null
  let unmounted = false
  let closing = false
  let moving = false
  let completion = null
  // The element each stop highlights, looked up just before the stop is shown; none
  // centres the popover.
  const targets = TOUR_STEPS.map(() => undefined)

  function setActive(active) {
    if (state.active === active) return
    state.active = active
    deps.onActiveChange?.(active)
  }

  // Always written, whatever autoSave says, and once per page however the tour ends.
  function markCompleted() {
    completion ??= settings.saveSetting(SETTING.FIRST_RUN_TOUR_COMPLETED, true)
    return completion
  }

  async function waitFor(selector, ms) {
    const deadline = Date.now() + ms
    for (;;) {
      const found = query(selector)
      if (found || unmounted || Date.now() >= deadline) return found ?? null
      await sleep(POLL_MS)
    }
  }

  // Opens the stop's page when it has one and waits for its target.
  async function prepare(index) {
    const step = TOUR_STEPS[index]
    if (step.route && router.currentRoute.value.path !== step.route) {
      await router.push(step.route)
      await deps.afterRender?.()
    }
    targets[index] = undefined
    if (!step.selector || unmounted) return
    const found = await waitFor(step.selector, TARGET_WAIT_MS)
    if (!found && !unmounted) warn(`Tour: target ${step.selector} was not ready`)
    targets[index] = found ?? undefined
  }

  async function show(index) {
    if (moving || closing || !tour) return
    moving = true
    try {
      await prepare(index)
      if (unmounted || closing || !tour) return
      tour.moveTo(index)
    } finally {
      moving = false
    }
  }

  const step = (delta) => { if (tour) show(tour.getActiveIndex() + delta) }

  function finish() {
    if (closing) return
    closing = true
    markCompleted()
    const running = tour
    tour = null
    running?.destroy()
    setActive(false)
  }

  function checkAndShow() {
    if (state.active || state.welcomeOpen) return
    if (settings.settings.firstRunTourCompleted) return
    setActive(true)
    state.welcomeOpen = true
  }

  function skip() {
    markCompleted()
    state.welcomeOpen = false
    setActive(false)
  }

  async function start() {
    if (state.starting || tour) return
    state.starting = true
    state.welcomeOpen = false
    try {
      const sidebar = await waitFor('#sidebar-nav', SIDEBAR_WAIT_MS)
      if (unmounted) return
      if (!sidebar) {
        warn('Tour: Sidebar not ready, skipping tour')
        markCompleted()
        setActive(false)
        return
      }
      const made = await deps.makeDriver({
        ...TOUR_OPTIONS,
        steps: TOUR_STEPS.map((step, i) => ({
          element: () => targets[i],
          popover: { title: step.title, description: step.description, side: step.side, align: step.align },
        })),
        onNextClick: () => step(1),
        onPrevClick: () => step(-1),
        onDoneClick: finish,
        // Nothing else should end it; if the library does, the tour is over all the same.
        onDestroyed: () => { if (!closing && !unmounted) finish() },
      })
      // The library loads with the first tour; the page may have gone meanwhile.
      if (unmounted) return
      tour = made
      await prepare(0)
      if (unmounted || !tour) return
      tour.drive(0)
    } finally {
      state.starting = false
    }
  }

  function unmount() {
    unmounted = true
    closing = true
    const running = tour
    tour = null
    running?.destroy()
    state.welcomeOpen = false
    setActive(false)
  }

  return { state, checkAndShow, skip, start, unmount, isRunning: () => tour !== null }
}
