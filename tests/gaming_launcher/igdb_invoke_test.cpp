// The catalogue commands through mykestrix-invoke, the whole application in a real child
// process, against the local TLS server standing in for the token host and the games API
// (under wine the Linux server on loopback): what is sent, what is answered, and what the log
// (the child's standard error) holds: never a credential or a token.
#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/invoke_run.h"
#include "tests/support/test_services.h"
#include "tests/support/tls_server/tls_server.h"

namespace mykestrix::gaming {
namespace {

using test::Reply;
using Json = nlohmann::json;

constexpr const char* DEFAULT_ID = "qe7tmw2vbn5kpa9zcg3hly8rdo4sjf";
constexpr const char* DEFAULT_SECRET = "m3ka8wq0zt5vyn2ecr7pbg4fls9hoi";
constexpr const char* TOKEN = "tok-7c1d2e";
constexpr const char* FIELDS =
    "name,summary,first_release_date,cover.image_id,artworks.image_id,genres.name,involved_companies.developer,"
    "involved_companies.publisher,involved_companies.company.name,total_rating,screenshots.image_id";

// RSA keys: wine's checks of ECDSA signatures fail now and then.
class IgdbInvoke : public ::testing::Test {
 protected:
  // Runs the commands (name, arguments) in one child; gives each call's answer line and keeps
  // what the child logged.
  std::vector<Json> invoke(const std::vector<std::pair<std::string, Json>>& calls) {
    auto args = test::call_args(calls);
    args.insert(args.begin(), {"--timeout", "30000"});
    auto run = test::run_invoke({.args = std::move(args)});
    log_ += run.err;
    EXPECT_EQ(run.answers.size(), calls.size()) << run.out << run.err;
    return run.answers;
  }
  const std::string& log_text() const { return log_; }

  test::TlsServer server_{test::TlsServer::Trust::Trusted, test::TlsServer::Keys::Rsa};
  test::TestServices services_{Json{{"CA_FILE", server_.ca_file().string()},
                                    {"IGDB_TOKEN_URL", server_.origin()},
                                    {"IGDB_API_URL", server_.origin()},
                                    {"IGDB_IMAGE_URL", "https://img.test"}}};
  std::string log_;
};

Json auth_args(std::string id, std::string secret) { return {{"clientId", id}, {"clientSecret", secret}}; }

TEST_F(IgdbInvoke, AuthenticateSendsTheFormAndAnswersTheToken) {
  server_.set("/oauth2/token",
              Reply{.body = R"({"access_token":"tok-7c1d2e","expires_in":5184000,"token_type":"bearer","x":[1]})",
                    .ranges = false});
  const auto a = invoke({{"igdb_authenticate", auth_args("  ", "")},
                         {"igdb_authenticate", auth_args(" my id ", "a&b=c d")},
                         {"igdb_authenticate", Json{{"clientId", "x"}}}});
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].dump(), R"({"ok":{"accessToken":"tok-7c1d2e","expiresIn":5184000,"tokenType":"bearer"}})");
  EXPECT_TRUE(a[2].contains("err")) << a[2];

  const auto seen = server_.requests("/oauth2/token");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].body, std::string("client_id=") + DEFAULT_ID + "&client_secret=" + DEFAULT_SECRET +
                              "&grant_type=client_credentials");
  EXPECT_EQ(seen[1].body, "client_id=my+id&client_secret=a%26b%3Dc+d&grant_type=client_credentials");

  const std::string log = log_text();
  for (const char* secret : {DEFAULT_ID, DEFAULT_SECRET, TOKEN, "a&b=c d"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(IgdbInvoke, TokenRepliesThatAreRefused) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string answer;
    std::string logged;
  };
  const std::string invalid = "IGDB authentication returned an invalid response. Please try again later.";
  const std::vector<Case> cases{
      {"negative lifetime", 200, R"({"access_token":"t","expires_in":-1,"token_type":"b"})", invalid,
       "IGDB authentication returned invalid JSON: invalid value: integer `-1`"},
      {"fractional lifetime", 200, R"({"access_token":"t","expires_in":1.5,"token_type":"b"})", invalid,
       "returned invalid JSON: invalid type: floating point `1.5`"},
      {"key given twice", 200, R"({"access_token":"t","access_token":"u","expires_in":1,"token_type":"b"})", invalid,
       "returned invalid JSON: duplicate field `access_token`"},
      {"lifetime missing", 200, R"({"access_token":"t","token_type":"b"})", invalid,
       "returned invalid JSON: missing field `expires_in`"},
      {"trailing junk", 200, R"({"access_token":"t","expires_in":1,"token_type":"b"} x)", invalid, "; body_len=54"},
      {"unauthorized", 401, R"({"access_token":"t","expires_in":1,"token_type":"b"})",
       "IGDB authentication service is currently unavailable. Please try again later.",
       "IGDB authentication returned HTTP 401 Unauthorized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set("/oauth2/token", Reply{.status = c.status, .body = c.body, .ranges = false});
    const auto a = invoke({{"igdb_authenticate", auth_args("", "")}});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], (Json{{"err", c.answer}}));
    const std::string log = log_text();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("\"t\""), std::string::npos) << "the body is never logged";
  }
  // The array form is a reply too.
  server_.set("/oauth2/token", Reply{.body = R"(["t2",60,"bearer"])", .ranges = false});
  const auto a = invoke({{"igdb_authenticate", auth_args("", "")}});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["ok"]["expiresIn"], 60);
}

