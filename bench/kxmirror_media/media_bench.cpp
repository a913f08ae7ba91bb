// The client's media path measured in one run, on a 720p60 H.264 stream of the fake device:
// 1. throughput: demuxer and decoder over a socket pair against `ffmpeg -threads 1 -i s.h264
//    -f null -` on the same stream (ratio; the goal is at least 1.0);
// 2. latency: from the last payload byte of a frame written into the socket (the demuxer is
//    blocked reading it) to the present of that frame by the screen (dummy video driver), at
//    the stream's own pace; median and 99th percentile (goals: under 5 ms, under 16.7 ms).

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "events.h"
#include "frame_number.h"
#include "media/decoder.h"
#include "media/demuxer.h"
#include "media_encoder.h"
#include "screen.h"
#include "stream_writer.h"
#include "util/log.h"
#include "util/net.h"
#include "util/sdl.h"
#include "util/sdl_window.h"

namespace {

using namespace kxmirror;
using clock_type = std::chrono::steady_clock;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int FPS = 60;
constexpr int FRAMES = 600;

struct stream {
  std::vector<std::uint8_t> config;
  std::vector<encoded_packet> packets;
};

stream encode() {
  stream s;
  std::unique_ptr<media_encoder> enc = media_encoder::create_video(WIDTH, HEIGHT, FPS);
  if (!enc) {
    std::fprintf(stderr, "libx264 is missing\n");
    std::exit(1);
  }
  s.config = enc->config();
  while (static_cast<int>(s.packets.size()) < FRAMES) {
    for (encoded_packet& p : enc->encode_next()) {
      s.packets.push_back(std::move(p));
    }
  }
  return s;
}

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// ---- throughput ---------------------------------------------------------------------------

struct counting_sink : vl_frame_sink {
  std::atomic<int> frames{0};
  counting_sink() {
    static const vl_frame_sink_ops ops_table = {
        [](vl_frame_sink*, const AVCodecContext*, const vl_stream_session*) { return true; },
        [](vl_frame_sink*) {},
        [](vl_frame_sink* s, const AVFrame*) {
          ++static_cast<counting_sink*>(s)->frames;
          return true;
        },
        nullptr,
    };
    ops = &ops_table;
  }
};

void write_stream(vl_socket socket, const stream& s, bool paced, std::vector<clock_type::time_point>* written) {
  fake_stream::stream_writer w([socket](const void* data, std::size_t len) {
    return net_send_all(socket, data, len) == static_cast<ssize_t>(len);
  });
  w.codec_id(fake_stream::CODEC_ID_H264);
  w.session(WIDTH, HEIGHT);
  w.packet(fake_stream::FLAG_CONFIG, s.config);
  auto start = clock_type::now();
  for (std::size_t i = 0; i < s.packets.size(); ++i) {
    if (paced) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 * i / FPS));
    }
    const encoded_packet& p = s.packets[i];
    std::uint64_t flags = static_cast<std::uint64_t>(p.pts_us) | (p.key ? fake_stream::FLAG_KEY_FRAME : 0);
    if (!w.packet(flags, p.data)) {
      return;
    }
    if (written) {
      (*written)[i] = clock_type::now();
    }
  }
}

struct ended {
  std::promise<void> done;
  static void on_ended(vl_demuxer*, vl_demuxer_status, void* userdata) {
    static_cast<ended*>(userdata)->done.set_value();
  }
};

double client_decode_seconds(const stream& s) {
  vl_socket pair[2];
  if (!net_socketpair(pair)) {
    std::exit(1);
  }
  ended e;
  static const vl_demuxer_callbacks cbs = {ended::on_ended};
  vl_demuxer demuxer;
  vl_demuxer_init(&demuxer, "video", pair[0], &cbs, &e);
  vl_decoder decoder;
  vl_decoder_init(&decoder, "video");
  counting_sink sink;
  vl_frame_source_add_sink(&decoder.frame_source, &sink);
  vl_packet_source_add_sink(&demuxer.packet_source, &decoder);
  auto t0 = clock_type::now();
  vl_demuxer_start(&demuxer);
  write_stream(pair[1], s, false, nullptr);
  net_close(pair[1]);
  if (e.done.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "the demuxer did not end\n");
    std::exit(1);
  }
  double took = seconds_since(t0);
  vl_demuxer_join(&demuxer);
  net_close(pair[0]);
  if (sink.frames != FRAMES) {
    std::fprintf(stderr, "decoded %d of %d frames\n", sink.frames.load(), FRAMES);
  }
  return took;
}

