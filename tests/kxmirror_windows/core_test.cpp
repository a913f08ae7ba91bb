// The client's portable core on Windows where the answer is Windows' own: the thread names the
// system shows, the system error texts, and the log's formatting of sizes.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/log_capture.h"
#include "sys/win/wide.h"
#include "sys/win/win32.h"
#include "util/log.h"
#include "util/thread.h"

namespace kxmirror {
namespace {

// GetThreadDescription is looked up: older systems (and headers) lack it.
std::string own_thread_description() {
  using get_fn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  auto get = reinterpret_cast<get_fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (!get) {
    return "<no GetThreadDescription>";
  }
  PWSTR text = nullptr;
  if (FAILED(get(GetCurrentThread(), &text)) || !text) {
    return "<failed>";
  }
  std::string out = vl_str_from_wchars(text).value_or("<not UTF-16>");
  LocalFree(text);
  return out;
}

TEST(CoreWindows, AThreadRunsUnderItsName) {
  struct data {
    std::string name;
    int value = 0;
  } d;
  vl_thread thread;
  ASSERT_TRUE(vl_thread_create(
      &thread,
      [](void* p) {
        auto* dd = static_cast<data*>(p);
        dd->name = own_thread_description();
        dd->value = 42;
        return 7;
      },
      "vistrel-test", &d));
  EXPECT_EQ(vl_thread_join(&thread), 7);
  EXPECT_EQ(d.value, 42);
  EXPECT_EQ(d.name, "vistrel-test");
}

TEST(CoreWindows, SystemErrorLineAndUnknownCodes) {
  testing::log_capture capture;
  EXPECT_TRUE(vl_log_system_error("connect", WSAECONNREFUSED));
  EXPECT_FALSE(vl_log_system_error("connect", 0x7FFFFFF0));
  auto errors = capture.errors();
  ASSERT_EQ(errors.size(), 1u);
  const std::string prefix = "connect: [10061] ";
  EXPECT_TRUE(errors[0].starts_with(prefix)) << errors[0];
  EXPECT_GT(errors[0].size(), prefix.size()) << "no text for the code";
  EXPECT_NE(errors[0].back(), '\n');
}

TEST(CoreWindows, TheLogFormatsSizesAndLongValues) {
  // The log's formats are checked as GNU printf; the formatting behind them must agree.
  testing::log_capture capture;
  LOGI("%zu bytes, %lld ticks, %s", static_cast<std::size_t>(1234567), 9000000000LL, "ok");
  auto texts = capture.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "1234567 bytes, 9000000000 ticks, ok");
}

}  // namespace
}  // namespace kxmirror
