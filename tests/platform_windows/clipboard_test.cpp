// The clipboard's text between this program and a second one of ours (the desktop peer):
// what one puts on it the other reads, non-ASCII text and line ends included, and a clipboard
// that another program keeps open is refused as Windows refuses it.
#include "platform/windows/win32.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/windows/clipboard_windows.h"
#include "platform/windows/wide.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::platform {
namespace {

std::wstring peer(const std::wstring& arguments) {
  return test::quoted(test::program_folder() / "mk_platform_windows_desktop_peer.exe") + L" " + arguments;
}

std::wstring hex_of(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += fmt::format("{:02x}", c);
  return windows::to_wide(out);
}

const std::string TEXTS[] = {
    "plain text",
    "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\x89",  // Grüße — 日本語 🎉
    "two\r\nlines\r\n",
};

class WindowsClipboard : public ::testing::Test {
 protected:
  std::unique_ptr<Clipboard> clipboard_ = windows::make_clipboard();
};

TEST_F(WindowsClipboard, TextPutOnItIsReadBackHereAndByAnotherProgram) {
  for (const auto& text : TEXTS) {
    SCOPED_TRACE(text);
    auto set = clipboard_->set_text(text);
    ASSERT_TRUE(set) << set.error().display();
    EXPECT_EQ(clipboard_->text().value_or("(failed)"), text);
    const auto read = test::run_child(peer(L"clipboard-read"));
    EXPECT_EQ(read.exit_code, 0u) << read.output;
    EXPECT_EQ(read.output, text);
  }
}

TEST_F(WindowsClipboard, TextAnotherProgramPutsOnItIsReadHereAfterThatProgramEnds) {
  for (const auto& text : TEXTS) {
    SCOPED_TRACE(text);
    const auto wrote = test::run_child(peer(L"clipboard-write " + hex_of(text)));
    ASSERT_EQ(wrote.exit_code, 0u) << wrote.output;
    EXPECT_EQ(clipboard_->text().value_or("(failed)"), text);
  }
}

TEST_F(WindowsClipboard, PuttingTextReplacesWhatItHeldAndAnEmptiedClipboardHoldsNoText) {
  ASSERT_TRUE(clipboard_->set_text("first"));
  ASSERT_TRUE(clipboard_->set_text("second"));
  EXPECT_EQ(clipboard_->text().value_or("(failed)"), "second");
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ASSERT_TRUE(::EmptyClipboard());
  ASSERT_TRUE(::CloseClipboard());
  EXPECT_EQ(clipboard_->text().value_or("(failed)"), "");
}

TEST_F(WindowsClipboard, ATextWithANulIsRefusedAndTheClipboardKeepsWhatItHeld) {
  ASSERT_TRUE(clipboard_->set_text("kept"));
  auto set = clipboard_->set_text(std::string("before\0after", 12));
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(clipboard_->text().value_or("(failed)"), "kept");
}

TEST_F(WindowsClipboard, ThreadsOfOneProgramTakeTurnsInsteadOfBeingRefused) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        if (!clipboard_->set_text(fmt::format("thread {} round {}", t, i))) ++failures;
        if (!clipboard_->text()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(clipboard_->text().value_or("(failed)").rfind("thread ", 0), 0u);
}

TEST_F(WindowsClipboard, AClipboardAnotherProgramKeepsOpenIsRefusedAndLeftAsItWas) {
  ASSERT_TRUE(clipboard_->set_text("kept"));
  const std::wstring ready_name = windows::to_wide(test::unique_name("MyKestrixClipboardReady"));
  const std::wstring release_name = windows::to_wide(test::unique_name("MyKestrixClipboardRelease"));
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
  HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, release_name.c_str());
  ASSERT_TRUE(ready != nullptr && release != nullptr);
  {
    test::RunningChild holder(peer(L"clipboard-hold " + ready_name + L" " + release_name));
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(::WaitForSingleObject(ready, 30000), WAIT_OBJECT_0) << "the peer did not open the clipboard";
    auto set = clipboard_->set_text("refused");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().code, ERROR_ACCESS_DENIED) << set.error().display();
    auto read = clipboard_->text();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, ERROR_ACCESS_DENIED) << read.error().display();
    ::SetEvent(release);
    EXPECT_EQ(holder.wait(), 0u);
  }
  EXPECT_EQ(clipboard_->text().value_or("(failed)"), "kept");
  ::CloseHandle(ready);
  ::CloseHandle(release);
}

}  // namespace
}  // namespace mykestrix::platform
