#include "downloads/download_engine.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "downloads/open_file.h"
#include "driver_api/driver_api_config.h"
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
  File out(open_file(file, "wb"));
  return out && std::fwrite(digest.data(), 1, digest.size(), out.get()) == digest.size();
}

// A sidecar that is not a plain file (a folder, say) or that cannot be read is no sidecar.
std::string read_source(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  File in(open_file(file, "rb"));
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

namespace {

// One download as its steps see it: where its bytes go and how far the partial file goes.
struct Job {
  const shell::App& app;
  const DownloadManager& manager;
  const std::string& id;
  const std::string& url;
  std::string save_path;
  fs::path part;
  fs::path source;
  // The sidecar ties the partial file to its URL: bytes of another URL continued by a range
  // request would make a file that is neither.
  std::string source_digest;
  std::string shown_url;
  std::uint64_t resume_from = 0;

  template <class Fn>
  void update(Fn change) const {
    update_record(manager, id, change);
  }
  void emit() const { emit_download_progress(app, manager, id); }
};

std::expected<net::HttpClient, AppError> download_client(const DownloadManager& manager) {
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
  return std::move(*client);
}

AppResult<std::string> saved_path(const DownloadManager& manager, const std::string& id) {
  auto table = manager.lock();
  auto it = table->downloads.find(id);
  if (it == table->downloads.end()) return std::unexpected(AppError::resource_not_found("Download not found"));
  return it->second.save_path;
}

std::optional<std::string> expected_digest(const DownloadManager& manager, const std::string& id) {
  auto table = manager.lock();
  auto it = table->downloads.find(id);
  if (it == table->downloads.end()) return std::nullopt;
  return it->second.expected_sha256;
}

// The partial file is continued only when its sidecar names this URL.
std::uint64_t resumable_bytes(const Job& job) {
  std::error_code ec;
  if (!fs::exists(job.part, ec) || read_source(job.source) != job.source_digest) return 0;
  const auto size = fs::file_size(job.part, ec);
  return ec ? 0 : size;
}

// The answer's head: the total, the record set Downloading, and the partial file opened to be
// continued or started again.
net::BodyAction begin_body(Job& job, Transfer& t, const net::ResponseHead& head) {
  t.head_seen = true;
  t.status = head.status;
  diagnostic(fmt::format("[download_manager] HTTP {} for {}", net::status_text(head.status), job.shown_url));
  if (head.status < 200 || head.status > 299) return net::BodyAction::Stop;
  const bool partial = head.status == 206;
  const std::string* range = head.header("Content-Range");
  if (partial && job.resume_from > 0 && content_range_start(range) != job.resume_from) {
    t.restart = true;
    return net::BodyAction::Stop;
  }
  if (partial) {
    t.total = content_range_total(range);
  } else {
    job.resume_from = 0;
    t.total = head.content_length.value_or(0);
  }
  diagnostic(fmt::format("[download_manager] total_bytes={}, resume_from={}", t.total, job.resume_from));
  job.update([&](DownloadRecord& r) {
    r.status = DownloadStatus::Downloading;
    r.total_bytes = t.total;
    r.downloaded_bytes = job.resume_from;
    r.progress = percent(job.resume_from, t.total);
  });
  job.emit();
  if (partial && job.resume_from > 0) {
    t.file.reset(open_file(job.part, "ab"));
    if (!t.file) t.error = AppError::io("Failed to open partial download file", os_error(errno));
  } else if (!write_source(job.source, job.source_digest)) {
    // The sidecar first: were it not writable, emptying the partial file first would lose
    // what another URL's download had there for nothing.
    t.error = AppError::io("Failed to create temporary download file", os_error(errno));
  } else {
    t.file.reset(open_file(job.part, "wb"));
    if (!t.file) t.error = AppError::io("Failed to create temporary download file", os_error(errno));
  }
  if (t.error) return net::BodyAction::Stop;
  t.downloaded = t.last_downloaded = job.resume_from;
  t.last_update = std::chrono::steady_clock::now();
  return net::BodyAction::Continue;
}

bool stop_asked(const Job& job) {
  auto table = job.manager.lock();
  auto flag = table->stop_flags.find(job.id);
  return flag == table->stop_flags.end() || flag->second;
}

// The record follows the bytes at most every UPDATE_INTERVAL, so the pages are not flooded.
void report_progress(const Job& job, Transfer& t) {
  const auto now = std::chrono::steady_clock::now();
  const auto elapsed = now > t.last_update ? now - t.last_update : std::chrono::steady_clock::duration::zero();
  if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) < UPDATE_INTERVAL) return;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const std::uint64_t speed = to_speed(static_cast<double>(t.downloaded - t.last_downloaded) / seconds);
  t.last_downloaded = t.downloaded;
  t.last_update = now;
  const double progress = percent(t.downloaded, t.total);
  job.update([&](DownloadRecord& r) {
    r.downloaded_bytes = t.downloaded;
    r.progress = progress;
    r.speed = speed;
  });
  job.emit();
}

