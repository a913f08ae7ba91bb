#include "updater/updater_plugin.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "net/http_client.h"
#include "net/http_status.h"
#include "net/service_settings.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/runnable_files.h"
#include "platform/shell/invoke.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

namespace mykestrix::shell::updater {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t MANIFEST_LIMIT = 1 << 20;
constexpr std::uint64_t PROGRESS_STEP = 256 * 1024;
constexpr auto PROGRESS_EVERY = std::chrono::milliseconds(100);

std::string kind_text(net::FailureKind kind) {
  switch (kind) {
    case net::FailureKind::Timeout:
      return "timed out";
    case net::FailureKind::Connect:
      return "could not connect";
    case net::FailureKind::Decode:
      return "the answer was cut short";
    case net::FailureKind::Request:
      return "no answer";
    case net::FailureKind::Other:
      break;
  }
  return "failed";
}

std::string failure_text(std::string_view what, const net::HttpFailure& failure) {
  return fmt::format("{}: {} ({})", what, kind_text(failure.kind), failure.detail);
}

net::ClientSettings client_settings(const std::string& version, std::function<bool()> abort = {}) {
  net::ClientSettings settings;
  settings.user_agent = "MyKestrix/" + version;
  settings.connect_timeout = std::chrono::seconds(30);
  settings.https_only = true;
  settings.abort = std::move(abort);
  return settings;
}

std::vector<std::string> endpoints(const Context& context) {
  const std::string setting = net::service_setting(ENDPOINT_SETTING);
  if (!setting.empty()) return {setting};
  return context.config.updater.endpoints;
}

// The manifest of one endpoint: nullopt when the server says there is none (204).
std::expected<std::optional<UpdateManifest>, std::string> fetch_manifest(const std::string& endpoint,
                                                                         const std::string& version) {
  auto client = net::HttpClient::build(client_settings(version));
  if (!client) return std::unexpected(failure_text("the update client", client.error()));
  net::Request request;
  request.url = endpoint;
  request.headers = {{"Accept", "application/json"}};
  long status = 0;
  std::string body;
  bool too_large = false;
  auto sent = client->send(
      request,
      [&](const net::ResponseHead& head) {
        status = head.status;
        return net::BodyAction::Continue;
      },
      [&](std::span<const char> chunk) {
        if (body.size() + chunk.size() > MANIFEST_LIMIT) {
          too_large = true;
          return net::BodyAction::Stop;
        }
        body.append(chunk.data(), chunk.size());
        return net::BodyAction::Continue;
      });
  if (!sent) return std::unexpected(failure_text("the update manifest", sent.error()));
  if (too_large) return std::unexpected(std::string("the update manifest is larger than 1 MiB"));
  if (status == 204) return std::optional<UpdateManifest>();
  if (status != 200) return std::unexpected(fmt::format("the update server answered {}", net::status_text(status)));
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return std::unexpected(std::string("the update manifest is not JSON"));
  auto manifest = manifest_from_json(json);
  if (!manifest) return std::unexpected(manifest.error());
  return std::optional<UpdateManifest>(std::move(*manifest));
}

nlohmann::ordered_json optional_json(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

void emit_progress(const App& app, std::uint64_t rid, const char* event, nlohmann::ordered_json extra = {}) {
  nlohmann::ordered_json payload{{"rid", rid}, {"event", event}};
  if (extra.is_object())
    for (auto& [key, value] : extra.items()) payload[key] = value;
  app.emit(PROGRESS_EVENT, payload);
}

// Writes and hashes the package on a thread of its own, so the network thread only
// receives; at most 16 MiB wait between the two.
class PackageSink {
 public:
  PackageSink(std::ofstream& out, Verifier& verifier) : out_(out), verifier_(verifier), thread_([this] { drain(); }) {}
  PackageSink(const PackageSink&) = delete;
  PackageSink& operator=(const PackageSink&) = delete;
  ~PackageSink() { finish(); }

  // False once a write has failed.
  bool push(std::span<const char> chunk) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queued_ < QUEUE_LIMIT || failed_; });
    if (failed_) return false;
    queue_.emplace_back(chunk.data(), chunk.size());
    queued_ += chunk.size();
    ready_.notify_one();
    return true;
  }

  // Waits until everything pushed is written and hashed; false when a write failed.
  bool finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
    out_.close();
    return !failed_ && static_cast<bool>(out_);
  }

 private:
  static constexpr std::size_t QUEUE_LIMIT = 16u << 20;

  void drain() {
    while (true) {
      std::string chunk;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (queue_.empty()) return;
        chunk = std::move(queue_.front());
        queue_.pop_front();
      }
      verifier_.update(chunk);
      out_.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      std::lock_guard lock(mutex_);
      queued_ -= chunk.size();
      if (!out_) failed_ = true;
      room_.notify_one();
    }
  }

  std::ofstream& out_;
  Verifier& verifier_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> queue_;
  std::size_t queued_ = 0;
  bool done_ = false;
  bool failed_ = false;
  std::thread thread_;
};

