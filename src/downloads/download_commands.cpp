#include "downloads/download_commands.h"

#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "commands/answer.h"
#include "downloads/download_engine.h"
#include "downloads/download_events.h"
#include "downloads/download_manager.h"
#include "downloads/file_name.h"
#include "platform/paths.h"

namespace mykestrix::downloads {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view HTTPS_ONLY_TEXT = "Only https download URLs are supported";
constexpr std::string_view NO_HOST_TEXT = "The download URL names no host";

std::shared_ptr<DownloadManager> take_manager(const shell::Invoke& call) {
  return commands::take_state<DownloadManager>(call, "state", "DownloadManager");
}

bool same_windows_path(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The host of an https URL: what lies between "https://" and the path, query or fragment,
// without the user part and the port. Empty for "https://", "https:///f" or "https://:443".
std::string_view url_host(std::string_view url) {
  std::string_view authority = url.substr(std::string_view("https://").size());
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority;  // an IPv6 literal, brackets and all
  return authority.substr(0, authority.find(':'));
}

bool holds_file(DownloadStatus status) {
  return status == DownloadStatus::Pending || status == DownloadStatus::Downloading ||
         status == DownloadStatus::Paused || status == DownloadStatus::Verifying;
}

void start_task(const shell::App& app, const DownloadManager& manager, const std::string& id, const std::string& url,
                TaskOrigin origin) {
  const bool started =
      manager.launch_task(id, [app, manager, id, url, origin] { download_task(app, manager, id, url, origin); });
  if (started) return;
  {
    auto table = manager.lock();
    auto it = table->downloads.find(id);
    if (it != table->downloads.end()) {
      it->second.status = DownloadStatus::Failed;
      it->second.error = "The download task could not be started";
    }
  }
  emit_download_progress(app, manager, id);
}

AppResult<std::string> start_download(const shell::App& app, const DownloadManager& manager, const std::string& id,
                                      const std::string& url, const std::string& file_name,
                                      std::optional<std::string> expected, std::optional<std::string> driver_name) {
  // Downloads go over https only (a driver fetched over plain http could be swapped on the
  // way); the probe refuses other links with the same words.
  if (!url.starts_with("https://"))
    return std::unexpected(AppError::invalid_input("url", std::string(HTTPS_ONLY_TEXT)));
  // Without a host the request could only fail later with a misleading network text, after
  // the command had answered ok: it is refused here instead.
  if (url_host(url).empty()) return std::unexpected(AppError::invalid_input("url", std::string(NO_HOST_TEXT)));
  const std::string documents = platform::known_folder(platform::KnownFolder::Documents);
  if (documents.empty()) return std::unexpected(AppError::state_unavailable("documents directory"));
  const std::string folder =
      platform::windows_path_join(platform::windows_path_join(documents, "MyKestrix"), "Drivers");
  std::error_code ec;
  fs::create_directories(platform::to_native(folder), ec);
  if (ec) return std::unexpected(AppError::io("Failed to create download directory", ErrorSource::os(ec)));
  auto name = download_file_name(file_name);
  if (!name) return std::unexpected(std::move(name.error()));
  const std::string save_path = platform::windows_path_join(folder, *name);

  DownloadRecord record;
  record.id = id;
  record.url = url;
  record.file_name = file_name;
  record.save_path = save_path;
  record.expected_sha256 = std::move(expected);
  record.driver_name = std::move(driver_name);
  {
    auto table = manager.lock();
    // Two running downloads of one file name would write one partial file at once.
    for (const auto& [other_id, other] : table->downloads) {
      if (other_id != id && holds_file(other.status) && same_windows_path(other.save_path, save_path))
        return std::unexpected(
            AppError::invalid_input("fileName", fmt::format("Another download is already saving to {}", *name)));
    }
    // One task per id: a start while the id's task still runs would write its partial file twice.
    if (!manager.reserve_task(id))
      return std::unexpected(AppError::invalid_input("id", "A download with this id is still running"));
    table->stop_flags[id] = false;
    table->downloads[id] = std::move(record);
  }
  start_task(app, manager, id, url, TaskOrigin::StartDownload);
  return save_path;
}

void start_download_command(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  auto id = commands::take_arg<std::string>(call, "id");
  if (!id) return;
  auto url = commands::take_arg<std::string>(call, "url");
  if (!url) return;
  auto file_name = commands::take_arg<std::string>(call, "fileName");
  if (!file_name) return;
  auto expected = commands::take_arg<std::optional<std::string>>(call, "expectedSha256");
  if (!expected) return;
  auto driver_name = commands::take_arg<std::optional<std::string>>(call, "driverName");
  if (!driver_name) return;
  auto result = start_download(call.app, *manager, *id, *url, *file_name, *expected, *driver_name);
  if (!result) {
    call.reject(result.error().to_string());
    return;
  }
  call.resolve(*result);
}

void pause_download(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  auto id = commands::take_arg<std::string>(call, "id");
  if (!id) return;
  manager->lock()->stop_flags[*id] = true;
  call.resolve(nullptr);
}

void resume_download(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  auto id = commands::take_arg<std::string>(call, "id");
  if (!id) return;
  std::string url;
  {
    auto table = manager->lock();
    table->stop_flags[*id] = false;
    auto it = table->downloads.find(*id);
    if (it == table->downloads.end()) {
      call.reject(AppError::resource_not_found("Download not found").to_string());
      return;
    }
    // A task still running for the id carries on: its flag is clear again.
    if (!manager->reserve_task(*id)) {
      call.resolve(nullptr);
      return;
    }
    url = it->second.url;
  }
  start_task(call.app, *manager, *id, url, TaskOrigin::ResumeDownload);
  call.resolve(nullptr);
}

void cancel_download(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  auto id = commands::take_arg<std::string>(call, "id");
  if (!id) return;
  std::optional<std::string> save_path;
  bool shared = false;
  bool wrote_final = false;
  {
    auto table = manager->lock();
    table->stop_flags[*id] = true;
    if (auto it = table->downloads.find(*id); it != table->downloads.end()) {
      save_path = it->second.save_path;
      wrote_final = it->second.wrote_final;
      for (const auto& [other_id, other] : table->downloads)
        if (other_id != *id && same_windows_path(other.save_path, *save_path)) shared = true;
    }
  }
  // Files another record still names stay: that download owns them too. The final file goes
  // only when this download put it there: a same-named file that was there before (kept
  // through a pause, a failure or a digest mismatch) is not this download's to delete.
  if (save_path && !shared) {
    const auto part = platform::to_native(partial_path(*save_path));
    std::error_code ec;
    fs::remove(part, ec);
    if (ec && fs::exists(part)) {
      // Windows deletes no open file: the stopped transfer closes it at its next chunk, so it
      // is waited for (briefly: a stalled server sends no chunk) and the file removed again.
      manager->wait_task_end(*id, std::chrono::seconds(5));
      fs::remove(part, ec);
    }
    fs::remove(platform::to_native(partial_source_path(*save_path)), ec);
    if (wrote_final) fs::remove(platform::to_native(*save_path), ec);
  }
  {
    auto table = manager->lock();
    table->downloads.erase(*id);
    table->stop_flags.erase(*id);
  }
  emit_removed_event(call.app, *id);
  call.resolve(nullptr);
}

void get_downloads(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  std::vector<DownloadRecord> records;
  {
    auto table = manager->lock();
    records.reserve(table->downloads.size());
    for (const auto& [id, record] : table->downloads) records.push_back(record);
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& record : records) list.push_back(to_json(record));
  call.resolve(std::move(list));
}

void clear_completed_downloads(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  {
    auto table = manager->lock();
    std::erase_if(table->downloads, [](const auto& entry) {
      const auto status = entry.second.status;
      return status == DownloadStatus::Completed || status == DownloadStatus::Verified ||
             status == DownloadStatus::VerificationFailed;
    });
    emit_cleared_event(call.app);
  }
  call.resolve(nullptr);
}

AppResult<bool> verify_download(const shell::App& app, const DownloadManager& manager, const std::string& id,
                                const std::string& expected) {
  std::string save_path;
  {
    auto table = manager.lock();
    auto it = table->downloads.find(id);
    if (it == table->downloads.end()) return std::unexpected(AppError::resource_not_found("Download not found"));
    save_path = it->second.save_path;
  }
  // While the id's own task runs, the task owns the record's status.
  const bool own_task_running = manager.task_running(id);
  auto update = [&](auto change) {
    if (own_task_running) return;
    {
      auto table = manager.lock();
      auto it = table->downloads.find(id);
      if (it == table->downloads.end()) return;
      change(it->second);
    }
    emit_download_progress(app, manager, id);
  };
  update([&](DownloadRecord& r) {
    r.status = DownloadStatus::Verifying;
    r.expected_sha256 = expected;
  });
  auto digest = compute_file_sha256(save_path);
  if (!digest) {
    // A digest that cannot be computed is a failed verification, not one that never ends.
    const std::string text = digest.error().to_string();
    update([&](DownloadRecord& r) {
      r.status = DownloadStatus::VerificationFailed;
      r.error = text;
    });
    return std::unexpected(std::move(digest.error()));
  }
  const bool match = digests_match(expected, *digest);
  update([&](DownloadRecord& r) {
    r.actual_sha256 = *digest;
    if (match) {
      r.status = DownloadStatus::Verified;
    } else {
      r.status = DownloadStatus::VerificationFailed;
      r.error = mismatch_text(expected, *digest);
    }
  });
  return match;
}

void verify_download_command(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  auto id = commands::take_arg<std::string>(call, "id");
  if (!id) return;
  auto expected = commands::take_arg<std::string>(call, "expectedSha256");
  if (!expected) return;
  auto result = verify_download(call.app, *manager, *id, *expected);
  if (!result) {
    call.reject(result.error().to_string());
    return;
  }
  call.resolve(*result);
}

}  // namespace

shell::ShellResult register_download_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"start_download", Mode::Async, start_download_command},
      {"pause_download", Mode::Async, pause_download},
      {"resume_download", Mode::Async, resume_download},
      {"cancel_download", Mode::Async, cancel_download},
      {"get_downloads", Mode::Async, get_downloads},
      {"clear_completed_downloads", Mode::Async, clear_completed_downloads},
      {"verify_download", Mode::Async, verify_download_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::downloads
