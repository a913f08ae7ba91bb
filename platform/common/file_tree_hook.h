#pragma once
// The test hook of file_tree.h, kept once for both systems' listings and removals.
#include <filesystem>
#include <optional>

#include "platform/file_tree.h"

namespace mykestrix::platform::file_tree_detail {

// What the hook answers for this operation; nullopt when no hook is set.
std::optional<SysError> injected_failure(FileTreeOperation operation, const std::filesystem::path& path);

}  // namespace mykestrix::platform::file_tree_detail
