#include "gaming/launcher/igdb_records.h"

#include <array>

#include <fmt/format.h>

#include "json/reader.h"
#include "json/typed.h"

namespace mykestrix::gaming {
namespace {

using json::Error;
using json::Node;
template <class T>
using Read = std::expected<T, Error>;

// The declared fields' values in declaration order (null where absent), from the object form
// or the array form of a record; required fields must be there.
template <std::size_t N>
Read<std::array<const Node*, N>> record_slots(const Node& node, const std::array<std::string_view, N>& names,
                                              std::size_t required, std::string_view what) {
  std::array<const Node*, N> slots{};
  if (node.kind == json::Value::Kind::Array) {
    const auto& e = node.elements;
    if (e.size() != N) {
      const std::string expected =
          e.size() < N ? fmt::format("struct {} with {} elements", what, N) : std::string("fewer elements in array");
      return std::unexpected(json::invalid_length(e.size(), expected, node.end));
    }
    for (std::size_t i = 0; i < N; ++i) slots[i] = &e[i];
  } else {
    if (node.kind != json::Value::Kind::Object)
      return std::unexpected(json::invalid_type(node, fmt::format("struct {}", what)));
    for (std::size_t i = 0; i < N; ++i) {
      for (const auto& member : node.members) {
        if (member.key != names[i]) continue;
        if (slots[i]) return std::unexpected(json::duplicate_field(names[i], member.key_end));
        slots[i] = &member.value;
      }
    }
    for (std::size_t i = 0; i < required; ++i)
      if (!slots[i]) return std::unexpected(json::missing_field(names[i], node.end));
  }
  return slots;
}

// An optional value: absent when missing or null.
template <class T, class F>
Read<std::optional<T>> optional(const Node* node, F read) {
  if (!node || node->is_null()) return std::optional<T>{};
  auto value = read(*node);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>{std::move(*value)};
}

template <class T, class F>
Read<std::vector<T>> list(const Node& node, F read) {
  if (node.kind != json::Value::Kind::Array) return std::unexpected(json::invalid_type(node, "a sequence"));
  std::vector<T> out;
  out.reserve(node.elements.size());
  for (const Node& element : node.elements) {
    auto value = read(element);
    if (!value) return std::unexpected(value.error());
    out.push_back(std::move(*value));
  }
  return out;
}

Read<std::string> text(const Node& n) { return json::read_string(n); }
Read<bool> flag(const Node& n) { return json::read_bool(n); }

#define MK_TRY(var, expr) \
  auto var = (expr);      \
  if (!var) return std::unexpected(std::move(var.error()))

Read<IgdbImage> read_image(const Node& node, std::string_view what) {
  MK_TRY(slots, record_slots<3>(node, {"id", "url", "image_id"}, 1, what));
  IgdbImage image;
  MK_TRY(id, json::read_u64(*(*slots)[0]));
  MK_TRY(url, optional<std::string>((*slots)[1], text));
  MK_TRY(image_id, optional<std::string>((*slots)[2], text));
  image.id = *id;
  image.url = std::move(*url);
  image.image_id = std::move(*image_id);
  return image;
}
Read<IgdbImage> read_cover(const Node& n) { return read_image(n, "IgdbCover"); }
Read<IgdbImage> read_artwork(const Node& n) { return read_image(n, "IgdbArtwork"); }
Read<IgdbImage> read_screenshot(const Node& n) { return read_image(n, "IgdbScreenshot"); }

// Genres and companies: an id and a name, both required.
template <class T>
Read<T> read_named(const Node& node, std::string_view what) {
  MK_TRY(slots, record_slots<2>(node, {"id", "name"}, 2, what));
  MK_TRY(id, json::read_u64(*(*slots)[0]));
  MK_TRY(name, json::read_string(*(*slots)[1]));
  return T{*id, std::move(*name)};
}
Read<IgdbGenre> read_genre(const Node& n) { return read_named<IgdbGenre>(n, "IgdbGenre"); }
Read<IgdbCompany> read_company(const Node& n) { return read_named<IgdbCompany>(n, "IgdbCompany"); }

Read<IgdbInvolvedCompany> read_involved(const Node& node) {
  MK_TRY(slots, record_slots<4>(node, {"id", "developer", "publisher", "company"}, 1, "IgdbInvolvedCompany"));
  MK_TRY(id, json::read_u64(*(*slots)[0]));
  MK_TRY(developer, optional<bool>((*slots)[1], flag));
  MK_TRY(publisher, optional<bool>((*slots)[2], flag));
  MK_TRY(company, optional<IgdbCompany>((*slots)[3], read_company));
  return IgdbInvolvedCompany{*id, *developer, *publisher, std::move(*company)};
}

template <class T>
auto list_of(Read<T> (*read)(const Node&)) {
  return [read](const Node& n) { return list<T>(n, read); };
}

Read<IgdbGame> read_game(const Node& node) {
  MK_TRY(slots, record_slots<10>(node,
                                 {"id", "name", "summary", "first_release_date", "cover", "artworks", "genres",
                                  "involved_companies", "total_rating", "screenshots"},
                                 2, "IgdbGame"));
  const auto& s = *slots;
  MK_TRY(id, json::read_u64(*s[0]));
  MK_TRY(name, json::read_string(*s[1]));
  MK_TRY(summary, optional<std::string>(s[2], text));
  MK_TRY(date, optional<std::int64_t>(s[3], [](const Node& n) { return json::read_i64(n); }));
  MK_TRY(cover, optional<IgdbCover>(s[4], read_cover));
  MK_TRY(artworks, optional<std::vector<IgdbArtwork>>(s[5], list_of(read_artwork)));
  MK_TRY(genres, optional<std::vector<IgdbGenre>>(s[6], list_of(read_genre)));
  MK_TRY(involved, optional<std::vector<IgdbInvolvedCompany>>(s[7], list_of(read_involved)));
  MK_TRY(rating, optional<double>(s[8], [](const Node& n) { return json::read_f64(n); }));
  MK_TRY(screenshots, optional<std::vector<IgdbScreenshot>>(s[9], list_of(read_screenshot)));
  IgdbGame game;
  game.id = *id;
  game.name = std::move(*name);
  game.summary = std::move(*summary);
  game.first_release_date = *date;
  game.cover = std::move(*cover);
  game.artworks = std::move(*artworks);
  game.genres = std::move(*genres);
  game.involved_companies = std::move(*involved);
  game.total_rating = *rating;
  game.screenshots = std::move(*screenshots);
  return game;
}

#undef MK_TRY

std::optional<std::string> image_url(std::string_view origin, std::string_view size,
                                     const std::optional<std::string>& image_id) {
  if (!image_id || !usable_image_id(*image_id)) return std::nullopt;
  return fmt::format("{}/igdb/image/upload/{}/{}.jpg", origin, size, *image_id);
}

// Days since 1970-01-01 to a proleptic Gregorian year, month and day.
struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};
Civil civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<std::uint64_t>(days - era * 146097);
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {m <= 2 ? y + 1 : y, m, d};
}

}  // namespace

