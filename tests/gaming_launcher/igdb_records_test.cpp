// Reading the catalogue's games and mapping them to the page's metadata.
#include <gtest/gtest.h>

#include "gaming/launcher/igdb_records.h"

namespace mykestrix::gaming {
namespace {

constexpr std::string_view IMG = "https://img.test";

nlohmann::ordered_json map_one(std::string_view game_json) {
  auto games = read_igdb_games(std::string("[") + std::string(game_json) + "]");
  EXPECT_TRUE(games) << (games ? "" : games.error().to_string());
  if (!games || games->size() != 1) return nullptr;
  return serialize_game_metadata(map_igdb_game(std::move(games->front()), IMG));
}

TEST(IgdbMapping, GamesBecomePageRecords) {
  struct Case {
    const char* name;
    const char* game;
    const char* key;
    nlohmann::ordered_json expected;
  };
  const std::string shot = "https://img.test/igdb/image/upload/t_screenshot_big/";
  const std::vector<Case> cases{
      {"cover with image id", R"({"id":1,"name":"a","cover":{"id":2,"image_id":"co1"}})", "coverUrl",
       "https://img.test/igdb/image/upload/t_cover_big/co1.jpg"},
      {"cover without image id", R"({"id":1,"name":"a","cover":{"id":2,"url":"//x"}})", "coverUrl", nullptr},
      {"cover null", R"({"id":1,"name":"a","cover":null})", "coverUrl", nullptr},
      {"hero from the first screenshot without artworks",
       R"({"id":1,"name":"a","screenshots":[{"id":3,"image_id":"s1"},{"id":4,"image_id":"s2"}]})", "heroUrl",
       shot + "s1.jpg"},
      {"hero from the second artwork when the first has no key",
       R"({"id":1,"name":"a","artworks":[{"id":3},{"id":4,"image_id":"ar2"}],"screenshots":[[5,null,"s1"]]})",
       "heroUrl", "https://img.test/igdb/image/upload/t_1080p/ar2.jpg"},
      {"screenshots keep order and skip missing keys",
       R"({"id":1,"name":"a","screenshots":[{"id":3,"image_id":"s1"},{"id":4},{"id":5,"image_id":"s3"}]})",
       "screenshots",
       {shot + "s1.jpg", shot + "s3.jpg"}},
      {"image id that would change the path", R"({"id":1,"name":"a","cover":{"id":2,"image_id":"../x?y#z"}})",
       "coverUrl", nullptr},
      {"empty image id", R"({"id":1,"name":"a","screenshots":[{"id":2,"image_id":""}]})", "heroUrl", nullptr},
      {"developer and publisher from one entry",
       R"({"id":1,"name":"a","involved_companies":[{"id":1,"developer":true,"publisher":true,"company":{"id":9,"name":"A"}},{"id":2,"publisher":true,"company":{"id":8,"name":"B"}}]})",
       "publisher", "A"},
      {"developer entry without company is skipped",
       R"({"id":1,"name":"a","involved_companies":[{"id":1,"developer":true},{"id":2,"developer":true,"company":[8,"B"]}]})",
       "developer", "B"},
      {"publisher only does not set the developer",
       R"({"id":1,"name":"a","involved_companies":[{"id":1,"developer":false,"publisher":true,"company":{"id":9,"name":"A"}}]})",
       "developer", nullptr},
      {"genres in reply order, duplicates kept",
       R"({"id":1,"name":"a","genres":[{"id":2,"name":"RPG"},{"id":3,"name":"Arcade"},{"id":2,"name":"RPG"}]})",
       "genres",
       {"RPG", "Arcade", "RPG"}},
      {"rating unchanged", R"({"id":1,"name":"a","total_rating":87.654321})", "rating", 87.654321},
      {"unknown keys skipped", R"({"id":1,"slug":{"deep":[1,2]},"name":"a","summary":"s"})", "summary", "s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = map_one(c.game);
    ASSERT_TRUE(out.is_object());
    EXPECT_EQ(out[c.key], c.expected) << out.dump();
  }
}

TEST(IgdbMapping, BareGameHasEveryKeyInOrder) {
  EXPECT_EQ(map_one(R"({"id":7,"name":"Doom"})").dump(),
            R"({"id":7,"name":"Doom","summary":null,"releaseDate":null,"coverUrl":null,"heroUrl":null,)"
            R"("genres":[],"developer":null,"publisher":null,"rating":null,"screenshots":[]})");
}

TEST(IgdbMapping, ReleaseDates) {
  struct Case {
    const char* name;
    std::int64_t seconds;
    const char* date;
  };
  constexpr std::int64_t day = 86400;
  // Days from 1970-01-01 to 10000-01-01 and to the range's ends.
  constexpr std::int64_t to_10000 = 2932897;
  constexpr std::int64_t to_max_end = 95026237;     // 262143-01-01
  constexpr std::int64_t to_min_start = -96465292;  // -262143-01-01
  const std::vector<Case> cases{
      {"epoch", 0, "1970-01-01"},
      {"one second before the epoch", -1, "1969-12-31"},
      {"one day", day, "1970-01-02"},
      {"last second of 9999", to_10000 * day - 1, "9999-12-31"},
      {"first day of 10000", to_10000 * day, "+10000-01-01"},
      {"last day of the range", to_max_end * day - 1, "+262142-12-31"},
      {"past the end of the range", to_max_end * day, ""},
      {"first day of the range", to_min_start * day, "-262143-01-01"},
      {"before the start of the range", to_min_start * day - 1, ""},
      {"year zero", -62167219200, "0000-01-01"},
      {"largest value", INT64_MAX, ""},
      {"smallest value", INT64_MIN, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_release_date(c.seconds), c.date);
  }
}

TEST(IgdbMapping, RepliesThatFailToRead) {
  struct Case {
    const char* name;
    const char* body;
    const char* error_start;
  };
  const std::vector<Case> cases{
      {"object instead of array", R"({"id":1,"name":"a"})", "invalid type: map"},
      {"game without name", R"([{"id":1}])", "missing field `name`"},
      {"duplicate id", R"([{"id":1,"id":2,"name":"a"}])", "duplicate field `id`"},
      {"negative id", R"([{"id":-1,"name":"a"}])", "invalid value"},
      {"fractional release date", R"([{"id":1,"name":"a","first_release_date":1.5}])", "invalid type"},
      {"genre without name", R"([{"id":1,"name":"a","genres":[{"id":2}]}])", "missing field `name`"},
      {"array form too short", R"([[1]])", "invalid length 1"},
      {"trailing junk", R"([] x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto games = read_igdb_games(c.body);
    ASSERT_FALSE(games);
    EXPECT_TRUE(games.error().to_string().starts_with(c.error_start)) << games.error().to_string();
  }
  auto nulls = read_igdb_games(R"([{"id":1,"name":"a","artworks":null,"genres":[],"summary":null}])");
  ASSERT_TRUE(nulls) << nulls.error().to_string();
  EXPECT_FALSE(nulls->front().artworks);
  ASSERT_TRUE(nulls->front().genres);
  EXPECT_TRUE(nulls->front().genres->empty());
}

}  // namespace
}  // namespace mykestrix::gaming
