#pragma once
// The game catalogue's three requests: a client-credentials token from the token host, a title
// search and a lookup by id on the games endpoint. Each call builds its own HTTP client and
// keeps nothing; the hosts and the default credentials are service settings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.h"
#include "gaming/launcher/igdb_records.h"

namespace mykestrix::gaming {

inline constexpr std::string_view IGDB_LOG_TARGET = "mykestrix_lib::gaming::launcher";

struct IgdbAuthResult {
  std::string access_token;
  std::uint64_t expires_in = 0;
  std::string token_type;
};

// The token host's reply ({"access_token","expires_in","token_type"} or the array form).
std::expected<IgdbAuthResult, json::Error> read_igdb_auth_response(std::string_view text);
nlohmann::ordered_json serialize_igdb_auth_result(const IgdbAuthResult& result);

// "client_id=…&client_secret=…&grant_type=client_credentials", form-encoded.
std::string igdb_token_form(std::string_view client_id, std::string_view client_secret);
// The query texts of the games endpoint.
std::string igdb_search_body(std::string_view query, std::optional<std::uint32_t> limit);
std::string igdb_metadata_body(std::uint64_t game_id);

AppResult<IgdbAuthResult> igdb_authenticate(std::string_view client_id, std::string_view client_secret);
AppResult<std::vector<GameMetadata>> igdb_search_games(std::string_view client_id, const std::string& access_token,
                                                       std::string_view query, std::optional<std::uint32_t> limit);
AppResult<GameMetadata> igdb_get_game_metadata(std::string_view client_id, const std::string& access_token,
                                               std::uint64_t game_id);

}  // namespace mykestrix::gaming
