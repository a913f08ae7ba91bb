#include "tests/wmi_events/scripted_helper.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/pipe_io.h"

namespace mykestrix::test {
namespace {

constexpr int kLoops = 8;

// The value of `--flag "value"` in the launch parameters.
std::string parameter(const std::string& parameters, const std::string& flag) {
  const std::string start = flag + " \"";
  const auto at = parameters.find(start);
  if (at == std::string::npos) return {};
  const auto begin = at + start.size();
  return parameters.substr(begin, parameters.find('"', begin) - begin);
}

}  // namespace

std::string ok_line() { return R"({"type":"ok"})"; }
std::string bool_line(bool value) { return nlohmann::json{{"type", "bool"}, {"value", value}}.dump(); }
std::string text_line(const std::string& value) { return nlohmann::json{{"type", "text"}, {"value", value}}.dump(); }
std::string error_line(const std::string& code, const std::string& message) {
  return nlohmann::json{{"type", "error"}, {"code", code}, {"message", message}}.dump();
}

ScriptedHelper::ScriptedHelper() {
  auto options = rig_.options();
  options.launcher =
      [this](
          const platform::ShellExecuteRequest& request) -> std::expected<std::uint32_t, platform::ShellExecuteError> {
    pipe_name_ = parameter(request.parameters, "--pipe");
    token_ = parameter(request.parameters, "--token");
    auto server = platform::PipeServer::create(pipe_name_);
    if (!server) return std::unexpected(platform::ShellExecuteError{2, server.error().display()});
    server_.emplace(std::move(*server));
    // Every loop waits on its instance before the launch returns, as a helper that is ready.
    for (int i = 0; i < kLoops; ++i) {
      auto instance = server_->create_instance();
      if (!instance) return std::unexpected(platform::ShellExecuteError{2, instance.error().display()});
      loops_.emplace_back([this, first = std::make_shared<platform::PipeInstance>(std::move(*instance))] {
        serve_loop(std::move(*first));
      });
    }
    return platform::current_process_id();
  };
  manager_ = std::make_shared<privileged::PrivilegedHelperManager>(std::move(options));
}

ScriptedHelper::~ScriptedHelper() {
  // Forgotten without a shutdown request, which would wait for a pipe that may be gone.
  if (auto session = manager_->session()) manager_->clear_session(session->pipe_name);
  stop_server();
}

void ScriptedHelper::start_session() {
  auto started = manager_->start("test");
  if (!started) throw std::runtime_error(started.error().to_string());
}

void ScriptedHelper::stop_server() {
  stopping_.store(true);
  release();
  if (server_) server_->shutdown();
  for (auto& loop : loops_) loop.join();
  loops_.clear();
}

void ScriptedHelper::serve_loop(platform::PipeInstance instance) {
  for (;;) {
    auto pipe = instance.wait_for_client();
    if (!pipe) return;
    serve(std::move(*pipe));
    if (stopping_.load()) return;
  }
}

void ScriptedHelper::serve(platform::PipeConnection pipe) {
  open_.fetch_add(1);
  auto text = privileged::read_request_text(pipe);
  std::string type = "?";
  bool token_ok = false;
  if (text) {
    if (auto envelope = privileged::deserialize_privileged_envelope(*text)) {
      type = std::string(privileged::request_tag(envelope->request));
      token_ok = envelope->token == token_;
    }
  }
  Handler handler;
  std::optional<std::string> line;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(token_ok ? type : type + " (bad token)");
    changed_.notify_all();
    if (auto h = handlers_.find(type); h != handlers_.end()) {
      handler = h->second;
    } else if (auto r = replies_.find(type); r != replies_.end() && !r->second.empty()) {
      auto& index = reply_index_[type];
      line = r->second[std::min(index, r->second.size() - 1)];
      ++index;
    } else {
      line = ok_line();
    }
  }
  if (handler)
    handler(pipe, *this);
  else
    (void)pipe.write_all(*line + "\n");
  // As the helper does: the reply is taken before the connection goes, so a request's
  // late line feed in the receive queue cannot reset the client's read.
  (void)pipe.flush();
  pipe.close();
  {
    std::lock_guard lock(mutex_);
    open_.fetch_sub(1);
  }
  changed_.notify_all();
}

void ScriptedHelper::on(const std::string& type, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[type] = std::move(handler);
}

void ScriptedHelper::reply(const std::string& type, std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  handlers_.erase(type);
  replies_[type] = std::move(lines);
  reply_index_[type] = 0;
}

std::vector<std::string> ScriptedHelper::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedHelper::count(const std::string& type) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(requests_.begin(), requests_.end(), type));
}

bool ScriptedHelper::wait_for_requests(const std::string& type, std::size_t n,
                                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count(requests_.begin(), requests_.end(), type)) >= n;
  });
}

void ScriptedHelper::wait_released() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return released_ || stopping_.load(); });
}

void ScriptedHelper::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

bool ScriptedHelper::wait_connections(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return open_.load() == n; });
}

}  // namespace mykestrix::test
