// Named mutexes between two real processes: the peer program holds or probes a name.
#include <gtest/gtest.h>
#include "platform/windows/win32.h"

#include "platform/named_mutex.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::platform {
namespace {

using test::program_folder;
using test::quoted;
using test::unique_name;

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring peer() { return quoted(program_folder() / "mk_platform_windows_peer.exe"); }

std::uint32_t probe(const std::string& name) { return test::run_child(peer() + L" probe " + wide(name)).exit_code; }

TEST(WindowsNamedMutex, HeldHereIsSeenByAnotherProcessAndFreedOnClose) {
  for (const std::string prefix : {"Global\\MyKestrixTest", "Local\\MyKestrixTest", "MyKestrixTest"}) {
    SCOPED_TRACE(prefix);
    const std::string name = unique_name(prefix);
    EXPECT_EQ(probe(name), 0u) << "nobody holds the name yet";
    {
      auto held = create_named_mutex(name);
      ASSERT_TRUE(held) << held.error().display();
      EXPECT_FALSE(held->already_existed());
      EXPECT_EQ(probe(name), 183u);
      auto again = create_named_mutex(name);
      ASSERT_TRUE(again) << again.error().display();
      EXPECT_TRUE(again->already_existed()) << "a second create in the owning process sees the name too";
    }
    EXPECT_EQ(probe(name), 0u) << "closing the owner frees the name";
  }
}

TEST(WindowsNamedMutex, HeldByAnotherProcessUntilItEndsOrIsKilled) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ends");
    const std::string name = unique_name("Global\\MyKestrixHeld");
    const std::wstring ready_name = wide(unique_name("MyKestrixReady"));
    const std::wstring release_name = wide(unique_name("MyKestrixRelease"));
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, release_name.c_str());
    ASSERT_TRUE(ready && release);
    {
      test::RunningChild holder(peer() + L" hold " + wide(name) + L" " + ready_name + L" " + release_name);
      ASSERT_TRUE(holder.started());
      ASSERT_EQ(::WaitForSingleObject(ready, 30000), WAIT_OBJECT_0) << "the peer did not take the name within 30 s";
      auto seen = create_named_mutex(name);
      ASSERT_TRUE(seen) << seen.error().display();
      EXPECT_TRUE(seen->already_existed());
      if (killed) {
        holder.kill();
      } else {
        ::SetEvent(release);
        EXPECT_EQ(holder.wait(), 0u);
      }
    }
    auto mine = create_named_mutex(name);
    ASSERT_TRUE(mine) << mine.error().display();
    EXPECT_FALSE(mine->already_existed()) << "the system frees the name when its owner is gone";
    ::CloseHandle(ready);
    ::CloseHandle(release);
  }
}

TEST(WindowsNamedMutex, BadNamesAreRefused) {
  for (const auto& name : {std::string(), std::string(261, 'x')}) {
    SCOPED_TRACE(name.size());
    auto mutex = create_named_mutex(name);
    ASSERT_FALSE(mutex);
    EXPECT_EQ(mutex.error().code, ERROR_INVALID_PARAMETER);
  }
}

}  // namespace
}  // namespace mykestrix::platform
