// The moving stars of the "shooting-stars" background: a list of stars that enter at a random
// edge, speed up in size as they travel and leave once past the layer. The clock (timers and
// animation frames) and the randomness are passed in, so tests drive them by hand.
export const SPEED_MIN = 10
export const SPEED_MAX = 30
export const DELAY_MIN_MS = 1200
export const DELAY_MAX_MS = 4200
// How far past the layer's edge a star may travel before it is dropped, in pixels.
export const MARGIN = 20

const between = (random, low, high) => low + random() * (high - low)

// A new star on one of the four edges, heading into the layer.
export function newStar(id, width, height, random = Math.random) {
  const edge = Math.floor(random() * 4)
  const along = random()
  const speed = between(random, SPEED_MIN, SPEED_MAX)
  const star = { id, scale: 1, speed, distance: 0 }
  switch (edge) {
    case 0: return { ...star, x: along * width, y: 0, angle: 45 }
    case 1: return { ...star, x: width, y: along * height, angle: 135 }
    case 2: return { ...star, x: along * width, y: height, angle: 225 }
    default: return { ...star, x: 0, y: along * height, angle: 315 }
  }
}

// One frame: every star moves by its speed along its angle and grows with the distance it has
// travelled; stars more than MARGIN pixels outside the layer are gone.
export function advance(stars, width, height) {
  const moved = []
  for (const s of stars) {
    const rad = (s.angle * Math.PI) / 180
    const distance = s.distance + s.speed
    const next = { ...s, x: s.x + s.speed * Math.cos(rad), y: s.y + s.speed * Math.sin(rad), distance, scale: 1 + distance / 100 }
    if (next.x >= -MARGIN && next.x <= width + MARGIN && next.y >= -MARGIN && next.y <= height + MARGIN) moved.push(next)
  }
  return moved
}

// The running field: start() makes a star, schedules the next one and starts the per-frame
// update; stop() cancels both and clears the stars. `onChange` gets the list after each change.
export function createShootingStars({
  size, onChange, random = Math.random,
  setTimer = (fn, ms) => setTimeout(fn, ms), clearTimer = (t) => clearTimeout(t),
  requestFrame = (fn) => requestAnimationFrame(fn), cancelFrame = (f) => cancelAnimationFrame(f),
}) {
  let stars = []
  let nextId = 0
  let timer = null
  let frame = null
  const publish = () => onChange(stars)

  function spawn() {
    const { width, height } = size()
    stars = [...stars, newStar(nextId++, width, height, random)]
    publish()
    timer = setTimer(spawn, between(random, DELAY_MIN_MS, DELAY_MAX_MS))
  }

  function tick() {
    const { width, height } = size()
    stars = advance(stars, width, height)
    publish()
    frame = requestFrame(tick)
  }

  return {
    get running() { return timer !== null || frame !== null },
    get stars() { return stars },
    start() {
      if (timer !== null || frame !== null) return
      spawn()
      frame = requestFrame(tick)
    },
    stop() {
      if (timer !== null) clearTimer(timer)
      if (frame !== null) cancelFrame(frame)
      timer = null
      frame = null
      stars = []
      publish()
    },
  }
}