// A new private folder for one download under the user's Temp folder.
std::expected<fs::path, std::string> download_folder(const std::string& version, std::uint64_t rid) {
  const fs::path base = platform::to_native(platform::known_folder(platform::KnownFolder::Temp)) / "MyKestrix-updates";
  const fs::path folder = base / fmt::format("{}-{}-{}", version, platform::current_process_id(), rid);
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("cannot make the download folder {}: {}", folder.string(), ec.message()));
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return folder;
}

// Streams the package into `folder`, checking its signature as it comes; answers the
// checked file. A package that fails anywhere is removed.
std::expected<fs::path, std::string> download_package(const App& app, std::uint64_t rid, const UpdateManifest& manifest,
                                                      const PublicKey& key, const UpdaterOptions& options) {
  auto signature_text = decode_base64_text(manifest.signature);
  if (!signature_text) return std::unexpected(fmt::format("the update's signature: {}", signature_text.error()));
  auto signature = read_signature(*signature_text);
  if (!signature) return std::unexpected(fmt::format("the update's signature: {}", signature.error()));

  auto folder = download_folder(manifest.version.text, rid);
  if (!folder) return std::unexpected(folder.error());
  const fs::path file = *folder / package_file_name(manifest.url);
  const fs::path part = fs::path(file) += ".part";
  const auto discard = [&] {
    std::error_code ec;
    fs::remove_all(*folder, ec);
  };

  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) {
    discard();
    return std::unexpected(fmt::format("cannot write {}", part.string()));
  }

  std::atomic<Clock::rep> last_byte{Clock::now().time_since_epoch().count()};
  const auto stall_limit = options.stall_limit;
  auto client = net::HttpClient::build(client_settings(app.context().config.version, [&last_byte, stall_limit] {
    return Clock::now() - Clock::time_point(Clock::duration(last_byte.load())) > stall_limit;
  }));
  if (!client) {
    discard();
    return std::unexpected(failure_text("the update client", client.error()));
  }

  Verifier verifier(key, *signature);
  PackageSink sink(out, verifier);
  long status = 0;
  bool write_failed = false;
  std::uint64_t unreported = 0;
  auto last_report = Clock::now();
  net::Request request;
  request.url = manifest.url;
  auto sent = client->send(
      request,
      [&](const net::ResponseHead& head) {
        status = head.status;
        if (status != 200) return net::BodyAction::Stop;
        nlohmann::ordered_json length = nullptr;
        if (head.content_length) length = *head.content_length;
        emit_progress(app, rid, "Started", {{"contentLength", length}});
        return net::BodyAction::Continue;
      },
      [&](std::span<const char> chunk) {
        last_byte = Clock::now().time_since_epoch().count();
        if (!sink.push(chunk)) {
          write_failed = true;
          return net::BodyAction::Stop;
        }
        // Progress is reported in steps, so a large package does not flood the pages.
        unreported += chunk.size();
        const auto now = Clock::now();
        if (unreported >= PROGRESS_STEP || now - last_report >= PROGRESS_EVERY) {
          emit_progress(app, rid, "Progress", {{"chunkLength", unreported}});
          unreported = 0;
          last_report = now;
        }
        return net::BodyAction::Continue;
      });
  if (!sink.finish()) write_failed = true;
  if (!sent) {
    discard();
    return std::unexpected(failure_text("the update download", sent.error()));
  }
  if (status != 200) {
    discard();
    return std::unexpected(fmt::format("the update server answered {} for the package", net::status_text(status)));
  }
  if (write_failed) {
    discard();
    return std::unexpected(fmt::format("cannot write {}", part.string()));
  }
  if (unreported > 0) emit_progress(app, rid, "Progress", {{"chunkLength", unreported}});

  // The check is the gate: nothing of the package is made runnable before it passes.
  if (auto checked = verifier.finish(); !checked) {
    discard();
    return std::unexpected(fmt::format("the update package failed its signature check: {}", checked.error()));
  }
  std::error_code ec;
  fs::rename(part, file, ec);
  if (ec) {
    discard();
    return std::unexpected(fmt::format("cannot keep the package {}: {}", file.string(), ec.message()));
  }
  emit_progress(app, rid, "Finished");
  return file;
}

std::expected<void, std::string> run_installer(const fs::path& package, const UpdaterOptions& options) {
  if (auto marked = platform::mark_runnable_by_name(package); !marked)
    return std::unexpected(fmt::format("the installer cannot be made runnable: {}", marked.error().display()));
  platform::ProcessOptions process;
  process.program = package.string();
  process.args = options.installer_args;
  process.working_dir = package.parent_path().string();
  auto ran = platform::run_process(process);
  if (!ran) return std::unexpected(fmt::format("the installer could not be started: {}", ran.error().display()));
  if (ran->exit_code != 0) return std::unexpected(fmt::format("the installer exited with code {}", ran->exit_code));
  return {};
}

