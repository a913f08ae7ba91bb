#include "platform/shell/plugins/fs_plugin.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/shell/invoke.h"
#include "platform/shell/plugins/path_plugin.h"

namespace mykestrix::shell::fs_plugin {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::expected<fs::path, std::string> native(const Invoke& call, std::string_view key) {
  auto text = call.arg<std::string>(key);
  if (!text) return std::unexpected(text.error());
  if (!text->starts_with("/") && !path_plugin::is_absolute(*text))
    return std::unexpected(fmt::format("{} is not an absolute path", *text));
  return platform::to_native(*text);
}

std::string failure(std::string_view what, const fs::path& p, const std::error_code& ec) {
  return fmt::format("cannot {} {}: {}", what, platform::to_windows(p).value_or(p.string()), ec.message());
}

std::expected<std::string, std::string> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::error_code ec = fs::exists(p) ? std::make_error_code(std::errc::permission_denied)
                                       : std::make_error_code(std::errc::no_such_file_or_directory);
    return std::unexpected(failure("read", p, ec));
  }
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ShellResult write_all(const fs::path& p, std::string_view bytes, bool append) {
  std::ofstream out(p, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::error_code ec = fs::exists(p.parent_path()) ? std::make_error_code(std::errc::permission_denied)
                                                     : std::make_error_code(std::errc::no_such_file_or_directory);
    return std::unexpected(failure("write", p, ec));
  }
  return {};
}

std::int64_t mtime_ms(const fs::path& p, std::error_code& ec) {
  auto t = fs::last_write_time(p, ec);
  if (ec) return 0;
  // g++ 12 has no clock_cast: file_clock::to_sys does the same.
  auto sys = fs::file_time_type::clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
}

using Result = std::expected<nlohmann::json, std::string>;
using Command = std::function<Result(const Invoke&)>;

// The end both writes share: the optional "append" flag, then the write itself.
Result write_to(const Invoke& call, const fs::path& p, std::string_view bytes) {
  auto append = call.arg<std::optional<bool>>("append");
  if (!append) return std::unexpected(append.error());
  auto r = write_all(p, bytes, append->value_or(false));
  if (!r) return std::unexpected(r.error());
  return nullptr;
}

// rename and copy_file: two absolute paths, one filesystem call, a failure named after the source.
template <typename Op>
Result between(const Invoke& call, std::string_view from_key, std::string_view to_key, std::string_view what, Op op) {
  auto from = native(call, from_key);
  if (!from) return std::unexpected(from.error());
  auto to = native(call, to_key);
  if (!to) return std::unexpected(to.error());
  std::error_code ec;
  op(*from, *to, ec);
  if (ec) return std::unexpected(failure(what, *from, ec));
  return nullptr;
}

