// Process information of real processes: a child of the test with a command line of its own,
// read by single refreshes and whole ones, and gone once it has ended.
#include <gtest/gtest.h>
#include "platform/windows/win32.h"

#include <sddl.h>

#include <algorithm>
#include <bit>
#include <ctime>
#include <vector>

#include "platform/process_info.h"
#include "platform/windows/wide.h"
#include "tests/platform_windows/child.h"
#include "tests/platform_windows/shell_peer.h"

namespace mykestrix::platform {
namespace {

using windows::from_wide;

std::string own_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  std::string sid;
  wchar_t* text = nullptr;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    sid = from_wide(text);
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return sid;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return text;
}

TEST(WindowsProcessInfo, ChildOfTheTestIsReadWhole) {
  const std::string peer = from_wide(test::shell_peer().native());
  const std::string spaced = "two words";
  const std::string foreign =
      "\xc3\xbcn\xc3\xaf c\xc3\xb8"
      "d\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";
  test::ReadyEvent ready;
  const std::wstring line = test::quoted(test::shell_peer()) + L" wait " + ready.name() + L" \"" +
                            windows::to_wide(spaced) + L"\" \"" + windows::to_wide(foreign) + L"\"";
  const auto started = static_cast<std::uint64_t>(std::time(nullptr));
  test::RunningChild child(line);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(ready.wait()) << "the child did not start within 30 s";
  const std::vector<std::string> cmd = {peer, "wait", from_wide(ready.name()), spaced, foreign};

  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "refresh_all" : "refresh of the one id");
    ProcessSnapshot snapshot;
    const std::uint32_t pid = child.pid();
    if (whole) {
      snapshot.refresh_all();
      EXPECT_TRUE(snapshot.find(::GetCurrentProcessId())) << "the test itself is listed";
      EXPECT_TRUE(std::ranges::is_sorted(snapshot.processes(), {}, &ProcessRecord::pid));
    } else {
      snapshot.refresh(std::span(&pid, 1));
      EXPECT_EQ(snapshot.processes().size(), 1u);
    }
    const ProcessRecord* record = snapshot.find(pid);
    ASSERT_TRUE(record) << "the child is in the snapshot";
    EXPECT_EQ(record->pid, pid);
    EXPECT_EQ(record->name, "mk_platform_windows_shell_peer.exe");
    EXPECT_EQ(record->cmd, cmd);
    EXPECT_EQ(record->parent_pid, std::optional<std::uint32_t>(::GetCurrentProcessId()));
    ASSERT_TRUE(record->exe_path);
    EXPECT_EQ(lower(*record->exe_path), lower(peer));
    EXPECT_GT(record->working_set, 0u);
    EXPECT_GE(record->start_time + 2, started) << "started when the test started it";
    EXPECT_LE(record->start_time, static_cast<std::uint64_t>(std::time(nullptr)) + 2);
    EXPECT_EQ(record->user_sid, std::optional<std::string>(own_user_sid()));
    EXPECT_TRUE(record->user_sid && record->user_sid->starts_with("S-1-"));
    EXPECT_EQ(record->state, ProcessState::Running);
    EXPECT_EQ(record->cpu_usage, 0.0f) << "a process seen for the first time reads 0";
  }
}

TEST(WindowsProcessInfo, EndedOrUnknownProcessLeavesTheSnapshot) {
  test::ReadyEvent ready;
  test::RunningChild child(test::quoted(test::shell_peer()) + L" wait " + ready.name());
  ASSERT_TRUE(ready.wait()) << "the child did not start within 30 s";
  const std::uint32_t pid = child.pid();
  ProcessSnapshot snapshot;
  snapshot.refresh_all();
  ASSERT_TRUE(snapshot.find(pid));
  const std::size_t listed = snapshot.processes().size();
  child.kill();

  // The test still holds the ended child's handle: it is no running process all the same.
  snapshot.refresh(std::span(&pid, 1));
  EXPECT_FALSE(snapshot.find(pid));
  EXPECT_EQ(snapshot.processes().size(), listed - 1) << "only the ended one left";
  const std::uint32_t unknown = 0x7FFFFFF0u;
  snapshot.refresh(std::span(&unknown, 1));
  EXPECT_FALSE(snapshot.find(unknown));
  snapshot.refresh_all();
  EXPECT_FALSE(snapshot.find(pid));
}

TEST(WindowsProcessInfo, BusyChildShowsCpuUseBetweenRefreshes) {
  test::ReadyEvent ready;
  test::RunningChild child(test::quoted(test::shell_peer()) + L" spin " + ready.name());
  ASSERT_TRUE(ready.wait()) << "the child did not start within 30 s";
  const std::uint32_t pid = child.pid();
  ProcessSnapshot snapshot;
  snapshot.refresh(std::span(&pid, 1));
  ASSERT_TRUE(snapshot.find(pid));
  // The child spins; on a loaded machine it may get little time in one interval, so the
  // refreshes go on until it shows some (the bound is met only on failure).
  float usage = 0;
  for (int round = 0; round < 100 && usage <= 0; ++round) {
    ::Sleep(200);
    snapshot.refresh(std::span(&pid, 1));
    ASSERT_TRUE(snapshot.find(pid));
    usage = snapshot.find(pid)->cpu_usage;
  }
  EXPECT_GT(usage, 0.0f) << "no CPU use seen in 20 s of a busy child";
  EXPECT_LE(usage, 110.0f) << "one thread keeps at most one CPU busy";
}

TEST(WindowsProcessInfo, LogicalCpusAreThoseThisProcessMayRunOn) {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask));
  EXPECT_EQ(logical_cpu_count(), static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask))));
  EXPECT_GE(logical_cpu_count(), 1u);
}

}  // namespace
}  // namespace mykestrix::platform
