// A scripted session over the real pipe layer between two processes: this process writes
// requests with the client half of the protocol and reads the replies back; the peer program
// reads them with the server half and answers by its script.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "json/debug.h"
#include "platform/environment.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/pipe_io.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::privileged {
namespace {

namespace fs = std::filesystem;

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_dir_ = platform::get_env("MYKESTRIX_PIPE_DIR");
    platform::set_env("MYKESTRIX_PIPE_DIR", dir_.string());
    server_ = std::thread([this] {
      platform::ProcessOptions options;
      options.program = MK_PROTOCOL_PEER;
      options.args = {kPipe, kToken};
      options.env_set = {{"MYKESTRIX_PIPE_DIR", dir_.string()}};
      auto result = platform::run_process(options);
      if (result) {
        output_ = *result;
      } else {
        spawn_error_ = result.error().display();
      }
    });
  }

  void TearDown() override {
    if (server_.joinable()) {
      // Stop the peer if a failed test left it serving.
      if (auto connection = open()) (void)write_request(*connection, kToken, request::Shutdown{});
      server_.join();
    }
    if (previous_dir_) {
      platform::set_env("MYKESTRIX_PIPE_DIR", *previous_dir_);
    } else {
      platform::unset_env("MYKESTRIX_PIPE_DIR");
    }
  }

  // Opens a new connection, waiting while the peer starts or is busy with the last one.
  std::optional<platform::PipeConnection> open() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      auto connection =
          platform::pipe_open(kPipe, platform::PipeClientOptions{.read_timeout = std::chrono::seconds(10)});
      if (connection) return std::move(*connection);
      if (connection.error().code != platform::ERROR_FILE_NOT_FOUND &&
          connection.error().code != platform::ERROR_PIPE_BUSY) {
        ADD_FAILURE() << connection.error().display();
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the peer's pipe never opened: " << spawn_error_;
    return std::nullopt;
  }

  // One ordinary exchange: a request line out, one reply line back.
  std::expected<PrivilegedResponse, ReplyReadError> exchange(const std::string& token,
                                                             const PrivilegedRequest& request) {
    auto connection = open();
    if (!connection) return std::unexpected(ReplyReadError{std::nullopt, "no connection"});
    if (auto written = write_request(*connection, token, request); !written) {
      return std::unexpected(ReplyReadError{written.error(), written.error().display()});
    }
    return read_response(*connection);
  }

  // For a server that closes without taking the whole request: our write may then find the pipe
  // closed, and what the server wrote before closing is still there to read.
  std::expected<PrivilegedResponse, ReplyReadError> exchange_closing(const PrivilegedRequest& request) {
    auto connection = open();
    if (!connection) return std::unexpected(ReplyReadError{std::nullopt, "no connection"});
    (void)write_request(*connection, kToken, request);
    return read_response(*connection);
  }

  std::expected<PrivilegedResponse, ReplyReadError> exchange_raw(const std::string& bytes) {
    auto connection = open();
    if (!connection) return std::unexpected(ReplyReadError{std::nullopt, "no connection"});
    if (auto written = connection->write_all(bytes); !written) {
      return std::unexpected(ReplyReadError{written.error(), written.error().display()});
    }
    return read_response(*connection);
  }

  static constexpr const char* kPipe = "mykestrix-protocol-session";
  static constexpr const char* kToken = "session-token-\xC3\xA9";

  test::TempDir temp_{"mk-protocol"};  // the owner's alone, as a pipe folder must be
  fs::path dir_ = temp_.path();
  std::optional<std::string> previous_dir_;
  std::thread server_;
  platform::ProcessOutput output_;
  std::string spawn_error_;
};

