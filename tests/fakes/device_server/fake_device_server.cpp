// A fake device server: the phone's side of mirroring, reached through the client's adb tunnel.

#include <arpa/inet.h>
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

#include "media_encoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr std::uint32_t CODEC_ID_H264 = 0x68323634;
constexpr std::uint32_t CODEC_ID_OPUS = 0x6f707573;
constexpr std::uint64_t FLAG_CONFIG = std::uint64_t(1) << 62;
constexpr std::uint64_t FLAG_KEY_FRAME = std::uint64_t(1) << 61;
constexpr int VIDEO_WIDTH = 320;
constexpr int VIDEO_HEIGHT = 240;
constexpr int VIDEO_FPS = 30;
constexpr int CLOSE_VIDEO_AFTER = 10;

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

bool send_all(int fd, const void* data, std::size_t len) {
  const auto* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t w = send(fd, p, len, MSG_NOSIGNAL);
    if (w <= 0) {
      return false;
    }
    p += w;
    len -= static_cast<std::size_t>(w);
  }
  return true;
}

void put_u32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

void put_u64(std::uint8_t* out, std::uint64_t v) {
  put_u32(out, static_cast<std::uint32_t>(v >> 32));
  put_u32(out + 4, static_cast<std::uint32_t>(v));
}

bool send_u32(int fd, std::uint32_t v) {
  std::uint8_t b[4];
  put_u32(b, v);
  return send_all(fd, b, 4);
}

bool send_packet(int fd, std::uint64_t pts_and_flags, const std::vector<std::uint8_t>& data) {
  std::uint8_t header[12];
  put_u64(header, pts_and_flags);
  put_u32(header + 8, static_cast<std::uint32_t>(data.size()));
  return send_all(fd, header, sizeof(header)) && send_all(fd, data.data(), data.size());
}

std::uint64_t media_pts(const encoded_packet& p) {
  std::uint64_t pts = p.pts_us > 0 ? static_cast<std::uint64_t>(p.pts_us) : 0;
  return pts | (p.key ? FLAG_KEY_FRAME : 0);
}

void stream_video(int fd, bool close_early) {
  std::unique_ptr<media_encoder> enc = media_encoder::create_video(VIDEO_WIDTH, VIDEO_HEIGHT, VIDEO_FPS);
  if (!enc) {
    log_event("video encoder unavailable");
    send_u32(fd, 1);  // configuration error on the device
    return;
  }
  std::uint8_t session[12] = {0x80, 0, 0, 0};
  put_u32(session + 4, VIDEO_WIDTH);
  put_u32(session + 8, VIDEO_HEIGHT);
  if (!send_u32(fd, CODEC_ID_H264) || !send_all(fd, session, sizeof(session)) ||
      !send_packet(fd, FLAG_CONFIG, enc->config())) {
    mark_client_gone("video");
    return;
  }
  int sent = 0;
  for (;;) {
    for (const encoded_packet& p : enc->encode_next()) {
      if (!send_packet(fd, media_pts(p), p.data)) {
        mark_client_gone("video");
        return;
      }
      ++sent;
    }
    if (close_early && sent >= CLOSE_VIDEO_AFTER) {
      log_event("closing video");
      shutdown(fd, SHUT_RDWR);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 / VIDEO_FPS));
  }
}

void stream_audio(int fd) {
  std::unique_ptr<media_encoder> enc = media_encoder::create_audio();
  if (!enc) {
    log_event("audio encoder unavailable");
    send_u32(fd, 0);  // disabled by the device
    return;
  }
  if (!send_u32(fd, CODEC_ID_OPUS) || !send_packet(fd, FLAG_CONFIG, enc->config())) {
    mark_client_gone("audio");
    return;
  }
  for (;;) {
    for (const encoded_packet& p : enc->encode_next()) {
      if (!send_packet(fd, media_pts(p), p.data)) {
        mark_client_gone("audio");
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void read_control(int fd, const std::string& state) {
  std::uint8_t buf[4096];
  for (;;) {
    ssize_t r = recv(fd, buf, sizeof(buf), 0);
    if (r <= 0) {
      mark_client_gone("control");
      return;
    }
    std::string hex;
    char byte[4];
    for (ssize_t i = 0; i < r; ++i) {
      std::snprintf(byte, sizeof(byte), "%02X ", buf[i]);
      hex += byte;
    }
    std::lock_guard lock(log_mutex);
    std::ofstream(state + "/control.log", std::ios::app) << hex << "\n";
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
  if (cfg.mode == "listen-late") {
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

int main(int argc, char** argv) {
  std::optional<config> parsed = parse_args(argc, argv);
  if (!parsed) {
    return 2;
  }
  config& cfg = *parsed;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' banners are noise in the client's output
  log_path = cfg.state + "/server.log";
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
  if (cfg.mode == "die-early") {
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
    threads.emplace_back(stream_video, fds[0], cfg.mode == "close-video");
  }
  if (fds[1] != -1) {
    threads.emplace_back(stream_audio, fds[1]);
  }
  if (fds[2] != -1) {
    threads.emplace_back(read_control, fds[2], cfg.state);
  }

  {
    std::unique_lock lock(gone_mutex);
    gone_cond.wait(lock, [] { return client_gone; });
  }
  if (cfg.mode == "ignore-stop") {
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
