// The JSON form of the hive (described in registry.md) and its locked reading and writing.
#include "platform/linux/registry_hive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/common/registry_text.h"

namespace mykestrix::platform {
namespace {

using nlohmann::json;

constexpr RegRoot all_roots[] = {RegRoot::LocalMachine, RegRoot::CurrentUser, RegRoot::ClassesRoot, RegRoot::Users};

SysError errno_error(int err, const std::filesystem::path& file) {
  std::uint32_t code = 31;
  if (err == ENOENT) code = ERROR_PATH_NOT_FOUND;
  if (err == EACCES || err == EPERM || err == EROFS) code = ERROR_ACCESS_DENIED;
  if (err == ENOSPC || err == ENOMEM) code = ERROR_NOT_ENOUGH_MEMORY;
  return SysError{code, "registry hive " + file.string() + ": " + std::strerror(err)};
}

SysError bad_hive(const std::filesystem::path& file, const std::string& why) {
  return SysError{ERROR_BADDB, "registry hive " + file.string() + " is unreadable: " + why};
}

bool key_less(const HiveKey& a, const HiveKey& b) { return fold_case(a.name) < fold_case(b.name); }

// ---- JSON <-> values ----------------------------------------------------------------

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> from_hex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// The readable form of a value when its bytes are exactly what the builder of its type
// makes from that form; otherwise null, and the bytes are written as hex.
json readable_form(const RegValue& value) {
  switch (value.type) {
    case RegType::Sz:
    case RegType::ExpandSz: {
      auto text = value.as_string();
      if (text && (value.type == RegType::Sz ? RegValue::sz(*text) : RegValue::expand_sz(*text)).data == value.data)
        return *text;
      return nullptr;
    }
    case RegType::MultiSz: {
      auto texts = value.as_multi_sz();
      if (texts && RegValue::multi_sz(*texts).data == value.data) return *texts;
      return nullptr;
    }
    case RegType::Dword:
    case RegType::DwordBigEndian:
      if (value.data.size() == 4) return *value.as_dword();
      return nullptr;
    case RegType::Qword:
      if (value.data.size() == 8) return *value.as_qword();
      return nullptr;
    case RegType::Binary:
      return nullptr;
  }
  return nullptr;
}

json value_to_json(const RegNamedValue& named) {
  json entry{{"name", named.name}, {"type", std::string(type_name(named.value.type).value_or("REG_BINARY"))}};
  json readable = readable_form(named.value);
  if (readable.is_null()) {
    entry["hex"] = to_hex(named.value.data);
  } else {
    entry["value"] = std::move(readable);
  }
  return entry;
}

std::expected<RegValue, std::string> value_from_json(const json& entry) {
  const auto type = type_from_name(entry.at("type").get<std::string>());
  if (!type) return std::unexpected("unknown type " + entry.at("type").dump());
  if (entry.contains("hex")) {
    auto bytes = from_hex(entry.at("hex").get<std::string>());
    if (!bytes) return std::unexpected("bad hex data " + entry.at("hex").dump());
    return RegValue{*type, std::move(*bytes)};
  }
  const json& value = entry.at("value");
  // nlohmann converts numbers without range checks: make sure they fit first.
  const bool number = value.is_number_unsigned();
  const bool fits_dword = number && value.get<std::uint64_t>() <= 0xFFFFFFFFull;
  switch (*type) {
    case RegType::Sz:
      return RegValue::sz(value.get<std::string>());
    case RegType::ExpandSz:
      return RegValue::expand_sz(value.get<std::string>());
    case RegType::MultiSz:
      return RegValue::multi_sz(value.get<std::vector<std::string>>());
    case RegType::Dword:
    case RegType::DwordBigEndian: {
      if (!fits_dword) return std::unexpected("not a 32-bit unsigned number: " + value.dump());
      const auto dword = static_cast<std::uint32_t>(value.get<std::uint64_t>());
      return *type == RegType::Dword ? RegValue::dword(dword) : RegValue::dword_big_endian(dword);
    }
    case RegType::Qword:
      if (!number) return std::unexpected("not a 64-bit unsigned number: " + value.dump());
      return RegValue::qword(value.get<std::uint64_t>());
    case RegType::Binary:
      break;
  }
  return std::unexpected(std::string("REG_BINARY data must be given as \"hex\""));
}

json key_to_json(const HiveKey& key) {
  json object = json::object();
  if (!key.values.empty()) {
    json values = json::array();
    for (const auto& value : key.values) values.push_back(value_to_json(value));
    object["values"] = std::move(values);
  }
  if (!key.subkeys.empty()) {
    json subkeys = json::object();
    for (const auto& subkey : key.subkeys) subkeys[subkey.name] = key_to_json(subkey);
    object["subkeys"] = std::move(subkeys);
  }
  json fault = json::object();
  if (key.fault.open) fault["open"] = *key.fault.open;
  if (key.fault.enumerate) {
    fault["enumerate"] = *key.fault.enumerate;
    fault["after"] = key.fault.enumerate_after;
  }
  if (!fault.empty()) object["fault"] = std::move(fault);
  return object;
}

std::expected<void, std::string> fault_from_json(const json& object, HiveFault& fault, const std::string& where) {
  if (!object.is_object()) return std::unexpected(where + " fault is not an object");
  for (const auto& [member, value] : object.items()) {
    if ((member != "open" && member != "enumerate" && member != "after") || !value.is_number_unsigned() ||
        value.get<std::uint64_t>() > 0xFFFFFFFFu)
      return std::unexpected(where + " has an invalid fault member \"" + member + "\"");
  }
  if (object.contains("open")) fault.open = object.at("open").get<std::uint32_t>();
  if (object.contains("enumerate")) fault.enumerate = object.at("enumerate").get<std::uint32_t>();
  if (object.contains("after")) fault.enumerate_after = object.at("after").get<std::size_t>();
  return {};
}

std::expected<void, std::string> key_from_json(const json& object, HiveKey& key, const std::string& where) {
  if (!object.is_object()) return std::unexpected(where + " is not an object");
  for (const auto& [member, _] : object.items())
    if (member != "values" && member != "subkeys" && member != "fault")
      return std::unexpected(where + " has an unknown member \"" + member + "\"");
  if (object.contains("fault")) {
    if (auto read = fault_from_json(object.at("fault"), key.fault, where); !read) return read;
  }
  if (object.contains("values")) {
    for (const auto& entry : object.at("values")) {
      const auto name = entry.at("name").get<std::string>();
      for (const auto& existing : key.values)
        if (same_name(existing.name, name)) return std::unexpected(where + " has the value \"" + name + "\" twice");
      auto value = value_from_json(entry);
      if (!value) return std::unexpected(where + " value \"" + name + "\": " + value.error());
      key.values.push_back({name, std::move(*value)});
    }
  }
  if (object.contains("subkeys")) {
    for (const auto& [name, child] : object.at("subkeys").items()) {
      if (name.empty() || name.find('\\') != std::string::npos)
        return std::unexpected(where + " has a subkey with an invalid name \"" + name + "\"");
      HiveKey sub{name, {}, {}};
      if (auto read = key_from_json(child, sub, where + "\\" + name); !read) return read;
      key.subkeys.push_back(std::move(sub));
    }
    std::sort(key.subkeys.begin(), key.subkeys.end(), key_less);
    for (std::size_t i = 1; i < key.subkeys.size(); ++i)
      if (same_name(key.subkeys[i - 1].name, key.subkeys[i].name))
        return std::unexpected(where + " has the subkey \"" + key.subkeys[i].name + "\" twice");
  }
  return {};
}

std::expected<Hive, std::string> hive_from_text(const std::string& text) {
  Hive hive;
  for (const auto which : all_roots) hive.root(which).name = std::string(root_name(which));
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return hive;
  try {
    const json document = json::parse(text);
    if (!document.is_object()) return std::unexpected(std::string("the top level is not an object"));
    for (const auto& [name, object] : document.items()) {
      bool known = false;
      for (const auto which : all_roots) {
        if (name != root_name(which)) continue;
        known = true;
        if (auto read = key_from_json(object, hive.root(which), name); !read) return std::unexpected(read.error());
      }
      if (!known) return std::unexpected("unknown root \"" + name + "\"");
    }
  } catch (const json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  return hive;
}

std::string hive_to_text(const Hive& hive) {
  json document = json::object();
  for (const auto which : all_roots)
    document[std::string(root_name(which))] = key_to_json(hive.roots[static_cast<std::size_t>(which)]);
  return document.dump(2) + "\n";
}

// ---- locking and files ------------------------------------------------------------------

// The lock lives in its own file: the hive file itself is replaced on every change, and a
// lock on a replaced file would guard nothing.
class HiveLock {
 public:
  HiveLock(const std::filesystem::path& hive, int operation) {
    const auto path = hive.string() + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    while (::flock(fd_, operation) != 0) {
      if (errno != EINTR) {
        error_ = errno;
        return;
      }
    }
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// The text of the hive file; an absent file reads as empty.
std::expected<std::string, SysError> read_text(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    return std::unexpected(errno_error(errno, file));
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      ::close(fd);
      return std::unexpected(errno_error(err, file));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// The last hive each file held in this process, kept with the exact text it was read from
// or written as: a read whose text is the same again takes the tree from here instead of
// parsing it. Comparing the whole text (not times or sizes) keeps a hive written by hand
// or by another process within the same clock tick from being mistaken for the cached one.
class HiveCache {
 public:
  std::optional<Hive> find(const std::filesystem::path& file, const std::string& text) {
    std::lock_guard guard(mutex_);
    const auto it = hives_.find(file.native());
    if (it == hives_.end() || it->second.text != text) return std::nullopt;
    return it->second.hive;
  }
  void keep(const std::filesystem::path& file, std::string text, const Hive& hive) {
    std::lock_guard guard(mutex_);
    // A process uses one hive or a few (a test, one per temporary profile): the cache stays small.
    if (hives_.size() >= kMostFiles && !hives_.contains(file.native())) hives_.clear();
    auto& slot = hives_[file.native()];
    slot.text = std::move(text);
    slot.hive = hive;
  }

 private:
  static constexpr std::size_t kMostFiles = 8;
  struct Entry {
    std::string text;
    Hive hive;
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> hives_;
};

HiveCache& hive_cache() {
  static HiveCache cache;
  return cache;
}

std::expected<Hive, SysError> load(const std::filesystem::path& file) {
  auto text = read_text(file);
  if (!text) return std::unexpected(text.error());
  if (auto cached = hive_cache().find(file, *text)) return std::move(*cached);
  auto hive = hive_from_text(*text);
  if (!hive) return std::unexpected(bad_hive(file, hive.error()));
  hive_cache().keep(file, std::move(*text), *hive);
  return std::move(*hive);
}

// Puts `temp` in the place of `file` in one step. An existing hive is exchanged with the
// temporary file, which then holds the previous hive and is written over by the next
// change: a plain rename over an existing file makes ext4 write the new file's data out
// before it returns (its guard for files replaced without a sync), and that wait on the
// disk would be most of a change's cost; creating and removing a file per change would be
// most of the rest. Where exchanging names is not supported, or there is no hive yet, the
// temporary file is renamed.
bool replace(const std::string& temp, const std::filesystem::path& file) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EXDEV) return false;
  return ::rename(temp.c_str(), file.c_str()) == 0;
}

// Writes `text` as the whole content of the file open at `fd`, over what it held. The file
// is not truncated to nothing first: ext4 treats a file emptied and written again like one
// replaced by a rename, and writes it out on close.
bool write_whole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    if (wrote == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

// The new hive goes to the temporary file, which takes the old one's place in one step, so
// a reader or a crashed process meets the old hive or the new one, never half of one. It is
// not synced: the Windows registry, too, writes its hives back lazily, and a sync per value
// would make every change wait for the disk. The price: a power cut before the system has
// written the new file out (its writeback delay, about half a minute) can leave the hive
// empty or unreadable.
std::expected<void, SysError> store(const std::filesystem::path& file, const Hive& hive) {
  std::string text = hive_to_text(hive);
  const std::string temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_error(errno, file));
  if (!write_whole(fd, text)) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(errno_error(err, file));
  }
  if (::close(fd) != 0 || !replace(temp, file)) return std::unexpected(errno_error(errno, file));
  hive_cache().keep(file, std::move(text), hive);
  return {};
}

}  // namespace

HiveKey* Hive::find(RegRoot which, std::string_view subkey) {
  HiveKey* key = &root(which);
  for (const auto& part : split_subkey(subkey)) {
    auto it = std::find_if(key->subkeys.begin(), key->subkeys.end(),
                           [&](const HiveKey& child) { return same_name(child.name, part); });
    if (it == key->subkeys.end()) return nullptr;
    key = &*it;
  }
  return key;
}

HiveKey& Hive::create(RegRoot which, std::string_view subkey) {
  HiveKey* key = &root(which);
  for (const auto& part : split_subkey(subkey)) {
    auto it = std::find_if(key->subkeys.begin(), key->subkeys.end(),
                           [&](const HiveKey& child) { return same_name(child.name, part); });
    if (it == key->subkeys.end()) {
      HiveKey fresh{part, {}, {}};
      it = key->subkeys.insert(std::upper_bound(key->subkeys.begin(), key->subkeys.end(), fresh, key_less),
                               std::move(fresh));
    }
    key = &*it;
  }
  return *key;
}

std::expected<Hive, SysError> read_hive(const std::filesystem::path& file) {
  if (::access(file.c_str(), F_OK) != 0 && errno == ENOENT) return hive_from_text("").value();
  HiveLock lock(file, LOCK_SH);
  // A hive nobody may write (a read-only profile) needs no lock to be read consistently.
  const int err = lock.error();
  if (err != 0 && err != EACCES && err != EROFS) return std::unexpected(errno_error(err, file));
  return load(file);
}

std::expected<void, SysError> change_hive(const std::filesystem::path& file,
                                          const std::function<std::expected<void, SysError>(Hive&)>& change) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  HiveLock lock(file, LOCK_EX);
  if (lock.error() != 0) return std::unexpected(errno_error(lock.error(), file));
  auto hive = load(file);
  if (!hive) return std::unexpected(hive.error());
  if (auto changed = change(*hive); !changed) return changed;
  return store(file, *hive);
}

}  // namespace mykestrix::platform
