// Synthesises the gaming mode's background loop (src/assets/gaming-music.ogg): eight seconds of
// soft chords and an arpeggio at 120 beats a minute, made sample by sample so the loop joins
// without a click, then encoded to Ogg Vorbis by ffmpeg. Run it again only to change the track.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const RATE = 22050
const SECONDS = 8
const BEAT = 0.5
const note = (semitones) => 220 * 2 ** (semitones / 12) // from A3
// Am, F, C, G: two seconds each, as semitones above A3.
const CHORDS = [[0, 3, 7], [-4, 0, 3], [3, 7, 10], [-2, 2, 5]]

const samples = new Float32Array(RATE * SECONDS)
for (let i = 0; i < samples.length; i++) {
  const t = i / RATE
  const chord = CHORDS[Math.floor(t / 2) % CHORDS.length]
  const inChord = t % 2
  // The pad swells in and out over its two seconds, so chord changes are smooth.
  const swell = Math.sin((Math.PI * inChord) / 2) ** 2
  let v = 0
  for (const s of chord) v += 0.12 * swell * Math.sin(2 * Math.PI * note(s - 12) * t)
  // Eighth-note arpeggio an octave up, each note decaying fast.
  const step = Math.floor(t / (BEAT / 2))
  const since = t - step * (BEAT / 2)
  v += 0.1 * Math.exp(-since * 9) * Math.sin(2 * Math.PI * note(chord[step % 3] + 12) * t)
  // A soft pulse on each beat.
  const beatSince = t % BEAT
  v += 0.08 * Math.exp(-beatSince * 30) * Math.sin(2 * Math.PI * 55 * t)
  samples[i] = Math.max(-1, Math.min(1, v))
}

const wav = Buffer.alloc(44 + samples.length * 2)
wav.write('RIFF', 0); wav.writeUInt32LE(36 + samples.length * 2, 4); wav.write('WAVE', 8)
wav.write('fmt ', 12); wav.writeUInt32LE(16, 16); wav.writeUInt16LE(1, 20); wav.writeUInt16LE(1, 22)
wav.writeUInt32LE(RATE, 24); wav.writeUInt32LE(RATE * 2, 28); wav.writeUInt16LE(2, 32); wav.writeUInt16LE(16, 34)
wav.write('data', 36); wav.writeUInt32LE(samples.length * 2, 40)
samples.forEach((s, i) => wav.writeInt16LE(Math.round(s * 32767), 44 + i * 2))

const dir = mkdtempSync(join(tmpdir(), 'mk-music-'))
try {
  const input = join(dir, 'loop.wav')
  writeFileSync(input, wav)
  const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'assets', 'gaming-music.ogg')
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', input, '-c:a', 'libvorbis', '-q:a', '1', '-map_metadata', '-1', '-fflags', '+bitexact', out])
} finally {
  rmSync(dir, { recursive: true, force: true })
}
