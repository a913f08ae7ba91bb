#include "platform/shell/state.h"

#include <fmt/format.h>

namespace mykestrix::shell {

void StateRegistry::clear() {
  std::unordered_map<std::type_index, std::shared_ptr<void>> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(states_);
  }
}

std::string state_not_managed_text(std::string_view type_name, std::string_view key, std::string_view command) {
  return fmt::format("state {} is not managed: it cannot be given to `{}` of command `{}`", type_name, key, command);
}

}  // namespace mykestrix::shell