net::BodyAction take_chunk(const Job& job, Transfer& t, std::span<const char> chunk) {
  if (stop_asked(job)) {
    job.update([](DownloadRecord& r) { r.status = DownloadStatus::Paused; });
    job.emit();
    t.stopped = true;
    return net::BodyAction::Stop;
  }
  if (std::fwrite(chunk.data(), 1, chunk.size(), t.file.get()) != chunk.size()) {
    t.error = AppError::io("Failed to write download chunk", os_error(errno));
    return net::BodyAction::Stop;
  }
  t.downloaded += chunk.size();
  report_progress(job, t);
  return net::BodyAction::Continue;
}

// A failed transfer keeps its bytes in the partial file: the record says how many are there,
// not the count of the last throttled update.
void record_bytes_on_disk(const Job& job, Transfer& t) {
  t.file.reset();
  std::error_code ec;
  const std::uint64_t on_disk = fs::file_size(job.part, ec);
  if (ec) return;
  job.update([&](DownloadRecord& r) {
    r.downloaded_bytes = on_disk;
    r.progress = percent(on_disk, t.total);
  });
}

AppError refused_by_server(const Job& job, long status) {
  log::warn(LOG_TARGET,
            fmt::format("Download request returned HTTP {} for {}", net::status_text(status), job.shown_url));
  job.update([](DownloadRecord& r) {
    r.status = DownloadStatus::Failed;
    r.error = std::string(UNAVAILABLE_TEXT);
  });
  job.emit();
  return AppError::owned_message(std::string(UNAVAILABLE_TEXT));
}

// Fetches the file into the partial file, continuing it where it can: the size of the
// complete file, or nullopt when the download was paused, cancelled or the application is
// closing.
AppResult<std::optional<std::uint64_t>> transfer(Job& job, const net::HttpClient& client) {
  const net::HopUrl hop_url = catalogue_key_for_own_origin();
  for (;;) {
    net::Request request{"GET", job.url, {}};
    if (job.resume_from > 0) request.headers.push_back({"Range", fmt::format("bytes={}-", job.resume_from)});
    diagnostic(fmt::format("[download_manager] GET {} (resume from {} bytes)", job.shown_url, job.resume_from));

    Transfer t;
    auto outcome = client.send(
        request, [&](const net::ResponseHead& head) { return begin_body(job, t, head); },
        [&](std::span<const char> chunk) { return take_chunk(job, t, chunk); }, hop_url);
    if (t.file && (t.error || (!outcome && !job.manager.shutting_down()))) record_bytes_on_disk(job, t);
    if (t.error) return std::unexpected(std::move(*t.error));
    if (!outcome) {
      if (job.manager.shutting_down()) return std::nullopt;
      return std::unexpected(
          net::map_network_error(t.head_seen ? "Download stream failed" : "Download request failed", outcome.error()));
    }
    if (t.restart) {
      // The server sent another range than the one asked for: the partial file cannot be
      // continued, so it is emptied and the whole file asked for.
      if (File emptied(open_file(job.part, "wb")); !emptied)
        return std::unexpected(AppError::io("Failed to create temporary download file", os_error(errno)));
      job.resume_from = 0;
      continue;
    }
    if (t.status < 200 || t.status > 299) return std::unexpected(refused_by_server(job, t.status));
    if (t.stopped) return std::nullopt;

    if (std::fflush(t.file.get()) != 0)
      return std::unexpected(AppError::io("Failed to flush download file", os_error(errno)));
    t.file.reset();
    return t.total > 0 ? t.total : t.downloaded;
  }
}

