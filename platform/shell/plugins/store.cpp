#include "platform/shell/plugins/store.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/shell/invoke.h"
#include "platform/json_limit/json_limit.h"
#include "platform/log/log.h"

namespace mykestrix::shell::store {

// --- Store ----------------------------------------------------------------------------

Store::Store(std::filesystem::path file, std::function<void()> on_change)
    : file_(std::move(file)), on_change_(std::move(on_change)) {}

namespace {

constexpr std::string_view STORE_TARGET = "mykestrix_shell::store";

// The file's text; nullopt when there is no file; otherwise why it cannot be read. Nothing
// but a regular file is opened (a FIFO would block the reader for good).
std::expected<std::optional<std::string>, std::string> read_file_text(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  if (ec) return std::unexpected(fmt::format("cannot be examined ({})", ec.message()));
  if (status.type() == std::filesystem::file_type::directory) return std::unexpected(std::string("is a folder"));
  if (status.type() != std::filesystem::file_type::regular)
    return std::unexpected(std::string("is not a regular file"));
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(std::string("cannot be opened for reading"));
  // Unformatted reads turn a failing read into the bad bit instead of an exception.
  std::string text;
  char chunk[16384];
  while (in.read(chunk, sizeof chunk), in.gcount() > 0) text.append(chunk, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::unexpected(std::string("cannot be read"));
  return text;
}

std::expected<nlohmann::json, std::string> parse_document(const std::string& text) {
  if (text.empty()) return nlohmann::json::object();
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected(std::string("does not hold a JSON object"));
  if (!json_limit::within_nesting_limit(doc))
    return std::unexpected(
        fmt::format("nests deeper than {} levels ({})", json_limit::MAX_NESTING_DEPTH, json_limit::RECURSION_LIMIT_TEXT));
  return doc;
}

// "<file>.unreadable-20261227T081530Z", with "-2", "-3", ... when that name is taken.
std::filesystem::path aside_name(const std::filesystem::path& file) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  auto base = file;
  base += fmt::format(".unreadable-{:%Y%m%dT%H%M%SZ}", fmt::gmtime(now));
  auto candidate = base;
  for (int n = 2;; ++n) {
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(candidate, ec).type();
    // Free, or not to be examined: then the rename says why it cannot be used.
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none) return candidate;
    candidate = base;
    candidate += fmt::format("-{}", n);
  }
}

}  // namespace

std::expected<void, Store::Unusable> Store::reload() {
  auto text = read_file_text(file_);
  std::expected<nlohmann::json, std::string> doc =
      !text ? std::unexpected(text.error()) : (*text ? parse_document(**text) : nlohmann::json::object());
  if (!doc) return std::unexpected(set_aside(doc.error()));
  std::lock_guard lock(mutex_);
  document_ = std::move(*doc);
  dirty_ = false;
  return {};
}

Store::Unusable Store::set_aside(std::string_view why) {
  const auto aside = aside_name(file_);
  std::error_code ec;
  std::filesystem::rename(file_, aside, ec);
  Unusable unusable;
  if (ec) {
    unusable.message = fmt::format("store file {} {} and cannot be moved aside ({}); it is left as it is",
                                   file_.string(), why, ec.message());
  } else {
    unusable.message =
        fmt::format("store file {} {}; it was moved aside as {}", file_.string(), why, aside.filename().string());
    unusable.moved_aside = true;
  }
  log::warn(STORE_TARGET, unusable.message);
  return unusable;
}

ShellResult Store::save() {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = document_.dump(2);
    dirty_ = false;
  }
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // Written beside the file and renamed over it, so a crash never leaves half a store.
  auto temp = file_;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::lock_guard lock(mutex_);
      dirty_ = true;
      return std::unexpected(fmt::format("cannot write store file {}", file_.string()));
    }
  }
  std::filesystem::rename(temp, file_, ec);
  if (ec) {
    std::lock_guard lock(mutex_);
    dirty_ = true;
    return std::unexpected(fmt::format("cannot write store file {}: {}", file_.string(), ec.message()));
  }
  return {};
}

