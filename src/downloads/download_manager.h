#pragma once
// DownloadManager: the table of downloads shared by the commands and the download tasks. A
// handle with shared ownership on one state (the records and the stop flags) behind one lock
// that serves waiters in the order they asked; copies share the state.
//
// Download tasks run on threads of their own, not on the task runtime: a transfer may wait
// for the network for minutes, and any number may run. At most one task runs per id (the
// commands reserve the id's slot before they start one). `shutdown()` ends every transfer
// within about a second and waits for the tasks, so the application can exit cleanly.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "downloads/download_record.h"
#include "error/app_error.h"
#include "platform/shell/app.h"

namespace mykestrix::downloads {

// The engine's time limits (tests shorten them).
struct DownloadLimits {
  std::chrono::milliseconds connect{std::chrono::seconds(30)};
  std::chrono::milliseconds total{std::chrono::seconds(300)};
};

struct Shared;

struct DownloadTable {
  std::unordered_map<std::string, DownloadRecord> downloads;
  std::unordered_map<std::string, bool> stop_flags;
};

class DownloadManager {
 public:
  explicit DownloadManager(DownloadLimits limits = {});

  class Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();
    DownloadTable* operator->() const { return table_; }
    DownloadTable& operator*() const { return *table_; }

   private:
    friend class DownloadManager;
    explicit Guard(Shared& shared);
    Shared* shared_;
    DownloadTable* table_;
  };
  // Waits for the lock (first come, first served).
  Guard lock() const;

  const DownloadLimits& limits() const;

  // Task slots: one running task per id.
  bool task_running(const std::string& id) const;
  // Takes the id's slot; false when a task holds it.
  bool reserve_task(const std::string& id) const;
  // Runs `task` on a thread of its own in the slot reserved before; the slot is free again
  // when it ends. False (slot freed) when no thread could be started.
  bool launch_task(const std::string& id, std::function<void()> task) const;

  // Waits (at most `limit`) until no task runs for the id; false when one still does.
  bool wait_task_end(const std::string& id, std::chrono::milliseconds limit) const;

  // Ends every transfer and waits (at most `limit`) for the tasks; later launches fail.
  void shutdown(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  bool shutting_down() const;

 private:
  std::shared_ptr<Shared> shared_;
};

// Sends the record's state as "download-progress", or nothing when the id has no record.
void emit_download_progress(const shell::App& app, const DownloadManager& manager, const std::string& id);

// The file's SHA-256 as 64 lower-case hexadecimal characters (the path is Windows path text).
AppResult<std::string> compute_file_sha256(const std::string& path);

// Same length and equal ignoring ASCII letter case; nothing is trimmed.
bool digests_match(std::string_view expected, std::string_view actual);

std::string mismatch_text(std::string_view expected, std::string_view actual);

}  // namespace mykestrix::downloads
