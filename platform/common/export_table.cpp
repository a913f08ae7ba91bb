// Binding a table of exports through DynamicLibrary::address: the same on every system.
#include "platform/dynamic_library.h"

namespace mykestrix::platform {

std::expected<BoundExports, MissingExport> DynamicLibrary::bind(std::span<const ExportBinding> table) const {
  BoundExports bound;
  for (const auto& entry : table) {
    auto found = address(entry.name);
    if (found) {
      entry.assign(entry.target, *found);
      continue;
    }
    entry.assign(entry.target, nullptr);
    if (entry.required) return std::unexpected(MissingExport{entry.name, found.error()});
    bound.missing_optional.emplace_back(entry.name);
  }
  return bound;
}

}  // namespace mykestrix::platform
