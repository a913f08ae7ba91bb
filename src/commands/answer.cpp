#include "commands/answer.h"

namespace mykestrix::commands {

nlohmann::ordered_json to_answer(const nlohmann::ordered_json& value) { return value; }

void answer(const shell::Invoke& call, const AppResult<nlohmann::json>& result) {
  if (result)
    call.resolve(*result);
  else
    call.reject(result.error().to_string());
}

void answer(const shell::Invoke& call, const std::expected<nlohmann::json, std::string>& result) {
  if (result)
    call.resolve(*result);
  else
    call.reject(result.error());
}

}  // namespace mykestrix::commands
