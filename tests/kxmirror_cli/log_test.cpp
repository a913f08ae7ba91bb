// Log priorities and the output streams, through the real output function.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "support/log_capture.h"
#include "util/log.h"
#include "util/sdl.h"

namespace kxmirror {
namespace {

struct streams {
  std::string out, err;
};

// Runs fn with the client's output function installed and returns what it wrote.
template <typename F>
streams with_output(vl_log_level level, F fn) {
  vl_log_configure();
  vl_set_log_level(level);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  fn();
  std::fflush(stdout);
  std::fflush(stderr);
  streams s;
  s.out = ::testing::internal::GetCapturedStdout();
  s.err = ::testing::internal::GetCapturedStderr();
  vl_sdl_log_set_output_function(nullptr, nullptr);
  av_log_set_callback(av_log_default_callback);
  vl_set_log_level(VL_LOG_LEVEL_INFO);
  return s;
}

TEST(Log, LowerPrioritiesGoToStdoutHigherToStderr) {
  streams s = with_output(VL_LOG_LEVEL_VERBOSE, [] {
    LOGV("v %d", 1);
    LOGD("d");
    LOGI("i");
    LOGW("w");
    LOGE("e %s", "x");
  });
  EXPECT_EQ(s.out, "VERBOSE: v 1\nDEBUG: d\nINFO: i\n");
  EXPECT_EQ(s.err, "WARN: w\nERROR: e x\n");
}

TEST(Log, TheLevelFiltersLowerPriorities) {
  streams s = with_output(VL_LOG_LEVEL_WARN, [] {
    LOGI("not shown");
    LOGW("shown");
  });
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err, "WARN: shown\n");
  EXPECT_EQ(with_output(VL_LOG_LEVEL_ERROR, [] { LOGW("hidden"); }).err, "");
}

TEST(Log, LevelRoundTripsThroughTheLibraryPriority) {
  for (vl_log_level level :
       {VL_LOG_LEVEL_VERBOSE, VL_LOG_LEVEL_DEBUG, VL_LOG_LEVEL_INFO, VL_LOG_LEVEL_WARN, VL_LOG_LEVEL_ERROR}) {
    vl_set_log_level(level);
    EXPECT_EQ(vl_get_log_level(), level);
    EXPECT_EQ(vl_sdl_log_get_priority(VL_LOG_CATEGORY_FFMPEG), level + 2);
  }
  // A priority outside verbose to error reads as info.
  vl_sdl_log_set_priority(VL_LOG_CATEGORY_APP, VL_SDL_LOG_PRIORITY_CRITICAL);
  EXPECT_EQ(vl_get_log_level(), VL_LOG_LEVEL_INFO);
  vl_set_log_level(VL_LOG_LEVEL_INFO);
}

TEST(Log, FfmpegMessagesArePrefixedAndOnlyUpToInfoForwarded) {
  streams s = with_output(VL_LOG_LEVEL_VERBOSE, [] {
    av_log(nullptr, AV_LOG_VERBOSE, "verbose %d\n", 1);
    av_log(nullptr, AV_LOG_DEBUG, "debug\n");
    av_log(nullptr, AV_LOG_TRACE, "trace\n");
    av_log(nullptr, AV_LOG_INFO, "info %s\n", "x");
    av_log(nullptr, AV_LOG_WARNING, "warning\n");
    av_log(nullptr, AV_LOG_ERROR, "error %d\n", 7);
    av_log(nullptr, AV_LOG_FATAL, "fatal\n");
    av_log(nullptr, AV_LOG_PANIC, "panic\n");
    av_log(nullptr, AV_LOG_ERROR + 1, "odd level\n");
  });
  EXPECT_EQ(s.out, "INFO: [FFmpeg] info x\n");
  EXPECT_EQ(s.err,
            "WARN: [FFmpeg] warning\nERROR: [FFmpeg] error 7\nCRITICAL: [FFmpeg] fatal\nCRITICAL: [FFmpeg] panic\n");
}

TEST(Log, FfmpegMessagesFollowTheClientLevel) {
  streams s = with_output(VL_LOG_LEVEL_ERROR, [] {
    av_log(nullptr, AV_LOG_WARNING, "warning\n");
    av_log(nullptr, AV_LOG_ERROR, "error\n");
  });
  EXPECT_EQ(s.err, "ERROR: [FFmpeg] error\n");
}

TEST(Log, RemovingTheOutputFunctionPutsTheLibraryOutputBack) {
  {
    testing::log_capture capture;
    LOGI("captured");
    EXPECT_EQ(capture.texts().size(), 1u);
  }
  // The library's own output writes every priority to standard error.
  ::testing::internal::CaptureStderr();
  LOGW("back to the library");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("back to the library"), std::string::npos) << err;
}

TEST(Log, OutOfMemoryLineNamesTheSourceRelativeToTheBuild) {
  testing::log_capture capture;
  vl_log_oom("/work/main/app/src/util/strbuf.cpp", 42, "vl_strbuf_reserve");
  auto errors = capture.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "OOM: ../app/src/util/strbuf.cpp:42 vl_strbuf_reserve()");
}

}  // namespace
}  // namespace kxmirror
