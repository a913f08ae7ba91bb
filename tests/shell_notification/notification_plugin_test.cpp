// The notification plugin end to end: a headless application sends through the platform's
// notification facility to the recording notification server, which runs on a session bus of
// the test's own (dbus-run-session), as a real child process.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/shell/plugins/notification_plugin.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/files.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// dbus-run-session with the recording server as its one program: the bus lives as long as
// the server does.
class RecordingServer {
 public:
  enum class Kind { Recording, Refusing, Absent };
  // Each server keeps its files in a folder of its own below `folder`.
  RecordingServer(const fs::path& folder, Kind kind) : dir_(next_dir(folder)), log_(dir_ / "notifications.jsonl") {
    const fs::path ready = dir_ / "server.ready";
    platform::ProcessOptions o;
    o.program = MYKESTRIX_DBUS_RUN_SESSION;
    o.args = {"--", MYKESTRIX_FAKE_NOTIFICATION_SERVER, "--log", log_.string(), "--ready", ready.string(), "--lifetime",
              "120"};
    if (kind == Kind::Refusing) o.args.push_back("--refuse");
    if (kind == Kind::Absent) o.args.push_back("--absent");
    auto started = platform::spawn_watched(o, [ended = ended_](const platform::WatchedExit&) { *ended = true; });
    if (!started) {
      ADD_FAILURE() << "dbus-run-session did not start: " << started.error().display();
      return;
    }
    if (!mykestrix::test::wait_until([&] { return fs::exists(ready); }, 15s)) {
      ADD_FAILURE() << "the recording notification server did not take its name within 15 s";
      return;
    }
    std::ifstream in(ready);
    std::getline(in, address_);
    in >> server_pid_;
  }
  ~RecordingServer() {
    if (server_pid_) (void)platform::kill_process(server_pid_);
    EXPECT_TRUE(mykestrix::test::wait_until([&] { return ended_->load(); }, 10s))
        << "dbus-run-session outlived its server";
  }
  const std::string& address() const { return address_; }
  std::vector<nlohmann::json> notifications() const { return mykestrix::test::read_json_lines(log_); }