// The partial file becomes the final file; its sidecar goes.
AppResult<void> finalize(const Job& job) {
  std::error_code ec;
  fs::rename(job.part, platform::to_native(job.save_path), ec);
  if (ec) return std::unexpected(AppError::io("Failed to finalize download file", ErrorSource::os(ec)));
  job.update([](DownloadRecord& r) { r.wrote_final = true; });
  fs::remove(job.source, ec);
  diagnostic(fmt::format("[download_manager] Download complete: {}", job.save_path));
  return {};
}

void mark_completed(const Job& job, std::uint64_t received) {
  job.update([&](DownloadRecord& r) {
    r.status = DownloadStatus::Completed;
    r.progress = 100;
    r.downloaded_bytes = received;
    r.speed = 0;
  });
  job.emit();
}

// With a digest to check, the new file is checked while it is still the partial file: a
// same-named file already in the folder (an earlier good download) is replaced only by a
// file that matched, never lost to one that did not.
AppResult<void> verify_and_keep(const Job& job, const std::string& expected, std::uint64_t received) {
  mark_completed(job, received);
  job.update([](DownloadRecord& r) { r.status = DownloadStatus::Verifying; });
  job.emit();
  auto digest = compute_file_sha256(partial_path(job.save_path));
  if (!digest) return std::unexpected(std::move(digest.error()));
  const bool match = digests_match(expected, *digest);
  std::error_code ec;
  if (match || !fs::exists(platform::to_native(job.save_path), ec)) {
    if (auto done = finalize(job); !done) return done;
  } else {
    // The mismatching bytes stay beside the kept file as the partial file, without a sidecar,
    // so that the next start fetches the file again from its first byte.
    fs::remove(job.source, ec);
  }
  job.update([&](DownloadRecord& r) {
    r.actual_sha256 = *digest;
    if (match) {
      r.status = DownloadStatus::Verified;
    } else {
      r.status = DownloadStatus::VerificationFailed;
      r.error = mismatch_text(expected, *digest);
    }
  });
  job.emit();
  return {};
}

}  // namespace

AppResult<void> run_download(const shell::App& app, const DownloadManager& manager, const std::string& id,
                             const std::string& url) {
  auto client = download_client(manager);
  if (!client) return std::unexpected(std::move(client.error()));
  auto save_path = saved_path(manager, id);
  if (!save_path) return std::unexpected(std::move(save_path.error()));

  Job job{.app = app,
          .manager = manager,
          .id = id,
          .url = url,
          .save_path = *save_path,
          .part = platform::to_native(partial_path(*save_path)),
          .source = platform::to_native(partial_source_path(*save_path)),
          .source_digest = crypto::sha256_hex(url),
          .shown_url = net::loggable_url(url)};
  job.resume_from = resumable_bytes(job);
  auto received = transfer(job, *client);
  if (!received) return std::unexpected(std::move(received.error()));
  if (!*received) return {};

  auto expected = expected_digest(manager, id);
  if (!expected) {
    if (auto done = finalize(job); !done) return done;
    mark_completed(job, **received);
    return {};
  }
  return verify_and_keep(job, *expected, **received);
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
