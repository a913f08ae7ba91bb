#include "downloads/download_engine.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "commands/driver_api/driver_api_config.h"
#include "crypto/sha256.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "net/network_error.h"
#include "net/url.h"
#include "platform/log/log.h"
#include "platform/paths.h"

namespace mykestrix::downloads {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOG_TARGET = "mykestrix_lib::downloads::manager";
constexpr auto UPDATE_INTERVAL = std::chrono::milliseconds(100);

void diagnostic(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

ErrorSource os_error(int code) { return ErrorSource::os(std::error_code(code, std::system_category())); }

bool visible_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

std::optional<std::uint64_t> read_u64(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "bytes {start}-{end}/{total}": the total after the last "/", 0 when it is not a number.
std::uint64_t content_range_total(const std::string* value) {
  if (!value || !visible_ascii(*value)) return 0;
  const auto slash = value->rfind('/');
  if (slash == std::string::npos) return 0;
  return read_u64(std::string_view(*value).substr(slash + 1)).value_or(0);
}

std::optional<std::uint64_t> content_range_start(const std::string* value) {
  if (!value || !visible_ascii(*value)) return std::nullopt;
  std::string_view text(*value);
  if (!text.starts_with("bytes ")) return std::nullopt;
  text.remove_prefix(6);
  return read_u64(text.substr(0, text.find('-')));
}

std::uint64_t to_speed(double per_second) {
  if (!(per_second > 0)) return 0;
  if (per_second >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(per_second);
}

double percent(std::uint64_t part, std::uint64_t total) {
  return total == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(total) * 100.0;
}

template <class Fn>
void update_record(const DownloadManager& manager, const std::string& id, Fn change) {
  auto table = manager.lock();
  auto it = table->downloads.find(id);
  if (it != table->downloads.end()) change(it->second);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// What one exchange left behind.
struct Transfer {
  bool head_seen = false;
  long status = 0;
  bool restart = false;  // a 206 for another range than the one asked for
  bool stopped = false;  // paused or cancelled
  std::uint64_t total = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t last_downloaded = 0;
  std::chrono::steady_clock::time_point last_update;
  File file;
  std::optional<AppError> error;
};

bool write_source(const fs::path& file, const std::string& digest) {
  File out(std::fopen(file.c_str(), "wb"));
  return out && std::fwrite(digest.data(), 1, digest.size(), out.get()) == digest.size();
}

// A sidecar that is not a plain file (a folder, say) or that cannot be read is no sidecar.
std::string read_source(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  File in(std::fopen(file.c_str(), "rb"));
  if (!in) return {};
  char buffer[128];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
  return std::string(buffer, n);
}

// The request URL of one hop: the catalogue's own origin gets its key in the query.
net::HopUrl catalogue_key_for_own_origin() {
  auto config = driver_api::load_driver_api_config();
  if (!config) return {};
  auto origin = net::url_origin(config->base_url);
  if (!origin) return {};
  return [origin = *origin, key = config->api_key](const std::string& url) {
    return net::url_origin(url) == origin ? net::with_query_param(url, "api_key", key) : url;
  };
}

}  // namespace

std::string partial_path(const std::string& save_path) { return save_path + ".part"; }
std::string partial_source_path(const std::string& save_path) { return save_path + ".part.source"; }

AppResult<void> run_download(const shell::App& app, const DownloadManager& manager, const std::string& id,
                             const std::string& url) {
  net::ClientSettings settings;
  settings.user_agent = std::string(USER_AGENT);
  settings.connect_timeout = manager.limits().connect;
  settings.total_timeout = manager.limits().total;
  // Redirects too stay on https: a driver fetched over plain http could be swapped on the way,
  // and the catalogue's key would travel in clear.
  settings.https_only = true;
  settings.abort = [manager] { return manager.shutting_down(); };
  auto client = net::HttpClient::build(std::move(settings));
  if (!client) return std::unexpected(net::map_network_error("Failed to build HTTP client", client.error()));

  std::string save_path;
  {
    auto table = manager.lock();
    auto it = table->downloads.find(id);
    if (it == table->downloads.end()) return std::unexpected(AppError::resource_not_found("Download not found"));
    save_path = it->second.save_path;
  }
  const fs::path part = platform::to_native(partial_path(save_path));
  const fs::path source = platform::to_native(partial_source_path(save_path));
  // The sidecar ties the partial file to its URL: bytes of another URL continued by a range
  // request would make a file that is neither.
  const std::string source_digest = crypto::sha256_hex(url);
  const std::string shown_url = net::loggable_url(url);

  std::uint64_t resume_from = 0;
  std::error_code ec;
  if (fs::exists(part, ec) && read_source(source) == source_digest) {
    const auto size = fs::file_size(part, ec);
    if (!ec) resume_from = size;
  }
  const net::HopUrl hop_url = catalogue_key_for_own_origin();
  std::uint64_t received = 0;  // the size of the complete file

  for (;;) {
    net::Request request{"GET", url, {}};
    if (resume_from > 0) request.headers.push_back({"Range", fmt::format("bytes={}-", resume_from)});
    diagnostic(fmt::format("[download_manager] GET {} (resume from {} bytes)", shown_url, resume_from));

    Transfer t;
    auto on_head = [&](const net::ResponseHead& head) {
      t.head_seen = true;
      t.status = head.status;
      diagnostic(fmt::format("[download_manager] HTTP {} for {}", net::status_text(head.status), shown_url));
      if (head.status < 200 || head.status > 299) return net::BodyAction::Stop;
      const bool partial = head.status == 206;
      const std::string* range = head.header("Content-Range");
      if (partial && resume_from > 0 && content_range_start(range) != resume_from) {
        t.restart = true;
        return net::BodyAction::Stop;
      }
      if (partial) {
        t.total = content_range_total(range);
      } else {
        resume_from = 0;
        t.total = head.content_length.value_or(0);
      }
      diagnostic(fmt::format("[download_manager] total_bytes={}, resume_from={}", t.total, resume_from));
      update_record(manager, id, [&](DownloadRecord& r) {
        r.status = DownloadStatus::Downloading;
        r.total_bytes = t.total;
        r.downloaded_bytes = resume_from;
        r.progress = percent(resume_from, t.total);
      });
      emit_download_progress(app, manager, id);
      if (partial && resume_from > 0) {
        t.file.reset(std::fopen(part.c_str(), "ab"));
        if (!t.file) t.error = AppError::io("Failed to open partial download file", os_error(errno));
      } else if (!write_source(source, source_digest)) {
        // The sidecar first: were it not writable, emptying the partial file first would lose
        // what another URL's download had there for nothing.
        t.error = AppError::io("Failed to create temporary download file", os_error(errno));
      } else {
        t.file.reset(std::fopen(part.c_str(), "wb"));
        if (!t.file) t.error = AppError::io("Failed to create temporary download file", os_error(errno));
      }
      if (t.error) return net::BodyAction::Stop;
      t.downloaded = t.last_downloaded = resume_from;
      t.last_update = std::chrono::steady_clock::now();
      return net::BodyAction::Continue;
    };

    auto on_chunk = [&](std::span<const char> chunk) {
      bool stop = true;
      {
        auto table = manager.lock();
        auto flag = table->stop_flags.find(id);
        stop = flag == table->stop_flags.end() || flag->second;
      }
      if (stop) {
        update_record(manager, id, [](DownloadRecord& r) { r.status = DownloadStatus::Paused; });
        emit_download_progress(app, manager, id);
        t.stopped = true;
        return net::BodyAction::Stop;
      }
      if (std::fwrite(chunk.data(), 1, chunk.size(), t.file.get()) != chunk.size()) {
        t.error = AppError::io("Failed to write download chunk", os_error(errno));
        return net::BodyAction::Stop;
      }
      t.downloaded += chunk.size();
      const auto now = std::chrono::steady_clock::now();
      const auto elapsed = now > t.last_update ? now - t.last_update : std::chrono::steady_clock::duration::zero();
      if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) < UPDATE_INTERVAL)
        return net::BodyAction::Continue;
      const double seconds = std::chrono::duration<double>(elapsed).count();
      const std::uint64_t speed = to_speed(static_cast<double>(t.downloaded - t.last_downloaded) / seconds);
      t.last_downloaded = t.downloaded;
      t.last_update = now;
      const double progress = percent(t.downloaded, t.total);
      update_record(manager, id, [&](DownloadRecord& r) {
        r.downloaded_bytes = t.downloaded;
        r.progress = progress;
        r.speed = speed;
      });
      emit_download_progress(app, manager, id);
      return net::BodyAction::Continue;
    };

    auto outcome = client->send(request, on_head, on_chunk, hop_url);
    if (t.file && (t.error || (!outcome && !manager.shutting_down()))) {
      // A failed transfer keeps its bytes in the partial file: the record says how many are
      // there, not the count of the last throttled update.
      t.file.reset();
      std::error_code size_ec;
      const std::uint64_t on_disk = fs::file_size(part, size_ec);
      if (!size_ec) {
        update_record(manager, id, [&](DownloadRecord& r) {
          r.downloaded_bytes = on_disk;
          r.progress = percent(on_disk, t.total);
        });
      }
    }
    if (t.error) return std::unexpected(std::move(*t.error));
    if (!outcome) {
      if (manager.shutting_down()) return {};
      return std::unexpected(
          net::map_network_error(t.head_seen ? "Download stream failed" : "Download request failed", outcome.error()));
    }
    if (t.restart) {
      // The server sent another range than the one asked for: the partial file cannot be
      // continued, so it is emptied and the whole file asked for.
      if (File emptied(std::fopen(part.c_str(), "wb")); !emptied)
        return std::unexpected(AppError::io("Failed to create temporary download file", os_error(errno)));
      resume_from = 0;
      continue;
    }
    if (t.status < 200 || t.status > 299) {
      log::warn(LOG_TARGET,
                       fmt::format("Download request returned HTTP {} for {}", net::status_text(t.status), shown_url));
      update_record(manager, id, [](DownloadRecord& r) {
        r.status = DownloadStatus::Failed;
        r.error = std::string(UNAVAILABLE_TEXT);
      });
      emit_download_progress(app, manager, id);
      return std::unexpected(AppError::owned_message(std::string(UNAVAILABLE_TEXT)));
    }
    if (t.stopped) return {};

    if (std::fflush(t.file.get()) != 0)
      return std::unexpected(AppError::io("Failed to flush download file", os_error(errno)));
    t.file.reset();
    received = t.total > 0 ? t.total : t.downloaded;
    break;
  }

  const fs::path final_path = platform::to_native(save_path);
  auto finalize = [&]() -> AppResult<void> {
    std::error_code rename_ec;
    fs::rename(part, final_path, rename_ec);
    if (rename_ec) return std::unexpected(AppError::io("Failed to finalize download file", ErrorSource::os(rename_ec)));
    update_record(manager, id, [](DownloadRecord& r) { r.wrote_final = true; });
    fs::remove(source, rename_ec);
    diagnostic(fmt::format("[download_manager] Download complete: {}", save_path));
    return {};
  };
  auto mark_completed = [&] {
    update_record(manager, id, [&](DownloadRecord& r) {
      r.status = DownloadStatus::Completed;
      r.progress = 100;
      r.downloaded_bytes = received;
      r.speed = 0;
    });
    emit_download_progress(app, manager, id);
  };

  std::optional<std::string> expected;
  {
    auto table = manager.lock();
    auto it = table->downloads.find(id);
    if (it != table->downloads.end()) expected = it->second.expected_sha256;
  }
  if (!expected) {
    if (auto done = finalize(); !done) return done;
    mark_completed();
    return {};
  }
  // With a digest to check, the new file is checked while it is still the partial file: a
  // same-named file already in the folder (an earlier good download) is replaced only by a
  // file that matched, never lost to one that did not.
  mark_completed();
  update_record(manager, id, [](DownloadRecord& r) { r.status = DownloadStatus::Verifying; });
  emit_download_progress(app, manager, id);
  auto digest = compute_file_sha256(partial_path(save_path));
  if (!digest) return std::unexpected(std::move(digest.error()));
  const bool match = digests_match(*expected, *digest);
  if (match || !fs::exists(final_path, ec)) {
    if (auto done = finalize(); !done) return done;
  } else {
    // The mismatching bytes stay beside the kept file as the partial file, without a sidecar,
    // so that the next start fetches the file again from its first byte.
    fs::remove(source, ec);
  }
  update_record(manager, id, [&](DownloadRecord& r) {
    r.actual_sha256 = *digest;
    if (match) {
      r.status = DownloadStatus::Verified;
    } else {
      r.status = DownloadStatus::VerificationFailed;
      r.error = mismatch_text(*expected, *digest);
    }
  });
  emit_download_progress(app, manager, id);
  return {};
}

void download_task(const shell::App& app, const DownloadManager& manager, const std::string& id, const std::string& url,
                   TaskOrigin origin) {
  auto result = run_download(app, manager, id, url);
  if (result) return;
  const std::string text = result.error().to_string();
  diagnostic(origin == TaskOrigin::StartDownload ? fmt::format("[download_manager] Download error for {}: {}", id, text)
                                                 : fmt::format("Resume download error: {}", text));
  update_record(manager, id, [&](DownloadRecord& r) {
    r.status = DownloadStatus::Failed;
    r.error = text;
  });
  emit_download_progress(app, manager, id);
}

}  // namespace mykestrix::downloads
