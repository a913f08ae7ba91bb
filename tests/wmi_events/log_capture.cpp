#include "tests/wmi_events/log_capture.h"

#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/shell/plugins/log_plugin.h"

namespace mykestrix::test {

namespace sl = mykestrix::log;

LogCapture::LogCapture() : dir_("mk-log") {
  auto session = shell::headless::HeadlessSession::start([this](shell::headless::HeadlessHost& host) {
    sl::Settings settings;
    settings.targets = {sl::Target{sl::Target::Kind::Folder, "capture", dir_.path()}};
    settings.level = sl::Level::Debug;
    settings.max_file_size = 64ull * 1024 * 1024;
    shell::Builder builder;
    builder.plugin(std::make_unique<shell::log_plugin::LogPlugin>(settings));
    shell::Context context;
    context.config.product_name = "MyKestrix";
    context.config.identifier = "KestrixWorks.MyKestrixV1";
    return builder.build(std::move(context), host);
  });
  if (!session) throw std::runtime_error("the log capture did not start: " + session.error());
  session_ = std::move(*session);
}

LogCapture::~LogCapture() {
  sl::flush();
  session_.reset();
}

std::vector<std::string> LogCapture::lines() const {
  sl::flush();
  std::vector<std::string> out;
  std::ifstream in(dir_.path() / "capture.log");
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::size_t LogCapture::count(std::string_view target, std::string_view level, std::string_view text) const {
  const std::string tail = "[" + std::string(target) + "][" + std::string(level) + "] " + std::string(text);
  std::size_t n = 0;
  for (const auto& line : lines())
    n += line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  return n;
}

bool LogCapture::wait_for(std::string_view target, std::string_view level, std::string_view text,
                          std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (count(target, level, text) == 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace mykestrix::test
