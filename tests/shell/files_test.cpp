// The path, fs, opener and process plugins as the pages use them, under the application's
// real grants: a page finds its Documents folder, writes its log there, and is refused
// outside the scopes.
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "platform/paths.h"
#include "platform/shell/plugins/fs_plugin.h"
#include "platform/shell/plugins/opener_plugin.h"
#include "platform/shell/plugins/path_plugin.h"
#include "platform/shell/plugins/process_plugin.h"
#include "tests/shell/shell_fixture.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    auto grants = config::grants_from_texts(config::embedded_capabilities());
    ASSERT_TRUE(grants) << grants.error();
    SessionOptions options;
    options.context = test_context({window_config("main"), window_config("osd")}, grants->capabilities);
    options.configure = [](Builder& b) {
      b.plugin(std::make_unique<path_plugin::PathPlugin>())
          .plugin(std::make_unique<fs_plugin::FsPlugin>())
          .plugin(std::make_unique<opener_plugin::OpenerPlugin>());
    };
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }
  headless::Answer call(const std::string& cmd, nlohmann::json args, const std::string& label = "main") {
    auto a = session_->invoke(label, cmd, args, 10s);
    EXPECT_TRUE(a) << cmd;
    return a.value_or(headless::Answer{false, "no answer"});
  }
  std::string value_text(const headless::Answer& a) {
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }

  mykestrix::test::TestMachine machine_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(Files, APageWritesItsDailyLogUnderDocuments) {
  auto docs = call("plugin:path|resolve_directory", {{"directory", "Document"}});
  ASSERT_TRUE(docs.ok) << docs.value;
  EXPECT_EQ(docs.value, "C:\\Users\\tester\\Documents");
  auto folder = call("plugin:path|join", {{"paths", {docs.value, "MyKestrix", "Logs"}}});
  EXPECT_EQ(folder.value, "C:\\Users\\tester\\Documents\\MyKestrix\\Logs");
  EXPECT_EQ(call("plugin:fs|exists", {{"path", folder.value}}).value, false);
  ASSERT_TRUE(call("plugin:fs|mkdir", {{"path", folder.value}, {"recursive", true}}).ok);
  const std::string file = folder.value.get<std::string>() + "\\mykestrix-2026-01-02.log";
  ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", file}, {"contents", "line 1\n"}}).ok);
  ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", file}, {"contents", "line 2\n"}, {"append", true}}).ok);
  EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", file}}).value, "line 1\nline 2\n");
  // The file is where Windows would keep it, in the profile.
  std::ifstream in(machine_.drive_c() / "Users" / "tester" / "Documents" / "MyKestrix" / "Logs" /
                   "mykestrix-2026-01-02.log");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "line 1\nline 2\n");
  ASSERT_TRUE(call("plugin:fs|truncate", {{"path", file}}).ok);
  EXPECT_EQ(call("plugin:fs|stat", {{"path", file}}).value["size"], 0);
  auto listing = call("plugin:fs|read_dir", {{"path", folder.value}});
  ASSERT_EQ(listing.value.size(), 1u);
  EXPECT_EQ(listing.value[0]["name"], "mykestrix-2026-01-02.log");
  EXPECT_TRUE(call("plugin:fs|remove", {{"path", file}}).ok);
  EXPECT_FALSE(call("plugin:fs|remove", {{"path", file}}).ok) << "removing a missing file fails";
}