Result stat_of(const Invoke& call, bool follow) {
  auto p = native(call, "path");
  if (!p) return std::unexpected(p.error());
  std::error_code ec;
  auto st = follow ? fs::status(*p, ec) : fs::symlink_status(*p, ec);
  if (ec || !fs::exists(st))
    return std::unexpected(failure("stat", *p, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
  const bool file = fs::is_regular_file(st);
  std::uintmax_t size = file ? fs::file_size(*p, ec) : 0;
  std::int64_t mtime = mtime_ms(*p, ec);
  return nlohmann::json{{"isFile", file},
                        {"isDirectory", fs::is_directory(st)},
                        {"isSymlink", fs::is_symlink(st)},
                        {"size", size},
                        {"mtime", mtime}};
}

const std::map<std::string_view, Command>& commands() {
  static const std::map<std::string_view, Command> table = {
      {"exists",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         std::error_code ec;
         return fs::exists(*p, ec);
       }},
      {"mkdir",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         auto recursive = call.arg<std::optional<bool>>("recursive");
         if (!recursive) return std::unexpected(recursive.error());
         std::error_code ec;
         if (recursive->value_or(false))
           fs::create_directories(*p, ec);
         else if (!fs::create_directory(*p, ec) && !ec)
           ec = std::make_error_code(std::errc::file_exists);
         if (ec) return std::unexpected(failure("create the folder", *p, ec));
         return nullptr;
       }},
      {"read_text_file",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         auto text = read_all(*p);
         if (!text) return std::unexpected(text.error());
         return *text;
       }},
      {"read_file",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         auto bytes = read_all(*p);
         if (!bytes) return std::unexpected(bytes.error());
         return base64_encode(*bytes);
       }},
      {"write_text_file",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         auto contents = call.arg<std::string>("contents");
         if (!contents) return std::unexpected(contents.error());
         return write_to(call, *p, *contents);
       }},
      {"write_file",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         auto data = call.arg<std::string>("data");
         if (!data) return std::unexpected(data.error());
         auto bytes = base64_decode(*data);
         if (!bytes) return std::unexpected(invalid_args_text(call.command, "data", bytes.error()));
         return write_to(call, *p, *bytes);
       }},
      {"truncate",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         auto len = call.arg<std::optional<std::uint64_t>>("len");
         if (!len) return std::unexpected(len.error());
         std::error_code ec;
         fs::resize_file(*p, len->value_or(0), ec);
         if (ec) return std::unexpected(failure("truncate", *p, ec));
         return nullptr;
       }},
      {"remove",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         auto recursive = call.arg<std::optional<bool>>("recursive");
         if (!recursive) return std::unexpected(recursive.error());
         std::error_code ec;
         bool removed = recursive->value_or(false) ? fs::remove_all(*p, ec) > 0 : fs::remove(*p, ec);
         if (!ec && !removed) ec = std::make_error_code(std::errc::no_such_file_or_directory);
         if (ec) return std::unexpected(failure("remove", *p, ec));
         return nullptr;
       }},
      {"rename",
       [](const Invoke& call) {
         return between(
             call, "oldPath", "newPath", "rename",
             [](const fs::path& from, const fs::path& to, std::error_code& ec) { fs::rename(from, to, ec); });
       }},
      {"copy_file",
       [](const Invoke& call) {
         return between(call, "fromPath", "toPath", "copy",
                        [](const fs::path& from, const fs::path& to, std::error_code& ec) {
                          fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
                        });
       }},
      {"read_dir",
       [](const Invoke& call) -> Result {
         auto p = native(call, "path");
         if (!p) return std::unexpected(p.error());
         std::error_code ec;
         nlohmann::json entries = nlohmann::json::array();
         for (fs::directory_iterator it(*p, ec), end; !ec && it != end; it.increment(ec)) {
           std::error_code sec;
           entries.push_back({{"name", it->path().filename().string()},
                              {"isDirectory", it->is_directory(sec)},
                              {"isFile", it->is_regular_file(sec)},
                              {"isSymlink", it->is_symlink(sec)}});
         }
         if (ec) return std::unexpected(failure("read the folder", *p, ec));
         return entries;
       }},
      {"stat", [](const Invoke& call) { return stat_of(call, true); }},
      {"lstat", [](const Invoke& call) { return stat_of(call, false); }},
  };
  return table;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += ALPHABET[(n >> 18) & 63];
    out += ALPHABET[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? ALPHABET[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? ALPHABET[n & 63] : '=';
  }
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(std::string("invalid base64 length"));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t n = 0;
    int pad = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++pad;
        n <<= 6;
        continue;
      }
      auto pos = ALPHABET.find(c);
      if (pos == std::string_view::npos || pad > 0) return std::unexpected(std::string("invalid base64 text"));
      n = (n << 6) | static_cast<std::uint32_t>(pos);
    }
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

bool FsPlugin::invoke(std::string_view command, Invoke& call) {
  auto it = commands().find(command);
  if (it == commands().end()) return false;
  auto result = it->second(call);
  if (result)
    call.resolve(std::move(*result));
  else
    call.reject(result.error());
  return true;
}

}  // namespace mykestrix::shell::fs_plugin
