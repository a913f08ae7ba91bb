// One exchange gathered in memory, against the real local TLS server: which bodies are read,
// where the limit stops gathering, and that a failure after the head keeps the head.
#include <gtest/gtest.h>

#include "net/http_client.h"
#include "tests/support/test_services.h"
#include "tests/support/tls_server/tls_server.h"

namespace mykestrix::net {
namespace {

using Body = BodyWanted;
using test::Reply;
using test::TlsServer;

class HttpFetchTest : public ::testing::Test {
 protected:
  TlsServer server_;
  test::TestServices services_{{{"CA_FILE", server_.ca_file().string()}}};
};

TEST_F(HttpFetchTest, GathersTheBodiesAskedForAndKeepsTheHeadOnAFailure) {
  server_.set("/ok", Reply{.headers = {{"X-Kind", "plain"}}, .body = "0123456789"});
  server_.set("/missing", Reply{.status = 404, .body = "not here"});
  server_.set("/short", Reply{.body = std::string(4096, 'x'), .cut_after = 1000});
  const std::string closed = "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/x";

  struct Case {
    const char* name;
    std::string url;
    FetchOptions options;
    long status;  // 0: no head came
    std::string body;
    bool over_limit;
    std::optional<FailureKind> error;
  };
  const std::vector<Case> cases{
      {"a success, body always", server_.url("/ok"), {}, 200, "0123456789", false, {}},
      {"a refusal, body always", server_.url("/missing"), {}, 404, "not here", false, {}},
      {"a success, body on success", server_.url("/ok"), {.body = Body::OnSuccess}, 200, "0123456789", false, {}},
      {"a refusal, body on success", server_.url("/missing"), {.body = Body::OnSuccess}, 404, "", false, {}},
      {"the head only", server_.url("/ok"), {.body = Body::Never}, 200, "", false, {}},
      {"a body exactly at the limit", server_.url("/ok"), {.body_limit = 10}, 200, "0123456789", false, {}},
      {"a body past the limit", server_.url("/ok"), {.body_limit = 9}, 200, "", true, {}},
      {"a body cut short", server_.url("/short"), {}, 200, std::string(1000, 'x'), false, FailureKind::Decode},
      {"no answer at all", closed, {}, 0, "", false, FailureKind::Connect},
  };
  auto client = HttpClient::build({});
  ASSERT_TRUE(client);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = client->fetch({"GET", c.url, {}}, c.options);
    EXPECT_EQ(reply.status(), c.status);
    EXPECT_EQ(reply.head.has_value(), c.status != 0);
    EXPECT_EQ(reply.over_limit, c.over_limit);
    ASSERT_EQ(reply.error.has_value(), c.error.has_value()) << (reply.error ? reply.error->detail : "");
    if (c.error) {
      EXPECT_EQ(reply.error->kind, *c.error) << reply.error->detail;
    }
    // A cut-short body may stop at any chunk: what was gathered is a prefix of what was sent.
    if (c.error == FailureKind::Decode) {
      EXPECT_TRUE(c.body.starts_with(reply.body));
    } else {
      EXPECT_EQ(reply.body, c.body);
    }
  }
  const auto head = client->fetch({"GET", server_.url("/ok"), {}}, {.body = Body::Never}).head;
  ASSERT_TRUE(head && head->header("x-kind"));
  EXPECT_EQ(*head->header("x-kind"), "plain");
}

TEST_F(HttpFetchTest, EachHopPassesThroughTheCallerAndTheLastOneAnswers) {
  server_.set("/file", Reply{.body = "payload"});
  server_.redirect("/hop", "/file?sig=1");
  auto client = HttpClient::build({});
  ASSERT_TRUE(client);
  std::vector<std::string> hops;
  const auto reply = client->fetch({"GET", server_.url("/hop"), {}}, {.hop_url = [&](const std::string& url) {
                                     hops.push_back(url);
                                     return url;
                                   }});
  ASSERT_FALSE(reply.error) << reply.error->detail;
  EXPECT_EQ(reply.body, "payload");
  EXPECT_EQ(reply.head->url, server_.url("/file?sig=1"));
  EXPECT_EQ(hops, (std::vector<std::string>{server_.url("/hop"), server_.url("/file?sig=1")}));
}

}  // namespace
}  // namespace mykestrix::net
