// mk_fake_helper: a stand-in for the privileged helper that serves scripted reply lines
// over the real pipe layer, for tests of the application's client side.
//
// Command line as the real helper's: --pipe NAME --token TOKEN --parent-pid PID --hwmon-dir DIR.
// MK_FAKE_HELPER_SCRIPT names a JSON file:
//   {"pipe_delay_ms": 0,                       wait before the pipe exists
//    "replies": {"ping": ["{\"type\":\"ok\"}\n", ...], ...}}  per request type, in turn
//                                              (the last one repeats; null: close without writing;
//                                              {"hex": "fffe0a"}: raw bytes)
// As the real helper, it answers "ping" and "shutdown" with ok unless a script says otherwise,
// and a line with another token with the helper's own denial. Any other request without a
// script is a fault of the test: it is answered with an error and logged as unscripted, which
// fails the test (see HelperRig).
// MK_FAKE_HELPER_LOG names a JSON-lines file: {"argv": [...]} first, then one
// {"type", "token_ok", "line"} per request (with "unscripted": true when nothing was scripted).
// "shutdown" ends the program. The program also ends when its parent process is gone, so a
// failed test leaves nothing running.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/pipe.h"
#include "platform/process.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/token.h"

namespace {

struct Script {
  int pipe_delay_ms = 0;
  std::map<std::string, std::vector<nlohmann::json>> replies;
};

Script read_script(const char* path) {
  Script s;
  if (!path) return s;
  std::ifstream in(path);
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) return s;
  s.pipe_delay_ms = j.value("pipe_delay_ms", 0);
  if (j.contains("replies"))
    for (auto& [type, list] : j["replies"].items())
      s.replies[type] = list.is_array() ? list.get<std::vector<nlohmann::json>>() : std::vector<nlohmann::json>{list};
  return s;
}

void log_line(const char* path, const nlohmann::json& line) {
  if (!path) return;
  std::ofstream out(path, std::ios::app);
  out << line.dump() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string pipe, token;
  std::uint32_t parent = 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--pipe") pipe = args[i + 1];
    if (args[i] == "--token") token = args[i + 1];
    if (args[i] == "--parent-pid") parent = static_cast<std::uint32_t>(std::stoul(args[i + 1]));
  }
  const char* log_path = std::getenv("MK_FAKE_HELPER_LOG");
  log_line(log_path, {{"argv", args}});
  if (pipe.empty()) return 2;

  Script script = read_script(std::getenv("MK_FAKE_HELPER_SCRIPT"));
  std::thread([parent] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until && (parent == 0 || mykestrix::platform::process_exists(parent)))
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::_Exit(0);
  }).detach();

  std::this_thread::sleep_for(std::chrono::milliseconds(script.pipe_delay_ms));
  auto server = mykestrix::platform::PipeServer::create(pipe);
  if (!server) {
    std::fprintf(stderr, "mk_fake_helper: %s\n", server.error().display().c_str());
    return 4;
  }
  std::map<std::string, std::size_t> turn;
  while (true) {
    auto instance = server->create_instance();
    if (!instance) return 4;
    auto connection = instance->wait_for_client();
    if (!connection) continue;
    auto line = connection->read_line(1 << 20);
    if (!line) continue;
    auto request = nlohmann::json::parse(*line, nullptr, false);
    std::string type = "?";
    bool token_ok = false;
    if (!request.is_discarded() && request.is_object()) {
      token_ok = mykestrix::privileged::constant_time_equals(request.value("token", ""), token);
      if (request.contains("request") && request["request"].is_object()) type = request["request"].value("type", "?");
    }
    const auto scripted = script.replies.find(type);
    const bool has_script = scripted != script.replies.end() && !scripted->second.empty();
    const bool answered_as_helper = type == "ping" || type == "shutdown";
    nlohmann::json entry = {{"type", type}, {"token_ok", token_ok}, {"line", *line}};
    if (token_ok && !has_script && !answered_as_helper) entry["unscripted"] = true;
    log_line(log_path, entry);
    if (!token_ok) {
      namespace pv = mykestrix::privileged;
      (void)connection->write_all(pv::serialize_privileged_response(pv::response::Error{
                                      std::string(pv::PRIVILEGED_HELPER_DENIED), "MyKestrix service token mismatch"}) +
                                  "\n");
      continue;
    }
    nlohmann::json reply = "{\"type\":\"ok\"}\n";
    if (has_script) {
      std::size_t& n = turn[type];
      reply = scripted->second[std::min(n, scripted->second.size() - 1)];
      ++n;
    } else if (!answered_as_helper) {
      reply = "{\"type\":\"error\",\"code\":\"FAKE_HELPER_UNSCRIPTED\",\"message\":\"no reply scripted for " + type +
              "\"}\n";
    }
    if (type == "shutdown") {
      (void)connection->write_all("{\"type\":\"ok\"}\n");
      return 0;
    }
    if (reply.is_object() && reply.contains("hex")) {
      const std::string hex = reply["hex"].get<std::string>();
      std::string bytes;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      reply = nullptr;
      (void)connection->write_all(bytes);
    }
    if (reply.is_string()) {
      (void)connection->write_all(reply.get<std::string>());
    }
    connection->close();
  }
}
