// A scripted helper end of the pipe for the session test: it serves one connection at a time with
// the protocol's server half (one read, lossy decoding, the envelope reader, the reply writer),
// answers by a fixed script, prints one transcript line per connection on stdout and ends after
// the shutdown request.
//   mk_privileged_protocol_peer PIPE_NAME TOKEN
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bin/mykestrix-service/program_command_line.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/pipe_io.h"

using namespace mykestrix;
using namespace mykestrix::privileged;

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Answers one request; false when the server should stop.
bool serve(platform::PipeConnection& connection, const std::string& token) {
  auto text = read_request_text(connection);
  if (!text) {
    say("read failed: " + text.error().display());
    return true;
  }
  auto envelope = deserialize_privileged_envelope(*text);
  if (!envelope) {
    const std::string message = "invalid MyKestrix service request: " + envelope.error().to_string();
    say("invalid");
    (void)write_response(connection, response::Error{std::string(PRIVILEGED_OPERATION_FAILED), message});
    (void)connection.flush();
    return true;
  }
  if (envelope->token != token) {
    say("denied");
    (void)write_response(connection,
                         response::Error{std::string(PRIVILEGED_HELPER_DENIED), "MyKestrix service token mismatch"});
    (void)connection.flush();
    return true;
  }
  say(std::string(request_tag(envelope->request)));
  const PrivilegedRequest& request = envelope->request;
  if (std::holds_alternative<request::Shutdown>(request)) {
    (void)write_response(connection, response::Ok{});
    (void)connection.flush();
    return false;
  }
  if (const auto* kill = std::get_if<request::KillProcess>(&request)) {
    (void)write_response(connection, response::Bool{kill->pid == 1234});
  } else if (const auto* point = std::get_if<request::CreateRestorePoint>(&request)) {
    (void)write_response(connection, response::Text{point->description});
  } else if (std::holds_alternative<request::GetKeyStatus>(request)) {
    json::Value status;
    status.insert("timestamp", "2026-12-21T05:00:00Z");
    status.insert("num_lock", false);
    status.insert("caps_lock", true);
    (void)write_response(connection, response::Json{status});
  } else if (const auto* utility = std::get_if<request::RunSystemUtility>(&request)) {
    if (utility->command_id == "invalid-utf8") (void)connection.write_all("{\"type\":\"text\",\"value\":\"\xff\"}\n");
    // "silent": close without a reply.
  } else if (std::holds_alternative<request::SubscribeWmiEvents>(request)) {
    (void)write_response(connection, response::Ok{});
    (void)write_response(connection, response::Text{R"({"EventType":"BatteryChanged"})"});
    (void)write_response(connection, response::Ok{});  // keep-alive
    (void)write_response(connection, response::Text{R"({"EventType":"KeyPressed","Key":"\u00e9"})"});
  } else {
    (void)write_response(connection, response::Ok{});
  }
  (void)connection.flush();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as UTF-8 on every system (the token is not ASCII).
  const std::vector<std::string> args =
      platform::split_windows_command_line(program::program_command_line(argc, argv));
  if (args.size() != 3) {
    std::fputs("usage: mk_privileged_protocol_peer PIPE_NAME TOKEN\n", stderr);
    return 2;
  }
  // A test that fails half-way must not leave this process waiting for clients forever.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::fputs("peer: no shutdown within 30 seconds\n", stderr);
    platform::exit_process(3);
  }).detach();

  auto server = platform::PipeServer::create(args[1], platform::PipeServerOptions{.max_instances = 1});
  if (!server) {
    std::fputs(("peer: " + server.error().display() + "\n").c_str(), stderr);
    return 4;
  }
  const std::string token = args[2];
  auto instance = server->create_instance();
  if (!instance) return 4;
  while (true) {
    auto connection = instance->wait_for_client();
    if (!connection) return 4;
    if (!serve(*connection, token)) break;
  }
  return 0;
}
