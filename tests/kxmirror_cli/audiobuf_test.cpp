// The sample ring and the running average.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "util/audiobuf.h"
#include "util/average.h"

namespace kxmirror {
namespace {

TEST(Average, WeighsEverySampleUntilTheRangeIsFull) {
  vl_average avg;
  vl_average_init(&avg, 4);
  vl_average_push(&avg, 10);
  EXPECT_FLOAT_EQ(vl_average_get(&avg), 10);
  vl_average_push(&avg, 20);
  EXPECT_FLOAT_EQ(vl_average_get(&avg), 15);
  vl_average_push(&avg, 30);
  vl_average_push(&avg, 40);
  EXPECT_FLOAT_EQ(vl_average_get(&avg), 25);
  // Full: a new sample weighs a quarter.
  vl_average_push(&avg, 125);
  EXPECT_FLOAT_EQ(vl_average_get(&avg), (3 * 25 + 125) / 4.0f);
  // The value may be set from outside and keeps being averaged.
  avg.avg = 100;
  vl_average_push(&avg, 0);
  EXPECT_FLOAT_EQ(vl_average_get(&avg), 75);
}

TEST(Audiobuf, ReadsAndWritesWrapAroundTheEnd) {
  vl_audiobuf buf;
  ASSERT_TRUE(vl_audiobuf_init(&buf, 4, 5));  // 5 samples of 4 bytes
  EXPECT_EQ(vl_audiobuf_capacity(&buf), 5u);
  std::uint32_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint32_t out[8] = {};
  EXPECT_EQ(vl_audiobuf_write(&buf, in, 4), 4u);
  EXPECT_EQ(vl_audiobuf_read(&buf, out, 3), 3u);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[2], 3u);
  // 1 sample held, 4 free: a write of 6 takes 4, wrapping at the end of the storage.
  EXPECT_EQ(vl_audiobuf_can_write(&buf), 4u);
  EXPECT_EQ(vl_audiobuf_write(&buf, in + 4, 6), 4u);
  EXPECT_EQ(vl_audiobuf_can_write(&buf), 0u);
  EXPECT_EQ(vl_audiobuf_can_read(&buf), 5u);
  std::memset(out, 0, sizeof(out));
  EXPECT_EQ(vl_audiobuf_read(&buf, out, 8), 5u);
  const std::uint32_t expected[] = {4, 5, 6, 7, 8};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[i], expected[i]) << i;
  }
  EXPECT_EQ(vl_audiobuf_read(&buf, out, 1), 0u);
  vl_audiobuf_destroy(&buf);
}

TEST(Audiobuf, SilenceAndDiscarding) {
  vl_audiobuf buf;
  ASSERT_TRUE(vl_audiobuf_init(&buf, 2, 4));
  std::uint16_t in[4] = {0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD};
  ASSERT_EQ(vl_audiobuf_write(&buf, in, 4), 4u);
  EXPECT_EQ(vl_audiobuf_read(&buf, nullptr, 3), 3u);  // discarded
  EXPECT_EQ(vl_audiobuf_write_silence(&buf, 5), 3u);
  std::uint16_t out[4] = {1, 1, 1, 1};
  ASSERT_EQ(vl_audiobuf_read(&buf, out, 4), 4u);
  EXPECT_EQ(out[0], 0xDDDD);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[3], 0);
  vl_audiobuf_destroy(&buf);
}

TEST(Audiobuf, OneWriterAndOneReaderThreadKeepEverySampleInOrder) {
  vl_audiobuf buf;
  ASSERT_TRUE(vl_audiobuf_init(&buf, sizeof(std::uint64_t), 257));
  constexpr std::uint64_t total = 200000;
  std::thread writer([&] {
    std::uint64_t next = 0;
    std::uint64_t chunk[97];
    while (next < total) {
      std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(97, total - next));
      for (std::uint32_t i = 0; i < n; ++i) {
        chunk[i] = next + i;
      }
      next += vl_audiobuf_write(&buf, chunk, n);
      std::this_thread::yield();
    }
  });
  std::uint64_t expected = 0;
  bool in_order = true;
  std::uint64_t chunk[61];
  while (expected < total && in_order) {
    std::uint32_t n = vl_audiobuf_read(&buf, chunk, 61);
    for (std::uint32_t i = 0; i < n; ++i) {
      in_order &= chunk[i] == expected++;
    }
    if (!n) {
      std::this_thread::yield();
    }
  }
  writer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(expected, total);
  vl_audiobuf_destroy(&buf);
}

}  // namespace
}  // namespace kxmirror
