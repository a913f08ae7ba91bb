#pragma once
// URL helpers for the HTTP client and its users (parsed by libcurl's URL parser).
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::net {

// The URL without its query and fragment, for log lines: signed links carry tokens there.
std::string loggable_url(std::string_view url);

// "scheme://host[:port]" in lower case, the port left out when it is the scheme's default;
// nullopt for a URL that does not parse.
std::optional<std::string> url_origin(std::string_view url);

// The lower-case scheme, or nullopt for a URL that does not parse.
std::optional<std::string> url_scheme(std::string_view url);

// A redirect's Location resolved against the URL it answered; nullopt when it does not parse.
std::optional<std::string> resolve_location(std::string_view base, std::string_view location);

// Adds "name=value" to the query (value percent-encoded), before any fragment.
std::string with_query_param(std::string_view url, std::string_view name, std::string_view value);

// Percent-encodes every byte but A-Z, a-z, 0-9 and "-._~" (upper-case hex digits).
std::string encode_query_value(std::string_view text);

}  // namespace mykestrix::net
