// The cast options the page edits, in the back end's snake_case keys. Keys left unset are
// not sent, so the back end applies its own defaults for them.

const FLAGS_OFF = [
  'fullscreen', 'always_on_top', 'borderless', 'show_touches', 'no_control', 'turn_screen_off', 'no_audio',
  'audio_dup', 'power_off_on_close', 'print_fps', 'prefer_text', 'no_key_repeat', 'no_power_on',
  'no_clipboard_autosync', 'no_video_playback', 'no_audio_playback', 'force_adb_forward',
]

const UNSET = [
  'video_codec', 'crop', 'audio_codec', 'audio_source', 'window_title', 'start_app', 'time_limit', 'keyboard_mode',
  'mouse_mode', 'video_source', 'display_orientation', 'audio_bit_rate', 'audio_buffer', 'display_id', 'new_display',
  'window_x', 'window_y', 'window_width', 'window_height', 'gamepad_mode', 'push_target', 'tcpip',
]

// Present only once Reset has been pressed.
const AFTER_RESET = ['record_path', 'camera_id', 'camera_facing', 'camera_size', 'camera_fps']

function baseOptions() {
  const options = { max_size: 1080, bit_rate: 8, max_fps: 60, rotation: 0, stay_awake: true }
  for (const key of FLAGS_OFF) options[key] = false
  for (const key of UNSET) options[key] = undefined
  return options
}

export const initialCastOptions = () => baseOptions()

export function resetCastOptions() {
  const options = { ...baseOptions(), otg_mode: false }
  for (const key of AFTER_RESET) options[key] = undefined
  return options
}

// What start_cast receives: the set keys and the serial. A field typed in and emptied again
// holds "" and counts as unset, so it never reaches the back end as a text it would refuse
// (time_limit) or pass on empty (window_title).
export function castOptionsToSend(options, serial) {
  const sent = {}
  for (const [key, value] of Object.entries(options)) {
    if (value === undefined || value === null || value === '') continue
    sent[key] = key === 'time_limit' ? Number(value) : value
  }
  sent.serial = serial
  return sent
}

// A port field read as a decimal whole number; `fallback` when that gives nothing.
export function portOf(text, fallback) {
  const port = Number.parseInt(String(text ?? ''), 10)
  return Number.isNaN(port) ? fallback : port
}

export const SELECTS = {
  max_size: [[720, '720p'], [1080, '1080p'], [1440, '1440p'], [1920, '1920p'], [2160, '4K']],
  bit_rate: [[2, '2 Mbps'], [4, '4 Mbps'], [8, '8 Mbps'], [16, '16 Mbps'], [32, '32 Mbps']],
  max_fps: [[30, '30 FPS'], [60, '60 FPS'], [90, '90 FPS'], [120, '120 FPS']],
  rotation: [[0, 'Auto'], [1, '90°'], [2, '180°'], [3, '270°']],
  video_codec: [['h264', 'H.264']],
  audio_codec: [['opus', 'Opus'], ['aac', 'AAC']],
  audio_source: [['output', 'Output'], ['playback', 'Playback'], ['mic', 'Microphone']],
  input_mode: [['sdk', 'SDK'], ['uhid', 'UHID'], ['disabled', 'Disabled']],
}