 private:
  static fs::path next_dir(const fs::path& folder) {
    static int count = 0;
    fs::path dir = folder / ("notification-server-" + std::to_string(++count));
    fs::create_directories(dir);
    return dir;
  }
  fs::path dir_;
  fs::path log_;
  std::string address_;
  std::uint32_t server_pid_ = 0;
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

// Points this process's session bus at `address` while it lives.
class SessionBus {
 public:
  explicit SessionBus(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionBus() {
    if (previous_)
      ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> previous_;
};

class NotificationPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Capability c{"notification", "", {"main"}, {}};
    for (const char* cmd : {"notify", "is_permission_granted", "request_permission", "permission_state"})
      c.permissions.push_back(Permission{std::string("notification:allow-") + cmd, {}, {}});
    SessionOptions options;
    options.context = test_context({}, {c});
    options.configure = [](Builder& b) { b.plugin(std::make_unique<notification_plugin::NotificationPlugin>()); };
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }
  headless::Answer call(const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
    auto a = session_->invoke("main", "plugin:notification|" + cmd, args, 15s);
    EXPECT_TRUE(a) << cmd << " was not answered";
    return a.value_or(headless::Answer{false, "no answer"});
  }
  static nlohmann::json options(std::string title, std::string body) {
    return {{"options", {{"title", std::move(title)}, {"body", std::move(body)}}}};
  }
  mykestrix::test::TestMachine machine_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(NotificationPluginTest, ANotificationReachesTheServerUnderTheProductName) {
  RecordingServer server(machine_.root(), RecordingServer::Kind::Recording);
  SessionBus bus(server.address());
  EXPECT_EQ(call("is_permission_granted").value, true);
  EXPECT_EQ(call("request_permission").value, "granted");

  auto sent = call("notify", options("High CPU Temperature", "CPU temperature is 90.0°C (threshold: 85°C)"));
  ASSERT_TRUE(sent.ok) << sent.value.dump();
  auto a_title_only = call("notify", {{"options", {{"title", "Driver Updates Available"}}}});
  ASSERT_TRUE(a_title_only.ok) << a_title_only.value.dump();

  auto lines = server.notifications();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["app_name"], "MyKestrix");
  EXPECT_EQ(lines[0]["summary"], "High CPU Temperature");
  EXPECT_EQ(lines[0]["body"], "CPU temperature is 90.0°C (threshold: 85°C)");
  EXPECT_EQ(lines[0]["replaces_id"], 0);
  EXPECT_EQ(lines[0]["expire_timeout"], -1);
  EXPECT_EQ(lines[1]["summary"], "Driver Updates Available");
  EXPECT_EQ(lines[1]["body"], "");
  EXPECT_NE(lines[0]["id"], lines[1]["id"]);
}

TEST_F(NotificationPluginTest, ADeniedPermissionSendsNothingAndSaysSo) {
  RecordingServer server(machine_.root(), RecordingServer::Kind::Recording);
  SessionBus bus(server.address());
  machine_.set_setting("notifications", "denied");
  EXPECT_EQ(call("is_permission_granted").value, false);
  EXPECT_EQ(call("request_permission").value, "denied");
  EXPECT_EQ(call("permission_state").value, "denied");
  auto refused = call("notify", options("High CPU Temperature", "x"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Notifications are turned off for this application.");
  EXPECT_TRUE(server.notifications().empty());

  // The choice is read anew: granting it again lets the next one through.
  machine_.set_setting("notifications", "granted");
  EXPECT_TRUE(call("notify", options("again", "y")).ok);
  EXPECT_EQ(server.notifications().size(), 1u);
}

TEST_F(NotificationPluginTest, ServerAndBusFailuresRejectTheCallWithTheirReason) {
  {
    RecordingServer refusing(machine_.root(), RecordingServer::Kind::Refusing);
    SessionBus bus(refusing.address());
    auto refused = call("notify", options("t", "b"));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.value.get<std::string>().find("notifications are refused by this server"), std::string::npos)
        << refused.value;
  }
  {
    RecordingServer absent(machine_.root(), RecordingServer::Kind::Absent);
    SessionBus bus(absent.address());
    auto none = call("notify", options("t", "b"));
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.value.get<std::string>().find("No notification server is running"), std::string::npos) << none.value;
  }
  {
    // No bus at all where the environment says.
    SessionBus bus("unix:path=" + (machine_.root() / "no-bus-here").string());
    auto no_bus = call("notify", options("t", "b"));
    EXPECT_FALSE(no_bus.ok);
    EXPECT_NE(no_bus.value.get<std::string>().find("Cannot reach the session bus"), std::string::npos) << no_bus.value;
  }
}

TEST_F(NotificationPluginTest, MalformedOptionsAreRejectedBeforeAnythingIsSent) {
  RecordingServer server(machine_.root(), RecordingServer::Kind::Recording);
  SessionBus bus(server.address());
  struct Case {
    const char* name;
    nlohmann::json args;
  };
  const Case cases[] = {
      {"no options", nlohmann::json::object()},
      {"options not an object", {{"options", "High CPU"}}},
      {"no title", {{"options", {{"body", "b"}}}}},
      {"title not a text", {{"options", {{"title", 5}}}}},
      {"body not a text", {{"options", {{"title", "t"}, {"body", {1, 2}}}}}},
  };
  for (const auto& c : cases) {
    auto answer = call("notify", c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_NE(answer.value.get<std::string>().find("invalid args `options`"), std::string::npos) << c.name;
  }
  EXPECT_TRUE(server.notifications().empty());
}

}  // namespace
}  // namespace mykestrix::shell::test