TEST_F(Session, ScriptedRequestsAndRepliesCrossThePipe) {
  auto ping = exchange(kToken, request::Ping{});
  ASSERT_TRUE(ping.has_value()) << ping.error().message;
  EXPECT_EQ(debug_response(*ping), "Ok");

  auto denied = exchange("wrong", request::Ping{});
  ASSERT_TRUE(denied.has_value()) << denied.error().message;
  EXPECT_EQ(debug_response(*denied),
            "Error { code: \"PRIVILEGED_HELPER_DENIED\", message: \"MyKestrix service token mismatch\" }");

  auto empty_token = exchange("", request::Ping{});
  ASSERT_TRUE(empty_token.has_value());
  EXPECT_TRUE(std::holds_alternative<response::Error>(*empty_token));

  auto kill = exchange(kToken, request::KillProcess{1234});
  ASSERT_TRUE(kill.has_value()) << kill.error().message;
  EXPECT_TRUE(*kill == PrivilegedResponse(response::Bool{true}));

  const std::string description = "say \"hi\" \xC3\xA9 \\ \x01";
  auto text = exchange(kToken, request::CreateRestorePoint{description});
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_TRUE(*text == PrivilegedResponse(response::Text{description}));
  EXPECT_EQ(debug_response(*text), "Text { value: \"say \\\"hi\\\" \xC3\xA9 \\\\ \\u{1}\" }");

  auto status = exchange(kToken, request::GetKeyStatus{});
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(debug_response(*status),
            "Json { value: Object {\"caps_lock\": Bool(true), \"num_lock\": Bool(false), \"timestamp\": "
            "String(\"2026-12-21T05:00:00Z\")} }");

  // A line the server cannot read is answered with the reader's message, position included.
  auto unknown = exchange_raw(std::string("{\"token\":\"") + kToken + "\",\"request\":{\"type\":\"Ping\"}}\n");
  ASSERT_TRUE(unknown.has_value()) << unknown.error().message;
  const auto* error = std::get_if<response::Error>(&*unknown);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, "PRIVILEGED_OPERATION_FAILED");
  EXPECT_TRUE(
      error->message.starts_with("invalid MyKestrix service request: unknown variant `Ping`, expected one of `ping`, "))
      << error->message;
  EXPECT_TRUE(error->message.ends_with("`revert_all_game_boost_tweaks` at line 1 column 52")) << error->message;

  // Invalid UTF-8 from the client is replaced, trailing CR LF dropped, and the request read.
  auto lossy = exchange_raw(std::string("{\"token\":\"") + kToken +
                            "\",\"request\":{\"type\":\"create_restore_point\",\"description\":\"a\xff\"}}\r\n");
  ASSERT_TRUE(lossy.has_value()) << lossy.error().message;
  EXPECT_TRUE(*lossy == PrivilegedResponse(response::Text{"a\xEF\xBF\xBD"}));

  // A request beyond one read is cut and fails to read. The server answers and closes before it
  // has taken everything, so the end of our write may find the pipe closed; the reply is there.
  auto huge = exchange_closing(request::CreateRestorePoint{std::string(200000, 'x')});
  ASSERT_TRUE(huge.has_value()) << huge.error().message;
  const auto* cut = std::get_if<response::Error>(&*huge);
  ASSERT_NE(cut, nullptr);
  EXPECT_TRUE(cut->message.starts_with("invalid MyKestrix service request: EOF while parsing a string"))
      << cut->message;

  // Replies the client must refuse.
  auto bad_utf8 = exchange(kToken, request::RunSystemUtility{"invalid-utf8"});
  ASSERT_FALSE(bad_utf8.has_value());
  EXPECT_EQ(bad_utf8.error().message, "stream did not contain valid UTF-8");
  EXPECT_FALSE(bad_utf8.error().io.has_value());

  auto silent = exchange_closing(request::RunSystemUtility{"silent"});
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().message, "EOF while parsing a value at line 1 column 0");

  // The event stream: Ok, then Text events with Ok keep-alives between, until the server closes.
  {
    auto connection = open();
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(write_request(*connection, kToken, request::SubscribeWmiEvents{}).has_value());
    std::vector<std::string> seen;
    while (true) {
      auto reply = read_response(*connection);
      if (!reply) {
        EXPECT_EQ(reply.error().message, "EOF while parsing a value at line 1 column 0");
        break;
      }
      seen.push_back(debug_response(*reply));
    }
    const std::vector<std::string> expected = {
        "Ok", R"(Text { value: "{\"EventType\":\"BatteryChanged\"}" })", "Ok",
        "Text { value: \"{\\\"EventType\\\":\\\"KeyPressed\\\",\\\"Key\\\":\\\"\\\\u00e9\\\"}\" }"};
    EXPECT_EQ(seen, expected);
  }

  auto shutdown = exchange(kToken, request::Shutdown{});
  ASSERT_TRUE(shutdown.has_value()) << shutdown.error().message;
  EXPECT_EQ(debug_response(*shutdown), "Ok");
  server_.join();

  EXPECT_EQ(spawn_error_, "");
  EXPECT_EQ(output_.exit_code, 0U) << output_.stderr_text;
  // The peer's standard output is in text mode: on Windows its lines end in "\r\n".
  std::string transcript = output_.stdout_text;
  std::erase(transcript, '\r');
  EXPECT_EQ(transcript,
            "ping\ndenied\ndenied\nkill_process\ncreate_restore_point\nget_key_status\ninvalid\n"
            "create_restore_point\ninvalid\nrun_system_utility\nrun_system_utility\nsubscribe_wmi_events\nshutdown\n");
}

}  // namespace
}  // namespace mykestrix::privileged
