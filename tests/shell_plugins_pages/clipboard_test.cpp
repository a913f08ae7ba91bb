// The clipboard plugin against the recording tool fake installed as clip.exe and
// powershell.exe in the test profile's System32: real child processes, their standard
// input and exit codes.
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
  mykestrix::test::TestMachine machine_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(ClipboardPluginTest, WritesTheTextOnClipsStandardInputWithoutAConsole) {
  machine_.install_tool("clip.exe");
  const std::string text = "Status: Initialization Failed\nError: Administrator access was denied.";
  auto answer = call("write_text", {{"text", text}});
  EXPECT_TRUE(answer.ok) << answer.value.dump();
  auto calls = machine_.tool_calls("clip.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["stdin"], text);
  EXPECT_EQ(calls[0]["argv"].size(), 1u);
  EXPECT_EQ(calls[0]["creation_flags"], "0x08000000");
}

TEST_F(ClipboardPluginTest, AFailingOrMissingToolRejectsTheCall) {
  auto missing = call("write_text", {{"text", "x"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("clip.exe"), std::string::npos);

  machine_.install_tool("clip.exe");
  machine_.script_tool("clip.exe", {{"answers", {{{"exit_code", 1}}}}});
  auto failed = call("write_text", {{"text", "x"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "clip.exe failed with exit code 1");
  EXPECT_FALSE(call("write_text", nlohmann::json::object()).ok);
}

TEST_F(ClipboardPluginTest, ReadsTheTextBackWithoutTheTrailingLineBreak) {
  machine_.install_tool("powershell.exe");
  machine_.script_tool("powershell.exe",
                       {{"answers", {{{"match", "Get-Clipboard"}, {"stdout", "line one\r\nline two\r\n"}}}}});
  auto answer = call("read_text");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, "line one\r\nline two");
}

}  // namespace
}  // namespace mykestrix::shell::test
