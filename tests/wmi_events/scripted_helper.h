#pragma once
// A helper of the test's own on the real pipe layer: PrivilegedHelperManager starts it
// through its launcher (the session's pipe name and token come from the launch
// parameters, as the real helper gets them), and its server loops answer each request
// type as the test scripts it, recording every request. It runs in the test process, so
// the pipe's peer is this process, which the launcher reports as the started helper.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.h"
#include "privileged/client/manager.h"
#include "tests/privileged_client/helper_rig.h"

namespace mykestrix::test {

class ScriptedHelper {
 public:
  // Writes what the helper sends on one connection; the connection closes when it returns.
  using Handler = std::function<void(platform::PipeConnection& pipe, ScriptedHelper& helper)>;

  ScriptedHelper();
  ~ScriptedHelper();
  ScriptedHelper(const ScriptedHelper&) = delete;
  ScriptedHelper& operator=(const ScriptedHelper&) = delete;

  // Starts the session: the manager "launches" this helper.
  void start_session();
  // Ends the server: the pipe disappears (the session stays known to the manager).
  void stop_server();

  void on(const std::string& type, Handler handler);
  // Each request of `type` takes the next line (the last repeats); a line is written with
  // its line feed.
  void reply(const std::string& type, std::vector<std::string> lines);

  // Request types in arrival order; with the token check's result.
  std::vector<std::string> requests() const;
  std::size_t count(const std::string& type) const;
  // Waits (real time) until `count(type) >= n`.
  bool wait_for_requests(const std::string& type, std::size_t n, std::chrono::milliseconds timeout) const;

  // For stream handlers: waits until release() or the end of the helper.
  void wait_released();
  void release();
  bool stopping() const { return stopping_.load(); }
  // Connections whose handler is still running.
  int open_connections() const { return open_.load(); }
  bool wait_connections(int n, std::chrono::milliseconds timeout) const;

  std::shared_ptr<privileged::PrivilegedHelperManager> manager() const { return manager_; }
  const std::string& token() const { return token_; }

 private:
  void serve_loop(platform::PipeInstance instance);
  void serve(platform::PipeConnection pipe);

  HelperRig rig_;
  std::shared_ptr<privileged::PrivilegedHelperManager> manager_;
  std::string pipe_name_;
  std::string token_;
  std::optional<platform::PipeServer> server_;
  std::vector<std::thread> loops_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> open_{0};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool released_ = false;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, std::vector<std::string>> replies_;
  std::map<std::string, std::size_t> reply_index_;
  std::vector<std::string> requests_;
};

// Reply lines as the helper writes them.
std::string ok_line();
std::string bool_line(bool value);
std::string text_line(const std::string& value);
std::string error_line(const std::string& code, const std::string& message);

}  // namespace mykestrix::test
