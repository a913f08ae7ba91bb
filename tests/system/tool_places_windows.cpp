#include "tests/system/tool_places_windows.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/paths.h"

#ifndef MYKESTRIX_INVOKE
#error "MYKESTRIX_INVOKE must name the built mykestrix-invoke.exe"
#endif

namespace fs = std::filesystem;

namespace mykestrix::test {

bool same_file(const nlohmann::json& call, const fs::path& installed) {
  if (!call.contains("exe") || !call["exe"].is_string()) return false;
  std::error_code ec;
  return fs::equivalent(platform::to_native(call["exe"].get<std::string>()), installed, ec);
}

bool logged(const std::string& err, const std::string& line) {
  for (auto at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) {
    const auto end = at + line.size();
    if (end < err.size() && (err[end] == '\r' || err[end] == '\n')) return true;
  }
  return false;
}

Decoys::Decoys(const ToolStandIns& tools, std::string_view name) : path_dir_("mk-decoys") {
  std::error_code ec;
  const fs::path app_folder = fs::absolute(fs::path(MYKESTRIX_INVOKE), ec).parent_path();
  for (const fs::path& folder : {app_folder, fs::current_path(ec), path_dir_.path()})
    placed_.push_back(tools.install_tool(name, folder));
}

Decoys::~Decoys() {
  std::error_code ec;
  for (const fs::path& file : placed_) fs::remove(file, ec);
}

std::pair<std::string, std::string> Decoys::path_variable() const {
  const std::string own = platform::to_windows(path_dir_.path()).value_or(path_dir_.path().string());
  const auto inherited = platform::get_env("PATH");
  return {"PATH", inherited ? own + ";" + *inherited : own};
}

}  // namespace mykestrix::test
