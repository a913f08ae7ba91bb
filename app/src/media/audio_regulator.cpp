#include "media/audio_regulator.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "util/log.h"

namespace kxmirror {

namespace {

constexpr std::uint32_t AVERAGE_RANGE = 128;
constexpr std::uint32_t SWR_BUF_INITIAL_SAMPLES = 4096;
constexpr std::size_t SWR_BUF_SLACK_BYTES = 4096;
constexpr std::int64_t DISCONTINUITY_US = 100000;

void reset_after_discontinuity(vl_audio_regulator* ar, const AVFrame* frame) {
  std::int64_t excess = frame->pts - ar->next_expected_pts;
  LOGV("[Audio] Discontinuity detected: %" PRIi64 "µs", excess);
  std::uint32_t buffered = vl_audiobuf_can_read(&ar->buf);
  auto frame_samples = static_cast<std::uint32_t>(frame->nb_samples);
  if (buffered + frame_samples < ar->target_buffering) {
    vl_audiobuf_write_silence(&ar->buf, ar->target_buffering - buffered - frame_samples);
  }
  ar->avg_buffering.avg = static_cast<float>(ar->target_buffering);
  swr_set_compensation(ar->swr, 0, 0);
  ar->compensation_active = false;
  ar->samples_since_resync = 0;
  ar->underflow.store(0);
}

// Room for the resampled frame; false on out of memory.
bool ensure_swr_buf(vl_audio_regulator* ar, std::uint32_t capacity) {
  std::size_t needed = static_cast<std::size_t>(capacity) * ar->sample_size;
  if (ar->swr_buf_alloc_size >= needed) {
    return true;
  }
  std::size_t size = needed + SWR_BUF_SLACK_BYTES;
  auto* buf = static_cast<std::uint8_t*>(std::realloc(ar->swr_buf, size));
  if (!buf) {
    LOG_OOM();
    return false;
  }
  ar->swr_buf = buf;
  ar->swr_buf_alloc_size = size;
  return true;
}

// Writes n resampled samples; when the ring is full the oldest samples make room. Returns the
// count written before any sample had to be dropped, and sets skipped to the dropped count.
std::uint32_t write_samples(vl_audio_regulator* ar, const std::uint8_t* samples, std::uint32_t n,
                            std::uint32_t* skipped) {
  std::uint32_t written = vl_audiobuf_write(&ar->buf, samples, n);
  if (written == n) {
    return written;
  }
  vl_lock_guard lock(&ar->mutex);
  written += vl_audiobuf_write(&ar->buf, samples + written * ar->sample_size, n - written);
  if (written < n) {
    std::uint32_t remaining = n - written;
    *skipped += vl_audiobuf_read(&ar->buf, nullptr, remaining);
    vl_audiobuf_write(&ar->buf, samples + written * ar->sample_size, remaining);
  }
  return written;
}

}  // namespace

std::int64_t vl_audio_samples_of(std::int64_t sample_rate, std::int64_t delay_us) {
  return sample_rate * delay_us / 1000000;
}

std::uint32_t vl_audio_regulator_max_buffered(std::uint32_t target, std::uint32_t sample_rate, bool played) {
  if (played) {
    return target * 11 / 10 + sample_rate * 60 / 1000;
  }
  return target + sample_rate * 10 / 1000;
}

int vl_audio_regulator_compensation(std::uint32_t target, float avg, std::uint32_t cur, std::uint32_t sample_rate,
                                    bool compensation_active) {
  auto diff = static_cast<int>(static_cast<float>(target) - avg);
  int threshold = static_cast<int>(compensation_active ? sample_rate / 1000 : 4 * sample_rate / 1000);
  if (std::abs(diff) < threshold) {
    diff = 0;
  }
  if (diff < 0 && cur < target) {
    diff = 0;  // too much on average, but not right now: dropping would starve the output
  }
  int max = static_cast<int>(4 * sample_rate / 50);
  if (diff > max) {
    diff = max;
  } else if (diff < -max) {
    diff = -max;
  }
  return diff;
}

bool vl_audio_regulator_init(vl_audio_regulator* ar, std::size_t sample_size, const AVCodecContext* ctx,
                             std::uint32_t target_buffering) {
  SwrContext* swr = nullptr;
  // FFmpeg 5.1 takes the layouts as non-const pointers; it only reads them.
  auto* layout = const_cast<AVChannelLayout*>(&ctx->ch_layout);
  if (swr_alloc_set_opts2(&swr, layout, AV_SAMPLE_FMT_FLT, ctx->sample_rate, layout, ctx->sample_fmt, ctx->sample_rate,
                          0, nullptr) < 0 ||
      !swr) {
    LOG_OOM();
    return false;
  }
  if (swr_init(swr) < 0) {
    LOGE("Failed to initialize the resampling context");
    swr_free(&swr);
    return false;
  }
  if (!vl_mutex_init(&ar->mutex)) {
    swr_free(&swr);
    return false;
  }
  ar->sample_rate = static_cast<std::uint32_t>(ctx->sample_rate);
  ar->sample_size = sample_size;
  ar->target_buffering = target_buffering;
  if (!vl_audiobuf_init(&ar->buf, sample_size, ar->sample_rate + target_buffering)) {
    vl_mutex_destroy(&ar->mutex);
    swr_free(&swr);
    return false;
  }
  ar->swr_buf_alloc_size = SWR_BUF_INITIAL_SAMPLES * sample_size;
  ar->swr_buf = static_cast<std::uint8_t*>(std::malloc(ar->swr_buf_alloc_size));
  if (!ar->swr_buf) {
    LOG_OOM();
    vl_audiobuf_destroy(&ar->buf);
    vl_mutex_destroy(&ar->mutex);
    swr_free(&swr);
    return false;
  }
  ar->swr = swr;
  vl_average_init(&ar->avg_buffering, AVERAGE_RANGE);
  ar->samples_since_resync = 0;
  ar->underflow.store(0);
  ar->underflow_report = 0;
  ar->compensation_active = false;
  ar->received.store(false);
  ar->played.store(false);
  ar->next_expected_pts = 0;
  return true;
}

void vl_audio_regulator_destroy(vl_audio_regulator* ar) {
  std::free(ar->swr_buf);
  ar->swr_buf = nullptr;
  vl_audiobuf_destroy(&ar->buf);
  vl_mutex_destroy(&ar->mutex);
  swr_free(&ar->swr);
}

void vl_audio_regulator_pull(vl_audio_regulator* ar, std::uint8_t* dst, std::uint32_t samples) {
  std::uint32_t read;
  {
    vl_lock_guard lock(&ar->mutex);
    if (!ar->played.load() && vl_audiobuf_can_read(&ar->buf) < ar->target_buffering) {
      // Still buffering up to the target.
      std::memset(dst, 0, samples * ar->sample_size);
      return;
    }
    read = vl_audiobuf_read(&ar->buf, dst, samples);
  }
  if (read < samples) {
    std::uint32_t missing = samples - read;
    std::memset(dst + read * ar->sample_size, 0, missing * ar->sample_size);
    if (ar->received.load()) {
      ar->underflow.fetch_add(missing);
    }
  }
  ar->played.store(true);
}

bool vl_audio_regulator_push(vl_audio_regulator* ar, const AVFrame* frame) {
  auto frame_samples = static_cast<std::uint32_t>(frame->nb_samples);
  if (ar->next_expected_pts && frame->pts - ar->next_expected_pts > DISCONTINUITY_US) {
    reset_after_discontinuity(ar, frame);
  }
  ar->next_expected_pts = frame->pts + static_cast<std::int64_t>(frame_samples) * 1000000 / ar->sample_rate;

  std::int64_t swr_delay = swr_get_delay(ar->swr, ar->sample_rate);
  auto capacity = static_cast<std::uint32_t>(frame_samples + swr_delay + 256);
  if (!ensure_swr_buf(ar, capacity)) {
    return false;
  }
  std::uint8_t* out = ar->swr_buf;
  int ret = swr_convert(ar->swr, &out, static_cast<int>(capacity),
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
  if (ret < 0) {
    LOGE("Resampling failed: %d", ret);
    return false;
  }
  auto n = static_cast<std::uint32_t>(ret) < capacity ? static_cast<std::uint32_t>(ret) : capacity;
  const std::uint8_t* samples = ar->swr_buf;
  std::uint32_t ring_capacity = vl_audiobuf_capacity(&ar->buf);
  if (n > ring_capacity) {
    samples += (n - ring_capacity) * ar->sample_size;
    n = ring_capacity;
  }

  std::uint32_t skipped = 0;
  std::uint32_t written = write_samples(ar, samples, n, &skipped);

  bool played = ar->played.load();
  std::uint32_t underflow = 0;
  if (played) {
    underflow = ar->underflow.exchange(0);
    ar->underflow_report += underflow;
  }
  std::uint32_t max_buffered = vl_audio_regulator_max_buffered(ar->target_buffering, ar->sample_rate, played);

  std::uint32_t cur = vl_audiobuf_can_read(&ar->buf);
  if (cur > max_buffered) {
    vl_lock_guard lock(&ar->mutex);
    std::uint32_t now = vl_audiobuf_can_read(&ar->buf);
    if (now > max_buffered) {
      std::uint32_t drop = vl_audiobuf_read(&ar->buf, nullptr, now - max_buffered);
      if (played) {
        LOGD("[Audio] Buffering threshold exceeded, skipping %" PRIu32 " samples", drop);
        skipped += drop;
      }
    }
  }

  ar->received.store(true);
  if (!played) {
    return true;
  }

  float avg = ar->avg_buffering.avg +
              static_cast<float>(static_cast<std::int64_t>(written) - static_cast<std::int64_t>(frame_samples) +
                                 static_cast<std::int64_t>(underflow) - static_cast<std::int64_t>(skipped));
  ar->avg_buffering.avg = avg < 0 ? 0 : avg;
  vl_average_push(&ar->avg_buffering, static_cast<float>(cur));

  ar->samples_since_resync += written;
  if (ar->samples_since_resync < ar->sample_rate) {
    return true;
  }
  ar->samples_since_resync = 0;
  float average = vl_average_get(&ar->avg_buffering);
  int compensation =
      vl_audio_regulator_compensation(ar->target_buffering, average, cur, ar->sample_rate, ar->compensation_active);
  LOGV("[Audio] Buffering: target=%" PRIu32 " avg=%f cur=%" PRIu32 " compensation=%d (underflow=%" PRIu32 ")",
       ar->target_buffering, static_cast<double>(average), cur, compensation, ar->underflow_report);
  ar->underflow_report = 0;
  int distance = static_cast<int>(4 * ar->sample_rate);
  int r = swr_set_compensation(ar->swr, compensation, distance);
  if (r < 0) {
    LOGW("Resampling compensation failed: %d", r);
  } else {
    ar->compensation_active = compensation != 0;
  }
  return true;
}

}  // namespace kxmirror
