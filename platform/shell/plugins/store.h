#pragma once
// The store plugin ("store"): key-value stores kept as JSON files in the application's
// data folder (`to_native(<AppData known folder>)/<file>`). There is one shared document
// per file: every window and the back end that open "settings.json" see the same values.
// A change is saved 100 ms after it was made (later changes within the delay join the
// same save); everything unsaved is saved when the application exits.
//
// Page commands (`plugin:store|CMD`), each with `path` (the store file, relative to the
// data folder, e.g. "settings.json"):
//   load {path}            -> path        opens (reads the file once), creating it empty in memory
//   get_store {path}       -> path | null the path when the store is open already
//   get {path, key}        -> [value, exists]
//   set {path, key, value} -> null
//   has {path, key}        -> bool
//   delete {path, key}     -> bool        whether the key existed
//   keys / values / entries / length {path}
//   clear {path}, reset {path} -> null    (both empty the store: no defaults are kept)
//   save {path}, reload {path} -> null
// A path must name a file inside the data folder: an absolute path, one that leaves the folder
// (".."), ends in a separator or "." (a folder), or holds a NUL character is refused.
//
// A store file that cannot be used (a folder or other non-file in its place, unreadable, not a
// JSON object, nested deeper than the JSON limit) never stops anyone opening the store: it is
// moved aside as "<file>.unreadable-<UTC time>" (nothing lost, and later saves do not write over
// it), one warning is logged, and the store opens empty.
#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::store {

class Store {
 public:
  // Use StorePlugin::open; the constructor reads nothing.
  Store(std::filesystem::path file, std::function<void()> on_change);
  const std::filesystem::path& file() const { return file_; }

  // What reading the file found wrong: why, and whether the file was moved aside (only then
  // can a later save not write over it).
  struct Unusable {
    std::string message;
    bool moved_aside = false;
  };
  // Reads the file; a missing file is an empty store. A file that cannot be used is moved
  // aside (logged once) and the values in memory stay as they were.
  std::expected<void, Unusable> reload();
  ShellResult save();
  bool dirty() const;

  std::optional<nlohmann::json> get(std::string_view key) const;
  void set(std::string_view key, nlohmann::json value);
  bool has(std::string_view key) const;
  bool remove(std::string_view key);
  void clear();
  std::vector<std::string> keys() const;
  std::vector<nlohmann::json> values() const;
  std::vector<std::pair<std::string, nlohmann::json>> entries() const;
  std::size_t length() const;

 private:
  void changed();
  // Moves the file out of the way of later saves and logs why; the result says what happened.
  Unusable set_aside(std::string_view why);
  std::filesystem::path file_;
  std::function<void()> on_change_;
  mutable std::mutex mutex_;
  nlohmann::json document_ = nlohmann::json::object();
  bool dirty_ = false;
};

class StorePlugin final : public Plugin {
 public:
  explicit StorePlugin(std::chrono::milliseconds save_delay = std::chrono::milliseconds(100));
  std::string_view name() const override { return "store"; }
  ShellResult setup(App& app) override;
  bool invoke(std::string_view command, Invoke& call) override;
  void run_event(App& app, RunEvent& event) override;

  // Opens the store of `path` (relative to the data folder), reading its file on first use.
  std::expected<std::shared_ptr<Store>, std::string> open(std::string_view path);
  std::shared_ptr<Store> find(std::string_view path) const;
  ShellResult save_all();
  // The data folder on this machine.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::expected<std::string, std::string> normalize(std::string_view path) const;
  void schedule_save(const std::string& key);
  std::chrono::milliseconds delay_;
  std::filesystem::path folder_;
  CommandTaskRuntime* runtime_ = nullptr;  // owned by the application, which outlives its plugins
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Store>, std::less<>> stores_;
  std::map<std::string, bool, std::less<>> save_pending_;
};

// The store of `path` through the application's store plugin; fails when the plugin is
// not registered or the file cannot be read.
std::expected<std::shared_ptr<Store>, std::string> open_store(const App& app, std::string_view path);

}  // namespace mykestrix::shell::store