struct Pending {
  UpdateManifest manifest;
  std::optional<fs::path> package;  // downloaded and checked
  bool busy = false;
};

}  // namespace

struct UpdaterPlugin::Shared {
  UpdaterOptions options;
  std::expected<PublicKey, std::string> key = std::unexpected(std::string("the updater is not set up"));
  std::mutex mutex;
  std::map<std::uint64_t, Pending> updates;
  std::uint64_t next_rid = 1;

  void check(const Invoke& call);
  void download(const Invoke& call, bool fetch, bool then_install);
};

UpdaterPlugin::UpdaterPlugin(UpdaterOptions options) : shared_(std::make_shared<Shared>()) {
  shared_->options = std::move(options);
}

ShellResult UpdaterPlugin::setup(App& app) {
  // A key that cannot be read is a fault of the build; the application still runs, and
  // every update check reports it.
  auto file = decode_base64_text(app.context().config.updater.pubkey);
  if (!file) {
    shared_->key = std::unexpected(fmt::format("the configured updater key: {}", file.error()));
  } else {
    auto key = read_public_key(*file);
    shared_->key = key ? std::expected<PublicKey, std::string>(*key)
                       : std::unexpected(fmt::format("the configured updater key: {}", key.error()));
  }
  return {};
}

void UpdaterPlugin::Shared::check(const Invoke& call) {
  if (!key) {
    call.reject(key.error());
    return;
  }
  const Context& context = call.app.context();
  auto current = parse_version(context.config.version);
  if (!current) {
    call.reject(fmt::format("the application's own version: {}", current.error()));
    return;
  }
  std::string last_error = "no update endpoint is configured";
  for (const auto& endpoint : endpoints(context)) {
    auto manifest = fetch_manifest(endpoint, context.config.version);
    if (!manifest) {
      last_error = manifest.error();
      continue;
    }
    if (!*manifest || compare_versions((*manifest)->version, *current) <= 0) {
      call.resolve(nullptr);
      return;
    }
    UpdateManifest& m = **manifest;
    nlohmann::ordered_json answer;
    std::uint64_t rid;
    {
      std::lock_guard lock(mutex);
      rid = next_rid++;
      answer = {{"rid", rid},
                {"currentVersion", context.config.version},
                {"version", m.version.text},
                {"date", optional_json(m.pub_date)},
                {"body", optional_json(m.notes)},
                {"rawJson", m.raw}};
      updates[rid] = Pending{std::move(m), std::nullopt, false};
    }
    call.resolve(std::move(answer));
    return;
  }
  call.reject(last_error);
}

void UpdaterPlugin::Shared::download(const Invoke& call, bool fetch, bool then_install) {
  auto rid = call.arg<std::uint64_t>("rid");
  if (!rid) {
    call.reject(rid.error());
    return;
  }
  UpdateManifest manifest;
  std::optional<fs::path> package;
  {
    std::lock_guard lock(mutex);
    auto it = updates.find(*rid);
    if (it == updates.end()) {
      call.reject(fmt::format("no update with id {} was found by a check", *rid));
      return;
    }
    if (it->second.busy) {
      call.reject(std::string("this update is being downloaded or installed already"));
      return;
    }
    it->second.busy = true;
    manifest = it->second.manifest;
    package = it->second.package;
  }
  const auto finish = [&](std::optional<fs::path> kept) {
    std::lock_guard lock(mutex);
    auto& pending = updates[*rid];
    pending.busy = false;
    pending.package = std::move(kept);
  };
  if (fetch) {
    auto file = download_package(call.app, *rid, manifest, *key, options);
    if (!file) {
      finish(std::nullopt);
      call.reject(file.error());
      return;
    }
    package = *file;
  }
  if (!then_install) {
    finish(package);
    call.resolve(nullptr);
    return;
  }
  if (!package) {
    finish(std::nullopt);
    call.reject(std::string("the update has not been downloaded"));
    return;
  }
  auto installed = run_installer(*package, options);
  // Whatever the installer did, this copy is spent: another try downloads it anew.
  std::error_code ec;
  fs::remove_all(package->parent_path(), ec);
  finish(std::nullopt);
  if (!installed) {
    call.reject(installed.error());
    return;
  }
  call.resolve(nullptr);
}

bool UpdaterPlugin::invoke(std::string_view command, Invoke& call) {
  const bool known =
      command == "check" || command == "download" || command == "install" || command == "download_and_install";
  if (!known) return false;
  if (command != "check" && !shared_->key) {
    call.reject(shared_->key.error());
    return true;
  }
  // Network and installer work waits: it runs on the blocking pool, never on the main thread.
  call.app.runtime().spawn_blocking([shared = shared_, call, command = std::string(command)] {
    if (command == "check")
      shared->check(call);
    else
      shared->download(call, command != "install", command != "download");
  });
  return true;
}

}  // namespace mykestrix::shell::updater
