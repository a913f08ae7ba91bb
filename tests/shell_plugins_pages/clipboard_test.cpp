// The clipboard plugin on the headless host, whose clipboard is a model in memory: what the
// pages write is what the clipboard holds and what they read back; a clipboard that cannot be
// opened rejects the call with the system's reason.
#include <chrono>

#include <gtest/gtest.h>

#include "platform/shell/plugins/clipboard_plugin.h"
#include "tests/shell/shell_fixture.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;

class ClipboardPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Capability c{"clipboard", "", {"main"}, {}};
    for (const char* cmd : {"write_text", "read_text"})
      c.permissions.push_back(Permission{std::string("clipboard-manager:allow-") + cmd, {}, {}});
    SessionOptions options;
    options.context = test_context({}, {c});
    options.configure = [](Builder& b) { b.plugin(std::make_unique<clipboard_plugin::ClipboardPlugin>()); };
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }
  headless::Answer call(const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
    auto a = session_->invoke("main", "plugin:clipboard-manager|" + cmd, args, 10s);
    EXPECT_TRUE(a) << cmd;
    return a.value_or(headless::Answer{false, "no answer"});
  }
  headless::ClipboardModel& clipboard() { return session_->host().clipboard(); }
  mykestrix::test::TestMachine machine_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(ClipboardPluginTest, WhatIsWrittenIsWhatTheClipboardHoldsAndReadsBack) {
  EXPECT_EQ(call("read_text").value, "") << "an empty clipboard reads as no text";
  for (const std::string& text : {std::string("Status: Initialization Failed\nError: Administrator access was denied."),
                                 std::string("line one\r\nline two\r\n"), std::string("Çalışma 📋 ✓"), std::string()}) {
    auto written = call("write_text", {{"text", text}});
    EXPECT_TRUE(written.ok) << written.value.dump();
    EXPECT_EQ(clipboard().text().value_or("(failed)"), text);
    auto read = call("read_text");
    EXPECT_TRUE(read.ok) << read.value.dump();
    EXPECT_EQ(read.value, text) << "the text comes back as it was written, line ends included";
  }
  // Another program's text is what the pages read.
  ASSERT_TRUE(clipboard().set_text("from elsewhere"));
  EXPECT_EQ(call("read_text").value, "from elsewhere");
}

TEST_F(ClipboardPluginTest, BadArgumentsAndAClipboardThatCannotBeOpenedRejectTheCall) {
  ASSERT_TRUE(clipboard().set_text("kept"));
  EXPECT_FALSE(call("write_text", nlohmann::json::object()).ok);
  EXPECT_FALSE(call("write_text", {{"text", 42}}).ok);
  EXPECT_EQ(clipboard().text().value_or("(failed)"), "kept") << "a refused call changes nothing";

  clipboard().set_failure(platform::SysError{platform::ERROR_ACCESS_DENIED, "Access is denied."});
  auto written = call("write_text", {{"text", "x"}});
  EXPECT_FALSE(written.ok);
  EXPECT_EQ(written.value, "cannot write the clipboard: Access is denied. (os error 5)");
  auto read = call("read_text");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.value, "cannot read the clipboard: Access is denied. (os error 5)");
  clipboard().set_failure(std::nullopt);
  EXPECT_EQ(call("read_text").value, "kept");
}

}  // namespace
}  // namespace mykestrix::shell::test
