#pragma once
// The file plugin ("fs"): the pages' file access. Paths are Windows path text (or a path
// of this machine that starts with "/"); the grants have checked them against the scopes
// before a command runs, and relative paths are refused here as well.
//   exists {path} -> bool
//   mkdir {path, recursive?} -> null
//   read_text_file {path} -> text;  read_file {path} -> base64 text of the bytes
//   write_text_file {path, contents, append?} -> null
//   write_file {path, data: base64, append?} -> null
//   truncate {path, len?} -> null
//   remove {path, recursive?} -> null
//   rename {oldPath, newPath}, copy_file {fromPath, toPath} -> null
//   read_dir {path} -> [{name, isDirectory, isFile, isSymlink}]
//   stat {path}, lstat {path} -> {isFile, isDirectory, isSymlink, size, mtime (ms since 1970)}
// Failures are texts naming the path and the system's reason.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::fs_plugin {

std::string base64_encode(std::string_view bytes);
std::expected<std::string, std::string> base64_decode(std::string_view text);

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::fs_plugin
