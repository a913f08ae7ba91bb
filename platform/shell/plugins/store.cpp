#include "platform/shell/plugins/store.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/shell/invoke.h"

namespace mykestrix::shell::store {

// --- Store ----------------------------------------------------------------------------

Store::Store(std::filesystem::path file, std::function<void()> on_change)
    : file_(std::move(file)), on_change_(std::move(on_change)) {}

ShellResult Store::reload() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) {
    std::lock_guard lock(mutex_);
    document_ = nlohmann::json::object();
    dirty_ = false;
    return {};
  }
  std::ifstream in(file_, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read store file {}", file_.string()));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  nlohmann::json doc = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return std::unexpected(fmt::format("store file {} does not hold a JSON object", file_.string()));
  std::lock_guard lock(mutex_);
  document_ = std::move(doc);
  dirty_ = false;
  return {};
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
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::filesystem::path rel(p);
  if (p.empty() || rel.is_absolute() || rel.has_root_name() || (p.size() >= 2 && p[1] == ':'))
    return std::unexpected(fmt::format("store path {} must be relative to the app data folder", path));
  for (const auto& part : rel)
    if (part == "..") return std::unexpected(fmt::format("store path {} leaves the app data folder", path));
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
  if (auto r = store->reload(); !r) return std::unexpected(r.error());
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
      call.reject(r.error());
  }
  return true;
}

std::expected<std::shared_ptr<Store>, std::string> open_store(const App& app, std::string_view path) {
  auto* plugin = app.plugin_as<StorePlugin>("store");
  if (!plugin) return std::unexpected(std::string("the store plugin is not registered"));
  return plugin->open(path);
}

}  // namespace mykestrix::shell::store
