// The gaming mode's background music: the embedded loop, played at the current volume. A
// refused playback (no audio output, autoplay rules) is ignored.
import trackUrl from '../../assets/gaming-music.ogg'

export function createMusic({ createAudio = () => new Audio(trackUrl) } = {}) {
  let audio = null
  let volume = 0.1

  return {
    play() {
      try {
        audio ??= createAudio()
        audio.loop = true
        audio.volume = volume
        audio.play()?.catch?.(() => {})
      } catch {
        // no playback here
      }
    },
    // Stops and rewinds.
    stop() {
      if (!audio) return
      audio.pause()
      audio.currentTime = 0
    },
    // Stops and lets the track go: a media element keeps its decoder and buffers until its
    // source is taken away, long after the page that played it has gone.
    release() {
      if (!audio) return
      audio.pause()
      audio.removeAttribute('src')
      audio.load()
      audio = null
    },
    setVolume(value) {
      volume = value
      if (audio) audio.volume = value
    },
    isPlaying: () => Boolean(audio && !audio.paused),
  }
}
