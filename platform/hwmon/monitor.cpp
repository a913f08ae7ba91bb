#include "platform/hwmon/monitor.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace mykestrix::hwmon {
namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

constexpr auto kEventPoll = std::chrono::milliseconds(20);

}  // namespace

void log_call(const HwmonConfig& config, const std::string& line) {
  if (config.call_log.empty()) return;
  // One write per line with O_APPEND semantics, so lines of concurrent calls never mix.
  std::ofstream out(config.call_log, std::ios::binary | std::ios::app);
  const std::string text = line + "\n";
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

Monitor::~Monitor() { shutdown(); }

void Monitor::reload_config() {
  HwmonConfig current = config();
  auto fresh = load_config(current.folder, current.block_by_default);
  if (!fresh) {
    log_call(current, "config error: " + fresh.error());
    return;
  }
  std::lock_guard lock(mutex_);
  config_ = std::move(*fresh);
}

HwmonConfig Monitor::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void Monitor::update() {
  const HwmonConfig settings = config();
  if (settings.mode == ReportMode::fixture) {
    std::lock_guard lock(mutex_);
    const std::size_t last = settings.reports.size() - 1;
    report_position_ = report_position_ ? std::min(*report_position_ + 1, last) : 0;
    return;
  }
  std::string text = machine_.update_report(settings.sysfs_root);
  std::lock_guard lock(mutex_);
  real_text_ = std::move(text);
  real_updated_ = true;
}

std::string Monitor::report() {
  const HwmonConfig settings = config();
  if (settings.mode == ReportMode::fixture) {
    std::size_t position = 0;
    {
      std::lock_guard lock(mutex_);
      position = std::min(report_position_.value_or(0), settings.reports.size() - 1);
    }
    auto text = read_file(settings.reports[position]);
    if (!text) log_call(settings, "missing report file: " + settings.reports[position].string());
    return text.value_or("");
  }
  bool updated = false;
  {
    std::lock_guard lock(mutex_);
    updated = real_updated_;
  }
  if (!updated) update();
  std::lock_guard lock(mutex_);
  return real_text_;
}

std::string Monitor::key_status() {
  const HwmonConfig settings = config();
  if (!settings.key_status.empty()) {
    std::size_t position = 0;
    {
      std::lock_guard lock(mutex_);
      position = std::min(key_position_, settings.key_status.size() - 1);
      key_position_ = position + 1;
    }
    const ScriptedText& scripted = settings.key_status[position];
    if (!scripted.file) return scripted.text;
    auto text = read_file(*scripted.file);
    if (!text) log_call(settings, "missing key status file: " + scripted.file->string());
    return text.value_or("");
  }
  return key_status_text(machine_.keys(settings.sysfs_root), std::chrono::system_clock::now());
}

bool Monitor::set_callback(WmiEventCallback* callback) {
  // A null callback is refused and the registered one stays.
  if (callback == nullptr) return false;
  std::lock_guard lock(mutex_);
  callback_ = callback;
  return true;
}

bool Monitor::start_listener() {
  {
    std::lock_guard lock(mutex_);
    if (callback_ == nullptr) return false;
    listening_ = true;
    if (config_.start_event) {
      pending_.push_back(R"({"type":"WMI_START","data":null,"message":"WMI Event Listener Started","details":null})");
    }
  }
  ensure_thread();
  wake_.notify_all();
  return true;
}

void Monitor::stop_listener() {
  std::lock_guard lock(mutex_);
  listening_ = false;
  pending_.clear();
}

void Monitor::start_key_monitor() {
  {
    std::lock_guard lock(mutex_);
    key_monitor_ = true;
    last_keys_.reset();
  }
  ensure_thread();
  wake_.notify_all();
}

void Monitor::stop_key_monitor() {
  std::lock_guard lock(mutex_);
  key_monitor_ = false;
}

void Monitor::ensure_thread() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable() || stopping_) return;
  thread_ = std::thread([this] { event_loop(); });
}

void Monitor::shutdown() {
  std::thread ending;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ending = std::move(thread_);
  }
  wake_.notify_all();
  if (ending.joinable() && ending.get_id() != std::this_thread::get_id()) ending.join();
}

std::deque<std::string> Monitor::collect_events() {
  std::deque<std::string> texts;
  HwmonConfig settings;
  bool listening = false;
  bool keys = false;
  {
    std::lock_guard lock(mutex_);
    if (callback_ == nullptr) return texts;
    listening = listening_;
    keys = key_monitor_;
    settings = config_;
    if (listening) texts.swap(pending_);
  }
  if (listening && !settings.events_dir.empty()) {
    // Injected events: every file of the folder whose name does not begin with a dot, in name
    // order; a file is delivered once and then removed. Writers create a dot-file and rename
    // it, so a half-written event is never picked up.
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(settings.events_dir, ec), end; !ec && it != end; it.increment(ec)) {
      const auto name = it->path().filename().string();
      if (!name.empty() && name.front() != '.' && it->is_regular_file(ec)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      auto text = read_file(file);
      std::filesystem::remove(file, ec);
      if (text) texts.push_back(std::move(*text));
    }
  }
  if (keys) {
    const KeyState now = machine_.keys(settings.sysfs_root);
    std::lock_guard lock(mutex_);
    if (last_keys_ && *last_keys_ != now) texts.push_back(key_event_text(now));
    last_keys_ = now;
  }
  return texts;
}

void Monitor::event_loop() {
  for (;;) {
    WmiEventCallback* callback = nullptr;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, kEventPoll, [this] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      callback = callback_;
    }
    // The callback runs without our lock: it may take its time or call back into us.
    for (const auto& text : collect_events()) {
      if (callback != nullptr) callback(text.c_str());
    }
  }
}

}  // namespace mykestrix::hwmon