bool usable_image_id(std::string_view image_id) {
  if (image_id.empty()) return false;
  for (char c : image_id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string format_release_date(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds / 86400;
  if (unix_seconds % 86400 < 0) --days;  // the time of day is dropped towards the past
  const Civil date = civil_from_days(days);
  if (date.year < -262143 || date.year > 262142) return "";
  if (date.year >= 0 && date.year <= 9999) return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
  const char sign = date.year < 0 ? '-' : '+';
  const std::int64_t magnitude = date.year < 0 ? -date.year : date.year;
  return fmt::format("{}{:04}-{:02}-{:02}", sign, magnitude, date.month, date.day);
}

std::expected<std::vector<IgdbGame>, json::Error> read_igdb_games(std::string_view text) {
  auto document = json::parse(text, {.max_depth = 127, .utf8 = json::Utf8Mode::Lossy});
  if (!document) return std::unexpected(document.error());
  return list<IgdbGame>(*document, read_game);
}

GameMetadata map_igdb_game(IgdbGame game, std::string_view image_origin) {
  GameMetadata out;
  out.id = game.id;
  out.name = std::move(game.name);
  out.summary = std::move(game.summary);
  if (game.genres)
    for (auto& genre : *game.genres) out.genres.push_back(std::move(genre.name));
  if (game.involved_companies) {
    for (const auto& entry : *game.involved_companies) {
      if (!entry.company) continue;
      if (entry.developer.value_or(false) && !out.developer) out.developer = entry.company->name;
      if (entry.publisher.value_or(false) && !out.publisher) out.publisher = entry.company->name;
    }
  }
  if (game.cover) out.cover_url = image_url(image_origin, "t_cover_big", game.cover->image_id);
  if (game.screenshots)
    for (const auto& shot : *game.screenshots)
      if (auto url = image_url(image_origin, "t_screenshot_big", shot.image_id)) out.screenshots.push_back(*url);
  if (game.artworks) {
    for (const auto& art : *game.artworks) {
      if (auto url = image_url(image_origin, "t_1080p", art.image_id)) {
        out.hero_url = std::move(url);
        break;
      }
    }
  }
  if (!out.hero_url && !out.screenshots.empty()) out.hero_url = out.screenshots.front();
  if (game.first_release_date) out.release_date = format_release_date(*game.first_release_date);
  out.rating = game.total_rating;
  return out;
}

nlohmann::ordered_json serialize_game_metadata(const GameMetadata& m) {
  auto or_null = [](const auto& value) -> nlohmann::ordered_json {
    if (!value) return nullptr;
    return *value;
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = m.id;
  out["name"] = m.name;
  out["summary"] = or_null(m.summary);
  out["releaseDate"] = or_null(m.release_date);
  out["coverUrl"] = or_null(m.cover_url);
  out["heroUrl"] = or_null(m.hero_url);
  out["genres"] = m.genres;
  out["developer"] = or_null(m.developer);
  out["publisher"] = or_null(m.publisher);
  out["rating"] = or_null(m.rating);
  out["screenshots"] = m.screenshots;
  return out;
}

}  // namespace mykestrix::gaming