TEST_F(IgdbInvoke, SearchAndMetadataRequestsAndAnswers) {
  server_.set("/v4/games", Reply{.body = R"([{"id":1942,"name":"Witcher","cover":{"id":3,"image_id":"co9"}},)"
                                         R"({"id":2,"name":"Second"}])",
                                 .ranges = false});
  const auto a = invoke({
      {"igdb_search_games", {{"clientId", " abc "}, {"accessToken", " tok "}, {"query", R"(say "hi" \o/)"}}},
      {"igdb_search_games", {{"clientId", ""}, {"accessToken", ""}, {"query", "x"}, {"limit", 25}}},
      {"igdb_search_games", {{"clientId", ""}, {"accessToken", "t"}, {"query", "x"}, {"limit", nullptr}}},
      {"igdb_get_game_metadata", {{"clientId", "  "}, {"accessToken", "t"}, {"gameId", 1942}}},
  });
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(a[0]["ok"].size(), 2u) << a[0];
  EXPECT_EQ(a[0]["ok"][0]["coverUrl"], "https://img.test/igdb/image/upload/t_cover_big/co9.jpg");
  EXPECT_EQ(a[0]["ok"][1]["name"], "Second");
  EXPECT_EQ(a[3]["ok"]["id"], 1942) << a[3];

  const auto seen = server_.requests("/v4/games");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("client-id"), "abc");
  // The token goes as sent: its leading blank stays (the server drops trailing white space).
  EXPECT_EQ(seen[0].header("authorization"), "Bearer  tok");
  EXPECT_EQ(seen[0].header("content-type"), "text/plain");
  EXPECT_EQ(seen[0].body, std::string(R"(search "say \"hi\" \\o/"; fields )") + FIELDS + "; limit 10;");
  EXPECT_EQ(seen[1].header("client-id"), DEFAULT_ID);
  EXPECT_EQ(seen[1].header("authorization"), "Bearer");  // the server drops the lone trailing blank
  EXPECT_TRUE(seen[1].body.ends_with("; limit 25;")) << seen[1].body;
  EXPECT_TRUE(seen[2].body.ends_with("; limit 10;")) << seen[2].body;
  EXPECT_EQ(seen[3].body, std::string("fields ") + FIELDS + "; where id = 1942;");
  EXPECT_EQ(seen[3].header("client-id"), DEFAULT_ID);
}

TEST_F(IgdbInvoke, GamesRepliesThatFail) {
  struct Case {
    const char* name;
    Reply reply;
    const char* command;
    std::string answer;
    std::string logged;  // empty: nothing to look for
  };
  const std::string unreadable = "The service returned an invalid response. Please try again later.";
  const std::vector<Case> cases{
      {"search unauthorized", Reply{.status = 401, .body = "[]", .ranges = false}, "igdb_search_games",
       "IGDB API is currently unavailable. Please try again later.", "IGDB search returned HTTP 401 Unauthorized"},
      {"metadata not found status", Reply{.status = 404, .body = "[]", .ranges = false}, "igdb_get_game_metadata",
       "IGDB API is currently unavailable. Please try again later.", "IGDB metadata returned HTTP 404 Not Found"},
      {"search object reply", Reply{.body = R"({"id":1,"name":"a"})", .ranges = false}, "igdb_search_games",
       "Failed to parse search results: " + unreadable, ""},
      {"metadata game without name", Reply{.body = R"([{"id":1}])", .ranges = false}, "igdb_get_game_metadata",
       "Failed to parse response: " + unreadable, ""},
      {"metadata empty", Reply{.body = "[]", .ranges = false}, "igdb_get_game_metadata", "Game not found", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set("/v4/games", c.reply);
    const auto a = invoke({{c.command, {{"clientId", ""}, {"accessToken", TOKEN}, {"query", "q"}, {"gameId", 1}}}});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], (Json{{"err", c.answer}}));
    if (!c.logged.empty()) {
      EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
    }
  }
  EXPECT_EQ(invoke({{"igdb_search_games", {{"clientId", ""}, {"accessToken", "t"}, {"query", "q"}}}})[0],
            (Json{{"ok", Json::array()}}));
  EXPECT_EQ(log_text().find(TOKEN), std::string::npos);
}

// A host that answers its head and then sends nothing ends the call at the request limit
// (20 s) instead of keeping the page waiting; the child's own bound is 30 s.
TEST_F(IgdbInvoke, StalledHostEndsWithTheTimeOutText) {
  server_.set("/v4/games", Reply{.body = "[" + std::string(4096, ' ') + "]", .ranges = false, .stall_after = 1});
  const auto start = std::chrono::steady_clock::now();
  const auto a = invoke({{"igdb_search_games", {{"clientId", ""}, {"accessToken", "t"}, {"query", "q"}}}});
  server_.release_stalls();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0], (Json{{"err",
                         "Failed to parse search results: The request timed out. Check your internet "
                         "connection and try again."}}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(28));
}

}  // namespace
}  // namespace mykestrix::gaming
