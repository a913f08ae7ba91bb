#include "driver_api/driver_api_commands.h"

#include <fmt/format.h>

#include "commands/answer.h"
#include "driver_api/driver_api_client.h"
#include "driver_api/driver_api_config.h"
#include "driver_api/driver_download_probe.h"
#include "net/url.h"
#include "text/unicode.h"

namespace mykestrix::driver_api {
namespace {

constexpr std::size_t MIN_HWID_LENGTH = 8;

AppResult<nlohmann::json> search_by_sku(std::string_view path, std::string_view raw) {
  const std::string_view sku = text::trim(raw);
  if (sku.empty()) return std::unexpected(AppError::invalid_input("sku", "SKU must not be empty"));
  return driver_api_get(fmt::format("{}{}", path, net::encode_query_value(sku)));
}

AppResult<nlohmann::json> search_by_hwid(std::string_view raw) {
  const std::string_view hwid = text::trim(raw);
  if (hwid.empty()) return std::unexpected(AppError::invalid_input("hwid", "Hardware ID must not be empty"));
  if (hwid.size() < MIN_HWID_LENGTH)
    return std::unexpected(
        AppError::invalid_input("hwid", fmt::format("Hardware ID must be at least {} characters", MIN_HWID_LENGTH)));
  return driver_api_get("/api/search-driver-hwid?hwid=" + net::encode_query_value(hwid));
}

void answer_json(const shell::Invoke& call, const AppResult<nlohmann::json>& result) {
  if (!result) {
    call.reject(result.error().to_string());
    return;
  }
  call.resolve(nlohmann::ordered_json(*result));
}

void search_driver_by_sku(shell::Invoke& call) {
  auto sku = commands::take_arg<std::string>(call, "sku");
  if (!sku) return;
  answer_json(call, search_by_sku("/api/search-driver-sku?sku=", *sku));
}

void get_driver_product_info(shell::Invoke& call) {
  auto sku = commands::take_arg<std::string>(call, "sku");
  if (!sku) return;
  answer_json(call, search_by_sku("/api/product-image?sku=", *sku));
}

void search_driver_by_hwid(shell::Invoke& call) {
  auto hwid = commands::take_arg<std::string>(call, "hwid");
  if (!hwid) return;
  answer_json(call, search_by_hwid(*hwid));
}

// The key stays in the back end: the pages get the address only, and the download engine
// adds the key to requests for the catalogue's own origin.
void get_driver_api_config(shell::Invoke& call) {
  auto config = load_driver_api_config();
  if (!config) {
    call.reject(config.error().to_string());
    return;
  }
  call.resolve(nlohmann::ordered_json{{"baseUrl", config->base_url}});
}

void probe_driver_download_command(shell::Invoke& call) {
  auto url = commands::take_arg<std::string>(call, "url");
  if (!url) return;
  auto probe = probe_driver_download(*url);
  if (!probe) {
    call.reject(probe.error().to_string());
    return;
  }
  call.resolve(to_json(*probe));
}

}  // namespace

shell::ShellResult register_driver_api_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"search_driver_by_sku", Mode::Async, search_driver_by_sku},
      {"search_driver_by_hwid", Mode::Async, search_driver_by_hwid},
      {"get_driver_product_info", Mode::Async, get_driver_product_info},
      {"get_driver_api_config", Mode::Async, get_driver_api_config},
      {"probe_driver_download", Mode::Async, probe_driver_download_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::driver_api
