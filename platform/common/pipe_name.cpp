#include "platform/common/pipe_name.h"

#include <cctype>

namespace mykestrix::platform {
namespace {

constexpr std::string_view pipe_prefix = "\\\\.\\pipe\\";

}  // namespace

std::string_view bare_pipe_name(std::string_view name) {
  if (name.size() <= pipe_prefix.size()) return name;
  for (std::size_t i = 0; i < pipe_prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != pipe_prefix[i]) return name;
  }
  name.remove_prefix(pipe_prefix.size());
  return name;
}

}  // namespace mykestrix::platform