double ffmpeg_decode_seconds(const stream& s, const std::filesystem::path& dir) {
  std::filesystem::path file = dir / "s.h264";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.config.data()), static_cast<std::streamsize>(s.config.size()));
    for (const encoded_packet& p : s.packets) {
      out.write(reinterpret_cast<const char*>(p.data.data()), static_cast<std::streamsize>(p.data.size()));
    }
  }
  std::string cmd = "ffmpeg -v error -threads 1 -i '" + file.string() + "' -f null - >/dev/null 2>&1";
  auto t0 = clock_type::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg failed\n");
    std::exit(1);
  }
  return seconds_since(t0);
}

// ---- latency ------------------------------------------------------------------------------

std::vector<double> present_latencies_ms(const stream& s) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("KXMIRROR_ICON_DIR", KXMIRROR_ICON_DIR, 1);
  vl_sdl_init_events();
  vl_sdl_init_video();
  vl_screen screen;
  vl_screen_params params;
  if (!vl_screen_init(&screen, params)) {
    std::exit(1);
  }
  vl_socket pair[2];
  net_socketpair(pair);
  ended e;
  std::future<void> done = e.done.get_future();
  static const vl_demuxer_callbacks cbs = {ended::on_ended};
  vl_demuxer demuxer;
  vl_demuxer_init(&demuxer, "video", pair[0], &cbs, &e);
  vl_decoder decoder;
  vl_decoder_init(&decoder, "video");
  vl_frame_source_add_sink(&decoder.frame_source, &screen);
  vl_packet_source_add_sink(&demuxer.packet_source, &decoder);

  std::vector<clock_type::time_point> written(s.packets.size());
  std::vector<clock_type::time_point> presented(s.packets.size());
  std::vector<bool> seen(s.packets.size(), false);
  vl_demuxer_start(&demuxer);
  std::thread writer([&] {
    write_stream(pair[1], s, true, &written);
    net_interrupt(pair[1]);
  });
  auto deadline = clock_type::now() + std::chrono::seconds(60);
  while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready && clock_type::now() < deadline) {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 100)) {
      continue;
    }
    vl_screen_handle_event(&screen, &event);
    if (event.type == VL_EVENT_NEW_FRAME && screen.frame->data[0]) {
      auto now = clock_type::now();
      const AVFrame* f = screen.frame;
      std::uint16_t n = 0;
      if (fake_stream::read_frame_number(
              f->width, f->height, [f](int x, int y) { return f->data[0][y * f->linesize[0] + x]; }, &n) &&
          n < seen.size()) {
        presented[n] = now;
        seen[n] = true;
      }
    }
  }
  writer.join();
  vl_demuxer_join(&demuxer);
  net_close(pair[1]);
  net_close(pair[0]);
  vl_screen_interrupt(&screen);
  vl_screen_join(&screen);
  vl_screen_destroy(&screen);
  vl_sdl_quit_video();
  vl_sdl_quit_events();

  std::vector<double> ms;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i]) {
      ms.push_back(std::chrono::duration<double, std::milli>(presented[i] - written[i]).count());
    }
  }
  return ms;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
  av_log_set_level(AV_LOG_ERROR);
  vl_set_log_level(VL_LOG_LEVEL_WARN);
  net_init();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kxmirror_media_bench";
  std::filesystem::create_directories(dir);

  stream s = encode();
  double ours = client_decode_seconds(s);
  double theirs = ffmpeg_decode_seconds(s, dir);
  std::printf("720p60 H.264, %d frames\n", FRAMES);
  std::printf("throughput: client %.3f s (%.2f ms/frame), ffmpeg -threads 1 %.3f s, ratio %.2f (goal >= 1.0)\n", ours,
              1000 * ours / FRAMES, theirs, theirs / ours);

  std::vector<double> ms = present_latencies_ms(s);
  if (ms.empty()) {
    std::printf("latency: no frame presented\n");
    return 1;
  }
  std::printf(
      "latency (last byte written to present, %zu frames shown): median %.2f ms (goal < 5), "
      "p99 %.2f ms (goal < 16.7)\n",
      ms.size(), percentile(ms, 0.5), percentile(ms, 0.99));
  std::filesystem::remove_all(dir);
  return 0;
}
