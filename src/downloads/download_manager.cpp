#include "downloads/download_manager.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>

#include "crypto/sha256.h"
#include "downloads/download_events.h"
#include "downloads/open_file.h"
#include "platform/paths.h"

namespace mykestrix::downloads {

struct Shared {
  DownloadLimits limits;
  // The table's lock: a ticket lock, so waiters get it in arrival order.
  std::mutex mutex;
  std::condition_variable turn;
  std::uint64_t next_ticket = 0;
  std::uint64_t serving = 0;
  DownloadTable table;

  // Task slots, under their own mutex (never held while the table's lock is awaited).
  std::mutex tasks_mutex;
  std::condition_variable tasks_done;
  std::unordered_set<std::string> running;
  std::atomic<bool> stopping{false};
};

DownloadManager::DownloadManager(DownloadLimits limits) : shared_(std::make_shared<Shared>()) {
  shared_->limits = limits;
}

DownloadManager::Guard::Guard(Shared& shared) : shared_(&shared), table_(&shared.table) {}

DownloadManager::Guard::~Guard() {
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->serving;
  }
  shared_->turn.notify_all();
}

DownloadManager::Guard DownloadManager::lock() const {
  std::unique_lock lock(shared_->mutex);
  const std::uint64_t ticket = shared_->next_ticket++;
  shared_->turn.wait(lock, [&] { return shared_->serving == ticket; });
  return Guard(*shared_);
}

const DownloadLimits& DownloadManager::limits() const { return shared_->limits; }

bool DownloadManager::task_running(const std::string& id) const {
  std::lock_guard lock(shared_->tasks_mutex);
  return shared_->running.contains(id);
}

bool DownloadManager::reserve_task(const std::string& id) const {
  std::lock_guard lock(shared_->tasks_mutex);
  if (shared_->stopping) return false;
  return shared_->running.insert(id).second;
}

bool DownloadManager::launch_task(const std::string& id, std::function<void()> task) const {
  auto shared = shared_;
  auto release = [shared, id] {
    {
      std::lock_guard lock(shared->tasks_mutex);
      shared->running.erase(id);
    }
    shared->tasks_done.notify_all();
  };
  try {
    std::thread([task = std::move(task), release] {
      try {
        task();
      } catch (...) {
        // A task reports its own failures in the record; nothing else may escape a thread.
      }
      release();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    release();
    return false;
  }
}

bool DownloadManager::wait_task_end(const std::string& id, std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->tasks_mutex);
  return shared_->tasks_done.wait_for(lock, limit, [&] { return !shared_->running.contains(id); });
}

void DownloadManager::shutdown(std::chrono::milliseconds limit) const {
  shared_->stopping = true;
  std::unique_lock lock(shared_->tasks_mutex);
  shared_->tasks_done.wait_for(lock, limit, [&] { return shared_->running.empty(); });
}

bool DownloadManager::shutting_down() const { return shared_->stopping; }

void emit_download_progress(const shell::App& app, const DownloadManager& manager, const std::string& id) {
  nlohmann::ordered_json payload;
  {
    auto table = manager.lock();
    auto it = table->downloads.find(id);
    if (it == table->downloads.end()) return;
    payload = progress_payload(it->second);
  }
  emit_progress_event(app, payload);
}

AppResult<std::string> compute_file_sha256(const std::string& path) {
  const auto native = platform::to_native(path);
  std::FILE* file = open_file(native, "rb");
  if (!file)
    return std::unexpected(AppError::io("Failed to open file for SHA256",
                                        ErrorSource::os(std::error_code(errno, std::system_category()))));
  crypto::Sha256 digest;
  char buffer[8192];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n > 0) digest.update(std::string_view(buffer, n));
    if (n < sizeof buffer) {
      if (std::ferror(file)) {
        const int code = errno;
        std::fclose(file);
        return std::unexpected(AppError::io("Failed to read file for SHA256",
                                            ErrorSource::os(std::error_code(code, std::system_category()))));
      }
      break;
    }
  }
  std::fclose(file);
  return digest.hex_digest();
}

bool digests_match(std::string_view expected, std::string_view actual) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(expected[i]) != lower(actual[i])) return false;
  }
  return true;
}

std::string mismatch_text(std::string_view expected, std::string_view actual) {
  return fmt::format("SHA256 mismatch. Expected: {}, Got: {}", expected, actual);
}

}  // namespace mykestrix::downloads