bool Store::dirty() const {
  std::lock_guard lock(mutex_);
  return dirty_;
}

std::optional<nlohmann::json> Store::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = document_.find(key);
  if (it == document_.end()) return std::nullopt;
  return *it;
}

void Store::set(std::string_view key, nlohmann::json value) {
  {
    std::lock_guard lock(mutex_);
    document_[std::string(key)] = std::move(value);
    dirty_ = true;
  }
  changed();
}

bool Store::has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return document_.contains(key);
}

bool Store::remove(std::string_view key) {
  bool removed;
  {
    std::lock_guard lock(mutex_);
    removed = document_.erase(std::string(key)) > 0;
    if (removed) dirty_ = true;
  }
  if (removed) changed();
  return removed;
}

void Store::clear() {
  {
    std::lock_guard lock(mutex_);
    document_ = nlohmann::json::object();
    dirty_ = true;
  }
  changed();
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, v] : document_.items()) out.push_back(k);
  return out;
}

std::vector<nlohmann::json> Store::values() const {
  std::lock_guard lock(mutex_);
  std::vector<nlohmann::json> out;
  for (const auto& [k, v] : document_.items()) out.push_back(v);
  return out;
}

std::vector<std::pair<std::string, nlohmann::json>> Store::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, nlohmann::json>> out;
  for (const auto& [k, v] : document_.items()) out.emplace_back(k, v);
  return out;
}

std::size_t Store::length() const {
  std::lock_guard lock(mutex_);
  return document_.size();
}

void Store::changed() {
  if (on_change_) on_change_();
}

// --- StorePlugin ----------------------------------------------------------------------

StorePlugin::StorePlugin(std::chrono::milliseconds save_delay) : delay_(save_delay) {}

ShellResult StorePlugin::setup(App& app) {
  runtime_ = &app.runtime();
  folder_ = platform::to_native(platform::known_folder(platform::KnownFolder::AppData));
  return {};
}

std::expected<std::string, std::string> StorePlugin::normalize(std::string_view path) const {
  // A NUL would cut the name short in the file system, so that two stores share one file.
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(std::string("store path must not hold a NUL character"));
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::filesystem::path rel(p);
  if (p.empty() || rel.is_absolute() || rel.has_root_name() || (p.size() >= 2 && p[1] == ':'))
    return std::unexpected(fmt::format("store path {} must be relative to the app data folder", path));
  for (const auto& part : rel)
    if (part == "..") return std::unexpected(fmt::format("store path {} leaves the app data folder", path));
  // A trailing separator or "." names a folder, which a save would create in the file's place.
  if (p.back() == '/' || rel.filename() == ".")
    return std::unexpected(fmt::format("store path {} must name a file, not a folder", path));
  return rel.lexically_normal().generic_string();
}

std::shared_ptr<Store> StorePlugin::find(std::string_view path) const {
  auto key = normalize(path);
  if (!key) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = stores_.find(*key);
  return it == stores_.end() ? nullptr : it->second;
}

std::expected<std::shared_ptr<Store>, std::string> StorePlugin::open(std::string_view path) {
  auto key = normalize(path);
  if (!key) return std::unexpected(key.error());
  std::lock_guard lock(mutex_);
  if (auto it = stores_.find(*key); it != stores_.end()) return it->second;
  auto store = std::make_shared<Store>(folder_ / *key, [this, k = *key] { schedule_save(k); });
  // A file moved aside no longer stands in the way, so the store opens empty; one left in
  // place keeps the store closed, so that no save ever writes over it.
  if (auto r = store->reload(); !r && !r.error().moved_aside) return std::unexpected(r.error().message);
  stores_.emplace(*key, store);
  return store;
}

