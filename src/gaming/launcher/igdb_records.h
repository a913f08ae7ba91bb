#pragma once
// The game catalogue's reply records (read strictly from the games endpoint's JSON) and the
// page's GameMetadata made from one of them. Mapping does no input or output.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/error.h"

namespace mykestrix::gaming {

// Covers, artworks and screenshots share one shape.
struct IgdbImage {
  std::uint64_t id = 0;
  std::optional<std::string> url;  // the catalogue's own URL; read, never used
  std::optional<std::string> image_id;
};
using IgdbCover = IgdbImage;
using IgdbArtwork = IgdbImage;
using IgdbScreenshot = IgdbImage;

struct IgdbGenre {
  std::uint64_t id = 0;
  std::string name;
};

struct IgdbCompany {
  std::uint64_t id = 0;
  std::string name;
};

struct IgdbInvolvedCompany {
  std::uint64_t id = 0;
  std::optional<bool> developer;
  std::optional<bool> publisher;
  std::optional<IgdbCompany> company;
};

struct IgdbGame {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::string> summary;
  std::optional<std::int64_t> first_release_date;
  std::optional<IgdbCover> cover;
  std::optional<std::vector<IgdbArtwork>> artworks;
  std::optional<std::vector<IgdbGenre>> genres;
  std::optional<std::vector<IgdbInvolvedCompany>> involved_companies;
  std::optional<double> total_rating;
  std::optional<std::vector<IgdbScreenshot>> screenshots;
};

struct GameMetadata {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::string> summary;
  std::optional<std::string> release_date;
  std::optional<std::string> cover_url;
  std::optional<std::string> hero_url;
  std::vector<std::string> genres;
  std::optional<std::string> developer;
  std::optional<std::string> publisher;
  std::optional<double> rating;
  std::vector<std::string> screenshots;
};

// A reply body: one JSON array of games, nothing but white space after it.
std::expected<std::vector<IgdbGame>, json::Error> read_igdb_games(std::string_view text);

// `image_origin` is the image host's origin ("https://images.example"), without a final "/".
GameMetadata map_igdb_game(IgdbGame game, std::string_view image_origin);

// "%Y-%m-%d" of the UTC calendar date of a Unix time; "" beyond the years -262143 to 262142.
std::string format_release_date(std::int64_t unix_seconds);

// Only a non-empty key of letters, digits, "_" and "-" names a picture; anything else could
// change which resource the URL points at.
bool usable_image_id(std::string_view image_id);

nlohmann::ordered_json serialize_game_metadata(const GameMetadata& metadata);

}  // namespace mykestrix::gaming