TEST_F(Files, BytesRoundTripAsBase64) {
  const std::string file = "C:\\Users\\tester\\Documents\\shot.png";
  const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  ASSERT_TRUE(call("plugin:fs|write_file", {{"path", file}, {"data", fs_plugin::base64_encode(bytes)}}).ok);
  auto read = call("plugin:fs|read_file", {{"path", file}});
  ASSERT_TRUE(read.ok) << read.value;
  EXPECT_EQ(fs_plugin::base64_decode(read.value.get<std::string>()).value(), bytes);
  EXPECT_FALSE(call("plugin:fs|write_file", {{"path", file}, {"data", "not base64!"}}).ok);
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
    EXPECT_EQ(fs_plugin::base64_decode(fs_plugin::base64_encode(s)).value(), s);
  EXPECT_EQ(fs_plugin::base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_FALSE(fs_plugin::base64_decode("Zm=v"));
}

TEST_F(Files, CopyAndRenameKeepTheContentsAndNameTheSourceWhenItIsMissing) {
  const std::string docs = "C:\\Users\\tester\\Documents\\";
  ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", docs + "a.txt"}, {"contents", "alpha"}}).ok);
  ASSERT_TRUE(call("plugin:fs|copy_file", {{"fromPath", docs + "a.txt"}, {"toPath", docs + "b.txt"}}).ok);
  ASSERT_TRUE(call("plugin:fs|rename", {{"oldPath", docs + "a.txt"}, {"newPath", docs + "c.txt"}}).ok);
  EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", docs + "b.txt"}}).value, "alpha");
  EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", docs + "c.txt"}}).value, "alpha");
  EXPECT_EQ(call("plugin:fs|exists", {{"path", docs + "a.txt"}}).value, false);

  auto rename = call("plugin:fs|rename", {{"oldPath", docs + "a.txt"}, {"newPath", docs + "d.txt"}});
  EXPECT_FALSE(rename.ok);
  EXPECT_EQ(rename.value, "cannot rename " + docs + "a.txt: No such file or directory");
  auto copy = call("plugin:fs|copy_file", {{"fromPath", docs + "a.txt"}, {"toPath", docs + "d.txt"}});
  EXPECT_FALSE(copy.ok);
  EXPECT_EQ(copy.value, "cannot copy " + docs + "a.txt: No such file or directory");
  EXPECT_EQ(call("plugin:fs|exists", {{"path", docs + "d.txt"}}).value, false);
}

TEST_F(Files, WritesOutsideTheScopesAreRefusedBeforeTheyHappen) {
  const auto hosts = machine_.drive_c() / "Windows" / "System32" / "drivers" / "etc" / "hosts";
  auto refused =
      call("plugin:fs|write_text_file", {{"path", "C:\\Windows\\System32\\drivers\\etc\\hosts"}, {"contents", "x"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(value_text(refused).find("outside the allowed scope"), std::string::npos) << refused.value;
  EXPECT_FALSE(std::filesystem::exists(hosts));
  auto sneaky = call("plugin:fs|write_text_file",
                     {{"path", "C:\\Users\\tester\\Documents\\..\\..\\Administrator\\x.txt"}, {"contents", "x"}});
  EXPECT_FALSE(sneaky.ok);
  EXPECT_FALSE(std::filesystem::exists(machine_.drive_c() / "Users" / "Administrator" / "x.txt"));
  auto relative = call("plugin:fs|read_text_file", {{"path", "settings.json"}});
  EXPECT_FALSE(relative.ok);
}

TEST_F(Files, PathTextIsHandledTheWindowsWay) {
  struct Case {
    const char* cmd;
    const char* path;
    nlohmann::json expected;
  } cases[] = {
      {"dirname", "C:\\Users\\tester\\Documents\\a.log", "C:\\Users\\tester\\Documents"},
      {"dirname", "C:\\a.log", "C:\\"},
      {"basename", "C:/Users/tester/Documents/a.log", "a.log"},
      {"extname", "C:\\x\\archive.tar.gz", "gz"},
      {"extname", "C:\\x\\.profile", ""},
      {"normalize", "C:/Users//tester/./Documents/../Downloads", "C:\\Users\\tester\\Downloads"},
      {"normalize", "C:\\..\\..\\x", "C:\\x"},
      {"is_absolute", "C:\\x", true},
      {"is_absolute", "x\\y", false},
      {"is_absolute", "\\\\server\\share\\x", true},
  };
  for (const auto& c : cases) {
    auto a = call(std::string("plugin:path|") + c.cmd, {{"path", c.path}});
    EXPECT_EQ(a.value, c.expected) << c.cmd << " " << c.path;
  }
  EXPECT_EQ(path_plugin::join({"C:\\a", "..\\b", "c.txt"}), "C:\\b\\c.txt");
  EXPECT_EQ(path_plugin::join({"C:\\a", "D:\\b"}), "D:\\b");
  EXPECT_FALSE(call("plugin:path|resolve_directory", {{"directory", "Nowhere"}}).ok);
}

TEST_F(Files, LinksOpenWithinTheOpenerScopeAndFilesAreShownInExplorer) {
  machine_.install_tool("explorer.exe");
  auto link = call("plugin:opener|open_url", {{"url", "https://www.kestrixworks.com/drivers"}});
  EXPECT_TRUE(link.ok) << link.value;
  EXPECT_FALSE(call("plugin:opener|open_url", {{"url", "file:///C:/Windows/System32/cmd.exe"}}).ok);
  auto opened = machine_.opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["file"], "https://www.kestrixworks.com/drivers");
  auto shown = call("plugin:opener|reveal_item_in_dir", {{"path", "C:\\Users\\tester\\Downloads\\driver.zip"}});
  ASSERT_TRUE(shown.ok) << shown.value;
  for (int i = 0; i < 100 && machine_.tool_calls("explorer.exe").empty(); ++i) std::this_thread::sleep_for(20ms);
  auto calls = machine_.tool_calls("explorer.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["argv"][1], "/select,C:\\Users\\tester\\Downloads\\driver.zip") << calls[0];
}

TEST(ProcessPlugin, ExitEndsTheAppWithTheCodeAndRestartStartsTheProgramFirst) {
  mykestrix::test::TestMachine machine;
  machine.install_tool("restarted.exe");
  SessionOptions options;
  options.context = test_context(
      {window_config("main")},
      {Capability{
          "p", "", {"main"}, {Permission{"process:allow-exit", {}, {}}, Permission{"process:allow-restart", {}, {}}}}});
  const std::string program =
      platform::windows_path_join(platform::known_folder(platform::KnownFolder::System32), "restarted.exe");
  options.configure = [program](Builder& b) {
    b.plugin(std::make_unique<process_plugin::ProcessPlugin>(program, std::vector<std::string>{"--again"}));
  };
  auto session = start_session(options);
  ASSERT_NE(session, nullptr);
  session->host().send("main", R"({"id":1,"cmd":"plugin:process|exit","args":{"code":4}})");
  session->host().on_main([] {});  // the page's call has run
  EXPECT_EQ(session->exit(99), 4) << "the page's code wins over the later request";

  auto again = start_session(options);
  ASSERT_NE(again, nullptr);
  again->host().send("main", R"({"id":1,"cmd":"plugin:process|restart"})");
  again->host().on_main([] {});
  EXPECT_EQ(again->exit(99), 0);
  for (int i = 0; i < 100 && machine.tool_calls("restarted.exe").empty(); ++i) std::this_thread::sleep_for(20ms);
  auto calls = machine.tool_calls("restarted.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["argv"][1], "--again");
}

}  // namespace
}  // namespace mykestrix::shell::test
