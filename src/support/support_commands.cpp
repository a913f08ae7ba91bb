#include "support/support_commands.h"

#include <fmt/format.h>

#include "commands/answer.h"
#include "support/service_points.h"
#include "support/windows_location.h"

namespace mykestrix::support {
namespace {

void get_service_points_command(shell::Invoke& call) {
  auto query = commands::take_arg<ServicePointQuery>(call, "query");
  if (!query) return;
  auto points = get_service_points(*query);
  if (!points) {
    call.reject(points.error().to_string());
    return;
  }
  auto list = nlohmann::ordered_json::array();
  for (const auto& p : *points) list.push_back(to_json(p));
  call.resolve(std::move(list));
}

void get_service_point_cities_command(shell::Invoke& call) {
  auto cities = get_service_point_cities();
  if (!cities) {
    call.reject(cities.error().to_string());
    return;
  }
  call.resolve(nlohmann::ordered_json(*cities));
}

void detect_windows_location_command(shell::Invoke& call) {
  // Only a window's call has a main-thread loop to run the lookup on.
  if (!call.window()) {
    call.reject(fmt::format("command {} must be called from a window", call.command));
    return;
  }
  auto location = detect_windows_location(call.app);
  if (!location) {
    call.reject(location.error().to_string());
    return;
  }
  call.resolve(to_json(*location));
}

}  // namespace

shell::ShellResult register_support_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_service_points", Mode::Async, get_service_points_command},
      {"get_service_point_cities", Mode::Async, get_service_point_cities_command},
      {"detect_windows_location", Mode::Async, detect_windows_location_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::support
