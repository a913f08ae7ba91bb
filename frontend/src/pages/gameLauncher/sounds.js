// The gaming mode's interface sounds, synthesised with the web audio interface on one audio
// output made on first use. Playing never fails outward: audio errors are swallowed.

// Each sound: its oscillators (frequency steps in seconds from the start), its loudness
// envelope and where it stops.
export const SOUNDS = {
  navigate: {
    tones: [{ start: 0, frequency: 800, glide: [[1200, 0.03], [600, 0.06]] }],
    lowpass: 2000, peak: 0.08, attack: 0.01, decay: 0.08, stop: 0.1,
  },
  select: {
    tones: [{ start: 0, frequency: 880 }, { start: 0.05, frequency: 1108.73 }],
    peak: 0.12, attack: 0.02, decay: 0.25, stop: 0.3,
  },
  enter: { tones: [{ start: 0, frequency: 523.25, steps: [[659.25, 0.15]] }], peak: 0.06, attack: 0.05, decay: 0.4, stop: 0.5 },
  exit: { tones: [{ start: 0, frequency: 659.25, steps: [[523.25, 0.15]] }], peak: 0.06, attack: 0.05, decay: 0.4, stop: 0.5 },
  favorite: { tones: [{ start: 0, frequency: 1568, steps: [[2093, 0.08]] }], peak: 0.1, attack: 0.02, decay: 0.3, stop: 0.35 },
}

export function createSounds({ createContext = () => new AudioContext() } = {}) {
  let context = null

  function play(name) {
    const sound = SOUNDS[name]
    if (!sound) return
    try {
      context ??= createContext()
      const t0 = context.currentTime
      const gain = context.createGain()
      gain.gain.setValueAtTime(0, t0)
      gain.gain.linearRampToValueAtTime(sound.peak, t0 + sound.attack)
      gain.gain.exponentialRampToValueAtTime(0.001, t0 + sound.decay)
      let out = gain
      if (sound.lowpass) {
        const filter = context.createBiquadFilter()
        filter.type = 'lowpass'
        filter.frequency.setValueAtTime(sound.lowpass, t0)
        filter.connect(gain)
        out = filter
      }
      gain.connect(context.destination)
      for (const tone of sound.tones) {
        const osc = context.createOscillator()
        osc.type = 'sine'
        osc.frequency.setValueAtTime(tone.frequency, t0 + tone.start)
        for (const [frequency, at] of tone.glide ?? []) osc.frequency.exponentialRampToValueAtTime(frequency, t0 + at)
        for (const [frequency, at] of tone.steps ?? []) osc.frequency.setValueAtTime(frequency, t0 + at)
        osc.connect(out)
        osc.start(t0 + tone.start)
        osc.stop(t0 + sound.stop)
      }
    } catch {
      // No audio output (or a refused one): the interface goes on silently.
    }
  }

  function close() {
    const open = context
    context = null
    try {
      open?.close()?.catch?.(() => {})
    } catch {
      // already closed
    }
  }

  return { play, close }
}