void StorePlugin::schedule_save(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    auto& pending = save_pending_[key];
    if (pending) return;  // the save already scheduled takes this change too
    pending = true;
  }
  if (!runtime_) return;
  runtime_->spawn_after(delay_, [this, key] {
    std::shared_ptr<Store> store;
    {
      std::lock_guard lock(mutex_);
      save_pending_[key] = false;
      auto it = stores_.find(key);
      if (it != stores_.end()) store = it->second;
    }
    if (store && store->dirty()) (void)store->save();
  });
}

ShellResult StorePlugin::save_all() {
  std::vector<std::shared_ptr<Store>> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [k, s] : stores_) all.push_back(s);
  }
  ShellResult result;
  for (const auto& s : all)
    if (s->dirty())
      if (auto r = s->save(); !r && result) result = r;
  return result;
}

void StorePlugin::run_event(App&, RunEvent& event) {
  if (event.kind() == RunEvent::Kind::Exit) (void)save_all();
}

namespace {

nlohmann::json entries_json(const Store& s) {
  nlohmann::json out = nlohmann::json::array();
  for (auto& [k, v] : s.entries()) out.push_back(nlohmann::json::array({k, v}));
  return out;
}

}  // namespace

bool StorePlugin::invoke(std::string_view command, Invoke& call) {
  static const std::vector<std::string_view> known = {"load",   "get_store", "get",    "set",     "has",
                                                      "delete", "keys",      "values", "entries", "length",
                                                      "clear",  "reset",     "save",   "reload"};
  if (std::find(known.begin(), known.end(), command) == known.end()) return false;
  auto path = call.arg<std::string>("path");
  if (!path) {
    call.reject(path.error());
    return true;
  }
  if (command == "get_store") {
    auto store = find(*path);
    call.resolve(store ? nlohmann::json(*path) : nlohmann::json(nullptr));
    return true;
  }
  auto opened = open(*path);
  if (!opened) {
    call.reject(opened.error());
    return true;
  }
  Store& store = **opened;
  auto key = [&]() { return call.arg<std::string>("key"); };
  if (command == "load") {
    call.resolve(*path);
  } else if (command == "get") {
    auto k = key();
    if (!k) return call.reject(k.error()), true;
    auto v = store.get(*k);
    call.resolve(nlohmann::json::array({v.value_or(nullptr), v.has_value()}));
  } else if (command == "set") {
    auto k = key();
    if (!k) return call.reject(k.error()), true;
    auto v = call.arg<nlohmann::json>("value");
    if (!v) return call.reject(v.error()), true;
    store.set(*k, std::move(*v));
    call.resolve(nullptr);
  } else if (command == "has") {
    auto k = key();
    if (!k) return call.reject(k.error()), true;
    call.resolve(store.has(*k));
  } else if (command == "delete") {
    auto k = key();
    if (!k) return call.reject(k.error()), true;
    call.resolve(store.remove(*k));
  } else if (command == "keys") {
    call.resolve(store.keys());
  } else if (command == "values") {
    call.resolve(store.values());
  } else if (command == "entries") {
    call.resolve(entries_json(store));
  } else if (command == "length") {
    call.resolve(store.length());
  } else if (command == "clear" || command == "reset") {
    store.clear();
    call.resolve(nullptr);
  } else if (command == "save") {
    auto r = store.save();
    if (r)
      call.resolve(nullptr);
    else
      call.reject(r.error());
  } else {  // reload
    auto r = store.reload();
    if (r)
      call.resolve(nullptr);
    else
      call.reject(r.error().message);
  }
  return true;
}

std::expected<std::shared_ptr<Store>, std::string> open_store(const App& app, std::string_view path) {
  auto* plugin = app.plugin_as<StorePlugin>("store");
  if (!plugin) return std::unexpected(std::string("the store plugin is not registered"));
  return plugin->open(path);
}

}  // namespace mykestrix::shell::store
