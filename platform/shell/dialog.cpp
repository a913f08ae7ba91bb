#include "platform/shell/dialog.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/shell/plugins/path_plugin.h"

namespace mykestrix::shell {

std::string_view dialog_kind_name(DialogRequest::Kind kind) {
  switch (kind) {
    case DialogRequest::Kind::Message:
      return "message";
    case DialogRequest::Kind::Ask:
      return "ask";
    case DialogRequest::Kind::Confirm:
      return "confirm";
    case DialogRequest::Kind::Open:
      return "open";
    case DialogRequest::Kind::Save:
      return "save";
  }
  return "message";
}

FileDialogStart file_dialog_start(const DialogRequest& request) {
  namespace fs = std::filesystem;
  const fs::path documents = platform::to_native(platform::known_folder(platform::KnownFolder::Documents));
  const std::string& given = request.default_path;
  std::error_code ec;
  const bool absolute = given.starts_with("/") || path_plugin::is_absolute(given);
  // A relative default path is a name (or names) below Documents, where Windows opens an
  // unused dialog.
  const fs::path path = absolute ? platform::to_native(given) : documents / platform::to_native(given);
  FileDialogStart start;
  if (!given.empty() && fs::is_directory(path, ec)) {
    start.folder = path;
  } else if (!given.empty()) {
    start.folder = path.parent_path();
    start.name = path.filename().string();
  }
  if (start.folder.empty() || !fs::is_directory(start.folder, ec)) start.folder = documents;
  return start;
}

std::string file_dialog_answer(const std::filesystem::path& chosen) {
  return platform::to_windows(chosen).value_or(chosen.string());
}

std::string file_dialog_title(const DialogRequest& request) {
  if (!request.title.empty()) return request.title;
  if (request.kind == DialogRequest::Kind::Save) return "Save As";
  return request.directory ? "Select Folder" : "Open";
}

DialogQueue::DialogQueue(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::expected<nlohmann::json, std::string> DialogQueue::show(const DialogRequest& request) {
  const std::string_view kind = dialog_kind_name(request.kind);
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    if (request.kind == DialogRequest::Kind::Ask || request.kind == DialogRequest::Kind::Confirm)
      return nlohmann::json(false);
    return nlohmann::json(nullptr);
  }
  const auto& file = files.front();
  std::ifstream in(file);
  nlohmann::json queued = nlohmann::json::parse(in, nullptr, false);
  in.close();
  std::filesystem::remove(file, ec);
  if (queued.is_discarded() || !queued.is_object())
    return std::unexpected(fmt::format("queued dialog answer {} is not a JSON object", file.filename().string()));
  auto queued_kind = queued.value("kind", std::string());
  if (queued_kind != kind)
    return std::unexpected(
        fmt::format("queued dialog answer {} is for kind {}, not {}", file.filename().string(), queued_kind, kind));
  return queued.value("answer", nlohmann::json(nullptr));
}

}  // namespace mykestrix::shell
