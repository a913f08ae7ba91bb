// The client's failures as the users' texts: each row of the rule proved by a real failure
// against a real peer (the local TLS server, a closed port, a peer that hangs up).
#include <gtest/gtest.h>

#include "net/http_client.h"
#include "net/http_status.h"
#include "net/network_error.h"
#include "tests/support/test_services.h"
#include "tests/support/tls_server/tls_server.h"

namespace mykestrix::net {
namespace {

using test::Reply;
using test::TlsServer;

class NetworkErrorTest : public ::testing::Test {
 protected:
  TlsServer server_;
  test::TestServices services_{{{"CA_FILE", server_.ca_file().string()}}};
};

std::expected<FetchReply, HttpFailure> fetch(const std::string& url, ClientSettings settings = {},
                                             std::vector<Header> headers = {}) {
  auto client = HttpClient::build(std::move(settings));
  if (!client) return std::unexpected(client.error());
  auto reply = client->fetch({"GET", url, std::move(headers)});
  if (reply.error) return std::unexpected(*reply.error);
  return reply;
}

TEST_F(NetworkErrorTest, EachRuleFromARealFailure) {
  server_.set("/stall", Reply{.body = std::string(4096, 'x'), .stall_after = 100});
  server_.set("/short", Reply{.body = std::string(4096, 'x'), .cut_after = 1000});
  server_.redirect("/loop", "/loop");
  server_.redirect("/down", "http://127.0.0.1:1/file");
  TlsServer untrusted(TlsServer::Trust::Untrusted);
  test::HangUpServer hang_up;
  ClientSettings one_second;
  one_second.total_timeout = std::chrono::seconds(1);

  struct Case {
    const char* name;
    std::string url;
    ClientSettings settings;
    std::vector<Header> headers;
    std::string_view text;
  };
  const std::vector<Case> cases{
      {"stall past the total limit", server_.url("/stall"), one_second, {}, TEXT_TIMED_OUT},
      {"closed port", "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/x", {}, {}, TEXT_UNREACHABLE},
      {"untrusted certificate", untrusted.url("/x"), {}, {}, TEXT_UNREACHABLE},
      {"body cut short", server_.url("/short"), {}, {}, TEXT_INVALID_RESPONSE},
      {"peer hangs up without answer",
       "http://127.0.0.1:" + std::to_string(hang_up.port()) + "/x",
       {},
       {},
       TEXT_NOT_SENT},
      {"redirect loop", server_.url("/loop"), {}, {}, TEXT_UNAVAILABLE},
      {"redirect from https to http", server_.url("/down"), {}, {}, TEXT_UNAVAILABLE},
      {"URL that does not parse", "https://[bad/x", {}, {}, TEXT_UNAVAILABLE},
      {"header value with a line break", server_.url("/stall"), {}, {{"X-API-KEY", "a\r\nb"}}, TEXT_UNAVAILABLE},
      {"http refused by an https-only client",
       "http://127.0.0.1:1/x",
       ClientSettings{.https_only = true},
       {},
       TEXT_UNAVAILABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = fetch(c.url, c.settings, c.headers);
    ASSERT_FALSE(r.has_value());
    const AppError error = map_network_error("Some context", r.error());
    EXPECT_EQ(error.to_string(), fmt::format("Some context: {}", c.text)) << r.error().detail;
  }
  server_.release_stalls();
}

TEST_F(NetworkErrorTest, RedirectsAreFollowedAndEachHopPassesThroughTheCaller) {
  server_.set("/file", Reply{.body = "payload"});
  server_.redirect("/hop", "/file?sig=1");
  auto client = HttpClient::build({});
  ASSERT_TRUE(client);
  std::vector<std::string> hops;
  std::string body;
  auto r = client->send(
      {"GET", server_.url("/hop"), {}},
      [](const ResponseHead& head) {
        EXPECT_EQ(head.status, 200);
        return BodyAction::Continue;
      },
      [&](std::span<const char> chunk) {
        body.append(chunk.data(), chunk.size());
        return BodyAction::Continue;
      },
      [&](const std::string& url) {
        hops.push_back(url);
        return url;
      });
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(body, "payload");
  EXPECT_EQ(hops, (std::vector<std::string>{server_.url("/hop"), server_.url("/file?sig=1")}));
}

TEST_F(NetworkErrorTest, AStopFromTheBodyHandlerIsAPauseNotAFailure) {
  server_.set("/big", Reply{.body = std::string(1 << 20, 'y')});
  auto client = HttpClient::build({});
  ASSERT_TRUE(client);
  auto r = client->send(
      {"GET", server_.url("/big"), {}}, [](const ResponseHead&) { return BodyAction::Continue; },
      [](std::span<const char>) { return BodyAction::Stop; });
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(*r, Outcome::Stopped);
}

TEST(ServiceUnavailable, TextAndStatusForms) {
  EXPECT_EQ(service_unavailable_error("Warranty service", 503).to_string(),
            "Warranty service is currently unavailable. Please try again later.");
  struct Case {
    long status;
    const char* text;
  };
  for (const Case& c : {Case{404, "404 Not Found"}, Case{401, "401 Unauthorized"}, Case{429, "429 Too Many Requests"},
                        Case{416, "416 Range Not Satisfiable"}, Case{599, "599 <unknown status code>"}}) {
    EXPECT_EQ(status_text(c.status), c.text);
  }
}

}  // namespace
}  // namespace mykestrix::net
