// Measured in one run:
// 1. the video delay buffer with --video-buffer=200, frames at 30 fps whose arrival jitters by
//    up to 20 ms: the first frame's latency (goal: at once, under 5 ms) and, for the others, the
//    time from its push to its show (goal: 200 ± 30 ms; median, min, max, 99th percentile);
// 2. the audio regulator: push of a 20 ms stereo frame plus the two 10 ms pulls of SDL's
//    callback, in steady state (mean µs per round; goal: under 50 µs).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "media/audio_regulator.h"
#include "media/delay_buffer.h"

namespace {

using namespace kxmirror;
using steady = std::chrono::steady_clock;

struct timing_sink : vl_frame_sink {
  timing_sink() {
    table.open = [](vl_frame_sink*, const AVCodecContext*, const vl_stream_session*) { return true; };
    table.close = [](vl_frame_sink*) {};
    table.push = [](vl_frame_sink* s, const AVFrame* frame) {
      auto* self = static_cast<timing_sink*>(s);
      std::lock_guard lock(self->mutex);
      self->shown.emplace_back(frame->pts, steady::now());
      return true;
    };
    ops = &table;
  }
  vl_frame_sink_ops table{};
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, steady::time_point>> shown;
};

double ms(steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void bench_delay_buffer() {
  constexpr int FRAMES = 150;  // 5 s at 30 fps
  timing_sink screen;
  vl_delay_buffer buffer;
  vl_delay_buffer_init(&buffer, VL_TICK_FROM_MS(200), true);
  vl_frame_source_add_sink(&buffer.frame_source, &screen);
  if (!buffer.ops->open(&buffer, nullptr, nullptr)) {
    std::fprintf(stderr, "could not open the delay buffer\n");
    return;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 16;
  frame->height = 16;
  av_frame_get_buffer(frame, 0);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> jitter(0, 20000);
  std::vector<steady::time_point> pushed(FRAMES);
  auto start = steady::now();
  for (int i = 0; i < FRAMES; ++i) {
    std::int64_t pts = std::int64_t(i) * 1000000 / 30;
    std::this_thread::sleep_until(start + std::chrono::microseconds(pts + jitter(rng)));
    frame->pts = pts;
    pushed[static_cast<std::size_t>(i)] = steady::now();
    buffer.ops->push(&buffer, frame);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  buffer.ops->close(&buffer);
  av_frame_free(&frame);

  std::vector<double> delays;
  double first = -1;
  for (const auto& [pts, at] : screen.shown) {
    auto index = static_cast<std::size_t>((pts * 30 + 500000) / 1000000);
    double d = ms(at - pushed[index]);
    if (index == 0) {
      first = d;
    } else {
      delays.push_back(d);
    }
  }
  std::sort(delays.begin(), delays.end());
  if (delays.empty()) {
    std::printf("delay buffer: nothing shown\n");
    return;
  }
  auto at = [&](double q) { return delays[static_cast<std::size_t>(q * static_cast<double>(delays.size() - 1))]; };
  std::printf("delay buffer (200 ms, 30 fps, 0-20 ms jitter): first frame %.2f ms (goal < 5)\n", first);
  std::printf("  push to show: median %.1f ms, min %.1f, max %.1f, p99 %.1f (goal 200 +- 30); %zu of %d shown\n",
              at(0.5), delays.front(), delays.back(), at(0.99), delays.size() + 1, FRAMES);
}

void bench_regulator() {
  AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&ctx->ch_layout, &stereo);
  ctx->sample_rate = 48000;
  ctx->sample_fmt = AV_SAMPLE_FMT_FLT;
  vl_audio_regulator ar;
  if (!vl_audio_regulator_init(&ar, 8, ctx, 2400)) {
    std::fprintf(stderr, "could not open the regulator\n");
    return;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_SAMPLE_FMT_FLT;
  frame->nb_samples = 960;
  frame->sample_rate = 48000;
  av_channel_layout_copy(&frame->ch_layout, &stereo);
  av_frame_get_buffer(frame, 0);
  auto* samples = reinterpret_cast<float*>(frame->data[0]);
  for (int i = 0; i < 2 * 960; ++i) {
    samples[i] = static_cast<float>(0.25 * std::sin(i * 0.07));
  }
  std::vector<std::uint8_t> out(480 * 8);
  constexpr int ROUNDS = 30000;  // 10 minutes of audio
  auto start = steady::now();
  for (int i = 0; i < ROUNDS; ++i) {
    frame->pts = 1000000 + std::int64_t(i) * 20000;
    vl_audio_regulator_push(&ar, frame);
    vl_audio_regulator_pull(&ar, out.data(), 480);
    vl_audio_regulator_pull(&ar, out.data(), 480);
  }
  double us = std::chrono::duration<double, std::micro>(steady::now() - start).count() / ROUNDS;
  std::printf("audio regulator: %.2f us per 20 ms frame pushed and pulled (goal < 50)\n", us);
  vl_audio_regulator_destroy(&ar);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}

}  // namespace

int main() {
  bench_delay_buffer();
  bench_regulator();
  return 0;
}
