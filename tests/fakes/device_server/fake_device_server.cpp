// A fake device server: the phone's side of mirroring, reached through the client's adb tunnel.

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "control_decoder.h"
#include "media_encoder.h"
#include "stream_writer.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int CLOSE_VIDEO_AFTER = 10;

// What the video stream looks like, from the mode's words and the client's parameters.
struct video_options {
  int width = 320;
  int height = 240;
  int fps = 30;
  bool h265 = false;
  bool close_early = false;
  bool new_session = false;    // a second session header after five packets
  std::string malformed;       // a broken stream start, by name
  std::int64_t start_pts = 0;  // µs, the first media packet's timestamp
};

// What the audio stream looks like.
struct audio_options {
  media_encoder::audio_codec codec = media_encoder::audio_codec::opus;
  double tone_hz = 440.0;
  std::string start;           // "disabled" or "config-error" in place of a stream
  std::int64_t start_pts = 0;  // µs
  std::int64_t gap_ms = 0;     // a pause in the stream, with its timestamps jumping as much
  int gap_after = 25;          // packets before the gap
};

// The mode is a list of words separated by commas: "close-video,size=1080x2400,fps=60".
bool has_word(const std::string& mode, const std::string& word) {
  std::size_t start = 0;
  while (start <= mode.size()) {
    std::size_t end = mode.find(',', start);
    if (end == std::string::npos) {
      end = mode.size();
    }
    if (mode.compare(start, end - start, word) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The value of "key=value" among the mode's words, or empty.
std::string word_value(const std::string& mode, const std::string& key) {
  std::size_t at = (',' + mode).find(',' + key + '=');
  if (at == std::string::npos) {
    return "";
  }
  std::size_t begin = at + key.size() + 1;
  return mode.substr(begin, mode.find(',', begin) - begin);
}

struct config {
  std::string state;
  std::string mode = "normal";
  std::string name = "Fake Phone";
  enum { connect, listen, list } tunnel = connect;
  std::uint16_t port = 0;
  std::vector<std::string> params;
  bool video = true;
  bool audio = true;
  bool control = true;
};

std::mutex log_mutex;
std::string log_path;

void log_event(const std::string& line) {
  std::lock_guard lock(log_mutex);
  std::ofstream(log_path, std::ios::app) << line << "\n";
}

// Set once the client went away; the main thread waits for it.
std::mutex gone_mutex;
std::condition_variable gone_cond;
bool client_gone = false;

void mark_client_gone(const char* why) {
  std::lock_guard lock(gone_mutex);
  if (!client_gone) {
    client_gone = true;
    log_event(std::string("client closed (") + why + ")");
  }
  gone_cond.notify_all();
}

// Waits for the client to close the stream (it stops reading after a broken stream), so
// that the bytes sent are all read first.
void mark_client_gone_after_read(int fd, const char* why) {
  char buf[256];
  while (recv(fd, buf, sizeof(buf), 0) > 0) {}
  mark_client_gone(why);
}

bool send_all(int fd, const void* data, std::size_t len) { return fake_stream::stream_writer(fd).raw(data, len); }

std::uint64_t media_pts(const encoded_packet& p) {
  std::uint64_t pts = p.pts_us > 0 ? static_cast<std::uint64_t>(p.pts_us) : 0;
  return pts | (p.key ? fake_stream::FLAG_KEY_FRAME : 0);
}

// Writes a malformed beginning of the video stream; true when the mode was one of them.
bool send_malformed(fake_stream::stream_writer& w, const video_options& v) {
  if (v.malformed == "unknown-codec") {
    w.codec_id(0x12345678);
  } else if (v.malformed == "no-session") {
    w.codec_id(fake_stream::CODEC_ID_H264);
    w.packet_header(0, 100);
  } else if (v.malformed == "zero-length") {
    w.codec_id(fake_stream::CODEC_ID_H264);
    w.session(static_cast<std::uint32_t>(v.width), static_cast<std::uint32_t>(v.height));
    w.packet_header(0, 0);
  } else if (v.malformed == "huge-length") {
    w.codec_id(fake_stream::CODEC_ID_H264);
    w.session(static_cast<std::uint32_t>(v.width), static_cast<std::uint32_t>(v.height));
    w.packet_header(0, 0xFFFFFFF0u);
  } else {
    return false;
  }
  log_event("sent " + v.malformed);
  return true;
}

void stream_video(int fd, const video_options& v) {
  fake_stream::stream_writer w(fd);
  if (send_malformed(w, v)) {
    mark_client_gone_after_read(fd, "video");
    return;
  }
  auto kind = v.h265 ? media_encoder::video_codec::h265 : media_encoder::video_codec::h264;
  std::unique_ptr<media_encoder> enc = media_encoder::create_video(v.width, v.height, v.fps, kind);
  if (!enc) {
    log_event("video encoder unavailable");
    w.codec_id(fake_stream::CODEC_ID_CONFIG_ERROR);
    return;
  }
  auto width = static_cast<std::uint32_t>(v.width);
  auto height = static_cast<std::uint32_t>(v.height);
  if (!w.codec_id(v.h265 ? fake_stream::CODEC_ID_H265 : fake_stream::CODEC_ID_H264) || !w.session(width, height) ||
      !w.packet(fake_stream::FLAG_CONFIG, enc->config())) {
    mark_client_gone("video");
    return;
  }
  int sent = 0;
  for (;;) {
    for (encoded_packet& p : enc->encode_next()) {
      p.pts_us += v.start_pts;
      if (!w.packet(media_pts(p), p.data)) {
        mark_client_gone("video");
        return;
      }
      ++sent;
      if (v.new_session && sent == 5 && !w.session(width, height, true)) {
        mark_client_gone("video");
        return;
      }
    }
    if (v.close_early && sent >= CLOSE_VIDEO_AFTER) {
      log_event("closing video");
      shutdown(fd, SHUT_RDWR);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / v.fps));
  }
}

std::uint32_t audio_codec_id(media_encoder::audio_codec codec) {
  switch (codec) {
    case media_encoder::audio_codec::aac:
      return fake_stream::CODEC_ID_AAC;
    case media_encoder::audio_codec::flac:
      return fake_stream::CODEC_ID_FLAC;
    case media_encoder::audio_codec::raw:
      return fake_stream::CODEC_ID_RAW;
    case media_encoder::audio_codec::opus:
      break;
  }
  return fake_stream::CODEC_ID_OPUS;
}

// Streams the tone at its real pace (an absolute schedule, so the rate does not drift).
void stream_audio(int fd, const audio_options& a) {
  fake_stream::stream_writer w(fd);
  if (a.start == "disabled" || a.start == "config-error") {
    w.codec_id(a.start == "disabled" ? fake_stream::CODEC_ID_DISABLED : fake_stream::CODEC_ID_CONFIG_ERROR);
    log_event("sent audio " + a.start);
    mark_client_gone_after_read(fd, "audio");
    return;
  }
  std::unique_ptr<media_encoder> enc = media_encoder::create_audio(a.codec, a.tone_hz);
  if (!enc) {
    log_event("audio encoder unavailable");
    w.codec_id(fake_stream::CODEC_ID_DISABLED);
    return;
  }
  bool has_config = a.codec != media_encoder::audio_codec::raw;
  if (!w.codec_id(audio_codec_id(a.codec)) || (has_config && !w.packet(fake_stream::FLAG_CONFIG, enc->config()))) {
    mark_client_gone("audio");
    return;
  }
  auto next = std::chrono::steady_clock::now();
  std::int64_t shift = a.start_pts;
  int sent = 0;
  for (;;) {
    for (encoded_packet& p : enc->encode_next()) {
      p.pts_us += shift;
      if (!w.packet(media_pts(p), p.data)) {
        mark_client_gone("audio");
        return;
      }
      if (++sent == a.gap_after && a.gap_ms > 0) {
        log_event("audio gap");
        shift += a.gap_ms * 1000;
        next += std::chrono::milliseconds(a.gap_ms);
      }
    }
    next += std::chrono::microseconds(enc->frame_duration_us());
    std::this_thread::sleep_until(next);
  }
}

// Writes to the control connection come from the reader (clipboard answers) and the script.
std::mutex control_write_mutex;

bool send_control(int fd, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(control_write_mutex);
  return send_all(fd, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> clipboard_msg(const std::string& text) {
  auto len = static_cast<std::uint32_t>(text.size());
  std::vector<std::uint8_t> out = {0, static_cast<std::uint8_t>(len >> 24), static_cast<std::uint8_t>(len >> 16),
                                   static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};
  for (char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

const char* const DEVICE_CLIPBOARD = "device clipboard";

// Set when the script closed the control connection: the other streams go on, so that only the
// client's control path sees the end.
std::atomic<bool> control_closed_by_script{false};

// Appends the raw bytes as hex to control.log and one decoded line per message to
// control_decoded.log; answers GET_CLIPBOARD with the device's clipboard.
void read_control(int fd, const std::string& state) {
  fake_control::control_decoder decoder;
  std::uint8_t buf[4096];
  for (;;) {
    ssize_t r = recv(fd, buf, sizeof(buf), 0);
    if (r <= 0) {
      if (!control_closed_by_script) {
        mark_client_gone("control");
      }
      return;
    }
    std::string hex;
    char byte[4];
    for (ssize_t i = 0; i < r; ++i) {
      std::snprintf(byte, sizeof(byte), "%02X ", buf[i]);
      hex += byte;
    }
    std::vector<std::string> lines = decoder.feed(buf, static_cast<std::size_t>(r));
    {
      std::lock_guard lock(log_mutex);
      std::ofstream(state + "/control.log", std::ios::app) << hex << "\n";
      std::ofstream decoded(state + "/control_decoded.log", std::ios::app);
      for (const std::string& line : lines) {
        decoded << line << "\n";
      }
    }
    if (decoder.clipboard_requested()) {
      send_control(fd, clipboard_msg(DEVICE_CLIPBOARD));
    }
  }
}

// uhid-output=ID:HEX[+ID:HEX...]: one UHID_OUTPUT message per item, in order, 100 ms apart
// (a virtual HID device's output report, such as the keyboard's LEDs: "1:02" is Caps Lock on).
void send_scripted_uhid_output(int fd, const std::string& spec) {
  std::size_t start = 0;
  while (start < spec.size()) {
    std::size_t end = spec.find('+', start);
    std::string item = spec.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? spec.size() : end + 1;
    std::size_t colon = item.find(':');
    if (colon == std::string::npos) {
      log_event("bad uhid-output item " + item);
      continue;
    }
    unsigned id = static_cast<unsigned>(std::strtoul(item.substr(0, colon).c_str(), nullptr, 10));
    std::string hex = item.substr(colon + 1);
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      data.push_back(static_cast<std::uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    std::vector<std::uint8_t> msg = {2, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id),
                                     static_cast<std::uint8_t>(data.size() >> 8),
                                     static_cast<std::uint8_t>(data.size())};
    msg.insert(msg.end(), data.begin(), data.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send_control(fd, msg);
    log_event("sent uhid output " + item);
  }
}

// The scripted device side of the control connection, half a second after the start:
// device-msg=clipboard (written a byte at a time), two (an acknowledgement and a clipboard in
// one write), uhid-output, type3 (a type no client knows); close-control closes the connection.
void script_control(int fd, std::string mode) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string msg = word_value(mode, "device-msg");
  if (msg == "clipboard") {
    for (std::uint8_t b : clipboard_msg("from the device")) {
      send_control(fd, {b});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    log_event("sent clipboard");
  } else if (msg == "two") {
    std::vector<std::uint8_t> bytes = {1, 0, 0, 0, 0, 0, 0, 0, 7};
    std::vector<std::uint8_t> clip = clipboard_msg("second");
    bytes.insert(bytes.end(), clip.begin(), clip.end());
    send_control(fd, bytes);
    log_event("sent two");
  } else if (msg == "uhid-output") {
    send_control(fd, {2, 0, 1, 0, 1, 0x02});
    log_event("sent uhid output");
  } else if (msg == "type3") {
    send_control(fd, {3});
    log_event("sent type 3");
  }
  send_scripted_uhid_output(fd, word_value(mode, "uhid-output"));
  if (has_word(mode, "close-control")) {
    control_closed_by_script = true;
    shutdown(fd, SHUT_RDWR);
    log_event("closed control");
  }
}

int connect_to(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sin.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == -1) {
    close(fd);
    return -1;
  }
  return fd;
}

int listen_on(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sin.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == -1 || listen(fd, 4) == -1) {
    close(fd);
    return -1;
  }
  return fd;
}

void print_listing(const config& cfg) {
  for (const std::string& p : cfg.params) {
    if (p == "list_displays=true") {
      std::cout << "[server] INFO: List of displays:\n"
                   "    --display-id=0    (1080x2400)\n"
                   "    --display-id=2    (1920x1080)\n";
    } else if (p == "list_cameras=true") {
      std::cout << "[server] INFO: List of cameras:\n"
                   "    --camera-id=0    (back, 4000x3000, fps=[15, 30])\n"
                   "    --camera-id=1    (front, 3264x2448, fps=[15, 30])\n";
    } else if (p == "list_camera_sizes=true") {
      std::cout << "[server] INFO: List of camera sizes:\n"
                   "    --camera-id=0    (back, 4000x3000, fps=[15, 30])\n"
                   "        - 1920x1080\n"
                   "        - 1280x720\n";
    } else if (p == "list_apps=true") {
      std::cout << "[server] INFO: List of apps:\n"
                   " * Settings                       com.android.settings\n"
                   " - Fake Camera                    com.example.camera\n";
    } else if (p == "list_encoders=true") {
      std::cout << "[server] INFO: List of video encoders:\n"
                   "    --video-codec=h264 --video-encoder=c2.fake.avc.encoder  (hw)\n"
                   "[server] INFO: List of audio encoders:\n"
                   "    --audio-codec=opus --audio-encoder=c2.android.opus.encoder  (sw)\n";
    }
  }
  std::cout.flush();
}

std::optional<config> parse_args(int argc, char** argv) {
  config cfg;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--state") {
      cfg.state = next();
    } else if (a == "--mode") {
      cfg.mode = next();
    } else if (a == "--name") {
      cfg.name = next();
    } else if (a == "--connect") {
      cfg.tunnel = config::connect;
      cfg.port = static_cast<std::uint16_t>(std::stoi(next()));
    } else if (a == "--listen") {
      cfg.tunnel = config::listen;
      cfg.port = static_cast<std::uint16_t>(std::stoi(next()));
    } else if (a == "--list") {
      cfg.tunnel = config::list;
    } else if (a == "--") {
      ++i;
      break;
    } else {
      std::cerr << "fake device server: unknown argument " << a << "\n";
      return std::nullopt;
    }
  }
  for (; i < argc; ++i) {
    std::string p = argv[i];
    cfg.params.push_back(p);
    if (p == "video=false") {
      cfg.video = false;
    } else if (p == "audio=false") {
      cfg.audio = false;
    } else if (p == "control=false") {
      cfg.control = false;
    }
  }
  if (cfg.state.empty()) {
    std::cerr << "fake device server: --state is required\n";
    return std::nullopt;
  }
  return cfg;
}

video_options video_options_of(const config& cfg) {
  video_options v;
  std::string size = word_value(cfg.mode, "size");
  if (std::sscanf(size.c_str(), "%dx%d", &v.width, &v.height) != 2) {
    v.width = 320;
    v.height = 240;
  }
  std::string fps = word_value(cfg.mode, "fps");
  if (!fps.empty()) {
    v.fps = std::max(1, std::atoi(fps.c_str()));
  }
  v.close_early = has_word(cfg.mode, "close-video");
  v.new_session = has_word(cfg.mode, "new-session");
  v.malformed = word_value(cfg.mode, "broken");
  v.start_pts = std::atoll(word_value(cfg.mode, "video-start-pts").c_str());
  for (const std::string& p : cfg.params) {
    v.h265 = v.h265 || p == "video_codec=h265";
  }
  return v;
}

audio_options audio_options_of(const config& cfg) {
  audio_options a;
  for (const std::string& p : cfg.params) {
    if (p == "audio_codec=aac") {
      a.codec = media_encoder::audio_codec::aac;
    } else if (p == "audio_codec=flac") {
      a.codec = media_encoder::audio_codec::flac;
    } else if (p == "audio_codec=raw") {
      a.codec = media_encoder::audio_codec::raw;
    }
  }
  std::string tone = word_value(cfg.mode, "tone");
  if (!tone.empty()) {
    a.tone_hz = std::atof(tone.c_str());
  }
  a.start = word_value(cfg.mode, "audio");
  a.start_pts = std::atoll(word_value(cfg.mode, "audio-start-pts").c_str());
  a.gap_ms = std::atoll(word_value(cfg.mode, "audio-gap").c_str());
  return a;
}

// Opens the connections in the order the client expects; -1 for the streams that are off.
bool open_connections(const config& cfg, int fds[3]) {
  bool on[3] = {cfg.video, cfg.audio, cfg.control};
  if (cfg.tunnel == config::connect) {
    for (int k = 0; k < 3; ++k) {
      if (on[k] && (fds[k] = connect_to(cfg.port)) == -1) {
        log_event("connect failed");
        return false;
      }
    }
    return true;
  }
  if (has_word(cfg.mode, "listen-late")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  int server = listen_on(cfg.port);
  if (server == -1) {
    log_event("listen failed");
    return false;
  }
  log_event("listening");
  bool first = true;
  for (int k = 0; k < 3; ++k) {
    if (!on[k]) {
      continue;
    }
    fds[k] = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (fds[k] == -1) {
      close(server);
      return false;
    }
    if (first) {
      std::uint8_t dummy = 0;
      send_all(fds[k], &dummy, 1);
      first = false;
    }
  }
  close(server);
  return true;
}

}  // namespace

// Under the leak checker: libx265 keeps buffers of its frame encoders past encoder close; they
// are the library's, not this fake's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }

int serve(const config& cfg) {
  std::string params = "params";
  for (const std::string& p : cfg.params) {
    params += " " + p;
  }
  log_event(params);

  if (cfg.tunnel == config::list) {
    print_listing(cfg);
    log_event("listed");
    return 0;
  }
  if (has_word(cfg.mode, "die-early")) {
    log_event("dying early");
    std::cerr << "[server] ERROR: fake failure before connecting\n";
    return 1;
  }

  int fds[3] = {-1, -1, -1};
  if (!open_connections(cfg, fds)) {
    return 1;
  }
  log_event("connected");

  char name[64] = {};
  std::strncpy(name, cfg.name.c_str(), sizeof(name) - 1);
  int first = fds[0] != -1 ? fds[0] : fds[1] != -1 ? fds[1] : fds[2];
  if (first == -1 || !send_all(first, name, sizeof(name))) {
    log_event("could not send the device name");
    return 1;
  }

  std::vector<std::thread> threads;
  if (fds[0] != -1) {
    threads.emplace_back(stream_video, fds[0], video_options_of(cfg));
  }
  if (fds[1] != -1) {
    threads.emplace_back(stream_audio, fds[1], audio_options_of(cfg));
  }
  if (fds[2] != -1) {
    threads.emplace_back(read_control, fds[2], cfg.state);
    threads.emplace_back(script_control, fds[2], cfg.mode);
  }

  {
    std::unique_lock lock(gone_mutex);
    gone_cond.wait(lock, [] { return client_gone; });
  }
  if (has_word(cfg.mode, "ignore-stop")) {
    // Behaves like a device server stuck after the client left: only a kill ends it.
    log_event("ignoring stop");
    signal(SIGTERM, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    for (;;) {
      pause();
    }
  }
  for (int fd : fds) {
    if (fd != -1) {
      shutdown(fd, SHUT_RDWR);
    }
  }
  for (std::thread& t : threads) {
    t.join();
  }
  log_event("exiting");
  return 0;
}

int main(int argc, char** argv) {
  std::optional<config> parsed = parse_args(argc, argv);
  if (!parsed) {
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);  // the encoders' banners are noise in the client's output
  log_path = parsed->state + "/server.log";
  int code = serve(*parsed);
  // The last line: where no process handle can be waited on (wine running this host program
  // for the Windows fake adb), the adb side waits for this line and takes the code from it.
  log_event("exit " + std::to_string(code));
  return code;
}
