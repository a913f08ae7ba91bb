#include "gaming/launcher/igdb_client.h"

#include <chrono>

#include <fmt/format.h>

#include "json/reader.h"
#include "json/typed.h"
#include "json/utf8.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "net/network_error.h"
#include "net/service_settings.h"
#include "platform/log/log.h"
#include "text/unicode.h"

namespace mykestrix::gaming {
namespace {

constexpr std::string_view FIELD_LIST =
    "name,summary,first_release_date,cover.image_id,artworks.image_id,genres.name,involved_companies.developer,"
    "involved_companies.publisher,involved_companies.company.name,total_rating,screenshots.image_id";

// A stalled host must not keep the page waiting for ever: the same limits as the driver
// catalogue's requests.
net::ClientSettings catalogue_client_settings() {
  net::ClientSettings settings;
  settings.connect_timeout = std::chrono::seconds(10);
  settings.total_timeout = std::chrono::seconds(20);
  settings.max_redirects = 0;
  return settings;
}

std::string trimmed_or(std::string_view value, std::string_view setting_key) {
  const std::string_view trimmed = text::trim(value);
  if (trimmed.empty()) return net::service_setting(setting_key);
  return std::string(trimmed);
}

void append_form_encoded(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                       c == '-' || c == '.' || c == '_';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The body as text by the Content-Type's charset: Latin-1 widened, anything else as UTF-8
// with malformed sequences replaced.
std::string body_text(const std::string& body, const std::string* content_type) {
  std::string charset;
  if (content_type) {
    const std::string lowered = lower_ascii(*content_type);
    if (const auto at = lowered.find("charset="); at != std::string::npos) {
      charset = lowered.substr(at + 8);
      charset = charset.substr(0, charset.find(';'));
      std::erase(charset, '"');
      std::erase(charset, ' ');
    }
  }
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1") {
    return text::latin1_to_utf8(body);
  }
  return json::decode_utf8_lossy(body);
}

// One exchange whose body is read only for a 2xx answer; a failure says whether the
// answer's head had come.
std::expected<net::FetchReply, std::pair<bool, net::HttpFailure>> exchange(const net::Request& request) {
  auto client = net::HttpClient::build(catalogue_client_settings());
  if (!client) return std::unexpected(std::pair{false, client.error()});
  auto reply = client->fetch(request, {.body = net::BodyWanted::OnSuccess});
  if (reply.error) return std::unexpected(std::pair{reply.head.has_value(), std::move(*reply.error)});
  return reply;
}

struct GamesRequest {
  std::string_view send_context;
  std::string_view status_text;
  std::string_view parse_context;
};

AppResult<std::vector<IgdbGame>> games_request(std::string_view client_id, const std::string& access_token,
                                               std::string body, const GamesRequest& texts) {
  net::Request request;
  request.method = "POST";
  request.url = net::service_setting("IGDB_API_URL") + "/v4/games";
  request.headers = {{"Client-ID", trimmed_or(client_id, "IGDB_CLIENT_ID")},
                     {"Authorization", "Bearer " + access_token},
                     {"Content-Type", "text/plain"}};
  request.body = std::move(body);
  auto reply = exchange(request);
  if (!reply) {
    const auto& [head_seen, failure] = reply.error();
    return std::unexpected(net::map_network_error(head_seen ? texts.parse_context : texts.send_context, failure));
  }
  if (reply->status() < 200 || reply->status() > 299) {
    log::warn(IGDB_LOG_TARGET, fmt::format("{}{}", texts.status_text, net::status_text(reply->status())));
    return std::unexpected(net::service_unavailable_error("IGDB API", reply->status()));
  }
  auto games = read_igdb_games(json::decode_utf8_lossy(reply->body));
  if (!games)
    return std::unexpected(net::map_network_error(
        texts.parse_context, net::HttpFailure{net::FailureKind::Decode, games.error().to_string()}));
  return std::move(*games);
}

}  // namespace

std::expected<IgdbAuthResult, json::Error> read_igdb_auth_response(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return std::unexpected(node.error());
  constexpr std::string_view names[] = {"access_token", "expires_in", "token_type"};
  const json::Node* slots[3] = {};
  if (node->kind == json::Value::Kind::Array) {
    const auto& e = node->elements;
    if (e.size() != 3)
      return std::unexpected(json::invalid_length(
          e.size(), e.size() < 3 ? "struct IgdbAuthResponse with 3 elements" : "fewer elements in array", node->end));
    for (int i = 0; i < 3; ++i) slots[i] = &e[static_cast<std::size_t>(i)];
  } else if (node->kind == json::Value::Kind::Object) {
    for (int i = 0; i < 3; ++i) {
      for (const auto& member : node->members) {
        if (member.key != names[i]) continue;
        if (slots[i]) return std::unexpected(json::duplicate_field(names[i], member.key_end));
        slots[i] = &member.value;
      }
      if (!slots[i]) return std::unexpected(json::missing_field(names[i], node->end));
    }
  } else {
    return std::unexpected(json::invalid_type(*node, "struct IgdbAuthResponse"));
  }
  auto token = json::read_string(*slots[0]);
  if (!token) return std::unexpected(token.error());
  auto expires = json::read_u64(*slots[1]);
  if (!expires) return std::unexpected(expires.error());
  auto type = json::read_string(*slots[2]);
  if (!type) return std::unexpected(type.error());
  return IgdbAuthResult{std::move(*token), *expires, std::move(*type)};
}

nlohmann::ordered_json serialize_igdb_auth_result(const IgdbAuthResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["accessToken"] = result.access_token;
  out["expiresIn"] = result.expires_in;
  out["tokenType"] = result.token_type;
  return out;
}

std::string igdb_token_form(std::string_view client_id, std::string_view client_secret) {
  std::string form = "client_id=";
  append_form_encoded(form, client_id);
  form += "&client_secret=";
  append_form_encoded(form, client_secret);
  form += "&grant_type=client_credentials";
  return form;
}

std::string igdb_search_body(std::string_view query, std::optional<std::uint32_t> limit) {
  std::string body = "search \"";
  for (char c : query) {
    if (c == '\\' || c == '"') body.push_back('\\');
    body.push_back(c);
  }
  body += "\"; fields ";
  body += FIELD_LIST;
  body += fmt::format("; limit {};", limit.value_or(10));
  return body;
}

std::string igdb_metadata_body(std::uint64_t game_id) {
  return fmt::format("fields {}; where id = {};", FIELD_LIST, game_id);
}

AppResult<IgdbAuthResult> igdb_authenticate(std::string_view client_id, std::string_view client_secret) {
  net::Request request;
  request.method = "POST";
  request.url = net::service_setting("IGDB_TOKEN_URL") + "/oauth2/token";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body =
      igdb_token_form(trimmed_or(client_id, "IGDB_CLIENT_ID"), trimmed_or(client_secret, "IGDB_CLIENT_SECRET"));
  auto reply = exchange(request);
  if (!reply) {
    const auto& [head_seen, failure] = reply.error();
    return std::unexpected(net::map_network_error(
        head_seen ? "Failed to read auth response body" : "Authentication request failed", failure));
  }
  if (reply->status() < 200 || reply->status() > 299) {
    log::warn(IGDB_LOG_TARGET, "IGDB authentication returned HTTP " + net::status_text(reply->status()));
    return std::unexpected(net::service_unavailable_error("IGDB authentication service", reply->status()));
  }
  const std::string text = body_text(reply->body, reply->head->header("Content-Type"));
  auto parsed = read_igdb_auth_response(text);
  if (!parsed) {
    log::warn(IGDB_LOG_TARGET, fmt::format("IGDB authentication returned invalid JSON: {}; body_len={}",
                                           parsed.error().to_string(), text.size()));
    return std::unexpected(
        AppError::owned_message("IGDB authentication returned an invalid response. Please try again later."));
  }
  return std::move(*parsed);
}

AppResult<std::vector<GameMetadata>> igdb_search_games(std::string_view client_id, const std::string& access_token,
                                                       std::string_view query, std::optional<std::uint32_t> limit) {
  auto games = games_request(client_id, access_token, igdb_search_body(query, limit),
                             {"Search request failed", "IGDB search returned HTTP ", "Failed to parse search results"});
  if (!games) return std::unexpected(std::move(games.error()));
  const std::string origin = net::service_setting("IGDB_IMAGE_URL");
  std::vector<GameMetadata> out;
  out.reserve(games->size());
  for (auto& game : *games) out.push_back(map_igdb_game(std::move(game), origin));
  return out;
}

AppResult<GameMetadata> igdb_get_game_metadata(std::string_view client_id, const std::string& access_token,
                                               std::uint64_t game_id) {
  auto games = games_request(client_id, access_token, igdb_metadata_body(game_id),
                             {"Request failed", "IGDB metadata returned HTTP ", "Failed to parse response"});
  if (!games) return std::unexpected(std::move(games.error()));
  if (games->empty()) return std::unexpected(AppError::message("Game not found"));
  return map_igdb_game(std::move(games->front()), net::service_setting("IGDB_IMAGE_URL"));
}

}  // namespace mykestrix::gaming
