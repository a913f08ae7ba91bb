// The web-request plugin through the core's invoke path: grants first, then the program's
// HTTP(S) client against a real HTTPS server on 127.0.0.1 (its CA given through the machine
// profile, as the service settings take it).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "shell_http/http_plugin.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/files.h"
#include "tests/support/tls_server/tls_server.h"

namespace mykestrix::shell::test {
namespace {

using namespace std::chrono_literals;
using mykestrix::test::Reply;
using mykestrix::test::TlsServer;

const char* const COMMANDS[] = {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"};

// The grant a test gives itself: every command, fetch only within `origin`.
Capability test_grant(const std::string& origin) {
  Capability c{"http-test", "", {"main"}, {}};
  for (const char* cmd : COMMANDS) {
    Permission p{std::string("http:allow-") + cmd, {}, {}};
    if (std::string_view(cmd) == "fetch") p.allow.push_back(ScopeEntry{"", origin + "/**"});
    c.permissions.push_back(p);
  }
  return c;
}

// Headers as the page sends them: a list of [name, value] lists.
nlohmann::json pairs(std::initializer_list<std::pair<const char*, const char*>> headers) {
  auto out = nlohmann::json::array();
  for (const auto& [name, value] : headers) out.push_back(nlohmann::json::array({name, value}));
  return out;
}

nlohmann::json get(const std::string& url) { return {{"clientConfig", {{"method", "GET"}, {"url", url}}}}; }

class HttpPluginTest : public ::testing::Test {
 protected:
  void start(std::vector<Capability> grants, http_plugin::Transport transport = http_plugin::default_transport()) {
    machine_.write_file("services.json", nlohmann::json{{"CA_FILE", server_.ca_file().string()}}.dump());
    SessionOptions options;
    options.context = test_context({}, std::move(grants));
    options.configure = [t = std::move(transport)](Builder& b) {
      b.plugin(std::make_unique<http_plugin::HttpPlugin>(t));
    };
    session_ = start_session(std::move(options));
    ASSERT_NE(session_, nullptr);
  }
  headless::Answer call(const std::string& cmd, const nlohmann::json& args) {
    auto a = session_->invoke("main", "plugin:http|" + cmd, args, 15s);
    EXPECT_TRUE(a) << cmd << " was not answered";
    return a.value_or(headless::Answer{false, "no answer"});
  }
  // fetch, fetch_send, fetch_read_body: the response record with the body as text.
  nlohmann::json fetch(const nlohmann::json& args) {
    auto rid = call("fetch", args);
    if (!rid.ok) return {{"refused", rid.value}};
    auto head = call("fetch_send", {{"rid", rid.value}});
    if (!head.ok) return {{"failed", head.value}};
    auto body = call("fetch_read_body", {{"rid", head.value["rid"]}});
    EXPECT_TRUE(body.ok) << body.value.dump();
    std::string text;
    for (const auto& b : body.value) text.push_back(static_cast<char>(b.get<int>()));
    auto out = head.value;
    out["body"] = text;
    return out;
  }
  mykestrix::test::TestMachine machine_;
  TlsServer server_;
  std::unique_ptr<headless::HeadlessSession> session_;
};

TEST_F(HttpPluginTest, FetchesWithinTheScopeAndReadsTheBodyOnce) {
  start({test_grant(server_.origin())});
  server_.set("/files/v1/latest.json", Reply{200, {{"Content-Type", "application/json"}}, R"({"version":"1.2.0"})"});
  auto rid = call("fetch", {{"clientConfig",
                             {{"url", server_.url("/files/v1/latest.json?channel=stable")},
                              {"headers", pairs({{"Accept", "application/json"}, {"X-Client", "pages"}})}}}});
  ASSERT_TRUE(rid.ok) << rid.value.dump();
  EXPECT_TRUE(server_.requests().empty()) << "fetch only builds the request";
  auto head = call("fetch_send", {{"rid", rid.value}});
  ASSERT_TRUE(head.ok) << head.value.dump();
  EXPECT_EQ(head.value["status"], 200);
  EXPECT_EQ(head.value["statusText"], "OK");
  EXPECT_EQ(head.value["url"], server_.url("/files/v1/latest.json?channel=stable"));
  const auto& headers = head.value["headers"];
  EXPECT_NE(std::find(headers.begin(), headers.end(), nlohmann::json::array({"Content-Type", "application/json"})),
            headers.end())
      << headers.dump();
  auto body = call("fetch_read_body", {{"rid", head.value["rid"]}});
  ASSERT_TRUE(body.ok);
  std::string text;
  for (const auto& b : body.value) text.push_back(static_cast<char>(b.get<int>()));
  EXPECT_EQ(text, R"({"version":"1.2.0"})");
  EXPECT_FALSE(call("fetch_read_body", {{"rid", head.value["rid"]}}).ok) << "a body is read once";
  EXPECT_FALSE(call("fetch_send", {{"rid", rid.value}}).ok) << "a request is sent once";

  auto seen = server_.requests("/files/v1/latest.json");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].params["channel"], "stable");
  EXPECT_EQ(seen[0].header("x-client"), "pages");
  EXPECT_EQ(seen[0].header("user-agent"), "MyKestrix/1.1.3");
}

TEST_F(HttpPluginTest, PostsItsDataAndPassesErrorStatusesOn) {
  start({test_grant(server_.origin())});
  server_.set("/api", Reply{201, {}, "made"});
  auto posted = fetch({{"clientConfig",
                        {{"method", "post"},
                         {"url", server_.url("/api")},
                         {"headers", pairs({{"Content-Type", "application/octet-stream"}})},
                         {"data", {0, 1, 2, 255}}}}});
  EXPECT_EQ(posted["status"], 201) << posted.dump();
  EXPECT_EQ(posted["body"], "made");
  ASSERT_EQ(server_.requests("/api").size(), 1u);
  EXPECT_EQ(server_.requests("/api")[0].body, std::string("\x00\x01\x02\xff", 4));

  auto missing = fetch(get(server_.url("/nothing-here")));
  EXPECT_EQ(missing["status"], 404) << missing.dump();
  EXPECT_EQ(missing["statusText"], "Not Found");
}

TEST_F(HttpPluginTest, OutsideTheTestGrantNothingIsSent) {
  start({test_grant(server_.origin())});
  TlsServer other;
  auto refused = fetch(get(other.url("/x")));
  ASSERT_TRUE(refused.contains("refused")) << refused.dump();
  EXPECT_NE(refused["refused"].get<std::string>().find("outside the allowed scope"), std::string::npos);
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(HttpPluginTest, RedirectsAreFollowedWithinTheScopeOnly) {
  start({test_grant(server_.origin())});
  server_.set("/files/v1/latest.json", Reply{200, {}, "{}"});
  server_.redirect("/moved", "/files/v1/latest.json");
  auto followed = fetch(get(server_.url("/moved")));
  EXPECT_EQ(followed["status"], 200) << followed.dump();
  EXPECT_EQ(followed["url"], server_.url("/files/v1/latest.json"));

  TlsServer other;
  other.set("/secret", Reply{200, {}, "secret"});
  server_.redirect("/away", other.url("/secret"));
  auto refused = fetch(get(server_.url("/away")));
  ASSERT_TRUE(refused.contains("failed")) << refused.dump();
  EXPECT_EQ(refused["failed"], "the redirect to " + other.url("/secret") + " is outside the allowed scope");
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(HttpPluginTest, TheRealGrantsRefuseThePrivateHostUnsent) {
  auto grants = config::grants_from_texts(config::embedded_capabilities());
  ASSERT_TRUE(grants) << grants.error();
  // Whatever the grants let through reaches the local server in place of the host named;
  // nothing leaves this machine.
  std::atomic<int> sent{0};
  auto local = http_plugin::default_transport();
  http_plugin::Transport to_local = [&, local](const http_plugin::FetchRequest& r, const std::function<bool()>& c) {
    ++sent;
    auto copy = r;
    auto path = r.url.find('/', r.url.find("//") + 2);
    const std::string named_origin = r.url.substr(0, path);
    copy.url = server_.origin() + (path == std::string::npos ? "/" : r.url.substr(path));
    // Redirects are judged as hops of the host named, not of the stand-in.
    copy.hop_allowed = [&, named_origin, check = r.hop_allowed](const std::string& hop) {
      return check(hop.starts_with(server_.origin()) ? named_origin + hop.substr(server_.origin().size()) : hop);
    };
    return local(copy, c);
  };
  start(grants->capabilities, to_local);
  server_.set("/files/v1/latest.json", Reply{200, {}, "{}"});
  server_.set("/secret", Reply{200, {}, "secret"});

  struct Case {
    const char* name;
    const char* url;
  };
  const Case refused[] = {
      {"the private host", "https://private.kestrixworks.com/secret"},
      {"in capitals", "HTTPS://PRIVATE.KESTRIXWORKS.COM/secret"},
      {"with the https port", "https://private.kestrixworks.com:443/secret"},
      {"with user information", "https://me@updates.kestrixworks.com/secret"},
      {"plain http to the maker", "http://updates.kestrixworks.com/secret"},
      {"a host of no grant", "https://example.org/secret"},
  };
  for (const auto& c : refused) {
    auto answer = call("fetch", get(c.url));
    EXPECT_FALSE(answer.ok) << c.name << ": " << answer.value.dump();
  }
  EXPECT_EQ(sent.load(), 0);
  EXPECT_TRUE(server_.requests().empty());

  auto allowed = fetch(get("https://updates.kestrixworks.com/files/v1/latest.json"));
  EXPECT_EQ(allowed["status"], 200) << allowed.dump();
  EXPECT_EQ(sent.load(), 1);
  EXPECT_EQ(server_.requests("/files/v1/latest.json").size(), 1u);

  // An allowed address that redirects to the private host does not lead the request there.
  server_.redirect("/files/v1/moved", "https://private.kestrixworks.com/secret");
  auto led = fetch(get("https://updates.kestrixworks.com/files/v1/moved"));
  EXPECT_EQ(led["failed"], "the redirect to https://private.kestrixworks.com/secret is outside the allowed scope")
      << led.dump();
  EXPECT_TRUE(server_.requests("/secret").empty());
}

TEST_F(HttpPluginTest, CancellingEndsARequestInFlightAndOneNotSent) {
  start({test_grant(server_.origin())});
  Reply stalled{200, {}, std::string(4096, 'x')};
  stalled.stall_after = 16;
  server_.set("/slow", stalled);
  auto rid = call("fetch", get(server_.url("/slow")));
  ASSERT_TRUE(rid.ok);
  auto in_flight = std::async(std::launch::async, [&] { return call("fetch_send", {{"rid", rid.value}}); });
  ASSERT_TRUE(mykestrix::test::wait_until([&] { return !server_.requests("/slow").empty(); }, 10s));
  EXPECT_TRUE(call("fetch_cancel", {{"rid", rid.value}}).ok);
  ASSERT_EQ(in_flight.wait_for(15s), std::future_status::ready) << "the cancelled request never ended";
  auto answer = in_flight.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "the request was cancelled");

  auto waiting = call("fetch", get(server_.url("/slow")));
  EXPECT_TRUE(call("fetch_cancel", {{"rid", waiting.value}}).ok);
  EXPECT_FALSE(call("fetch_send", {{"rid", waiting.value}}).ok);
  EXPECT_EQ(server_.requests("/slow").size(), 1u);
}

TEST_F(HttpPluginTest, MalformedRequestsAreRefusedBeforeAnythingIsSent) {
  start({test_grant(server_.origin())});
  const std::string url = server_.url("/x");
  struct Case {
    const char* name;
    nlohmann::json args;
    const char* says;
  };
  const Case cases[] = {
      {"no client config", nlohmann::json::object(), "invalid args `clientConfig`"},
      {"url not a text", {{"clientConfig", {{"url", 5}}}}, "`url` must be a text"},
      {"a method it cannot send", {{"clientConfig", {{"url", url}, {"method", "DELETE"}}}}, "DELETE is not supported"},
      {"a body on GET", {{"clientConfig", {{"url", url}, {"data", {1}}}}}, "carries no body"},
      {"a byte out of range", {{"clientConfig", {{"url", url}, {"method", "POST"}, {"data", {256}}}}}, "list of bytes"},
      {"headers not pairs", {{"clientConfig", {{"url", url}, {"headers", {{"Accept"}}}}}}, "[name, value]"},
      {"headers as an object", {{"clientConfig", {{"url", url}, {"headers", {{"Accept", "x"}}}}}}, "[name, value]"},
  };
  for (const auto& c : cases) {
    auto answer = call("fetch", c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_NE(answer.value.dump().find(c.says), std::string::npos) << c.name << ": " << answer.value.dump();
  }
  EXPECT_FALSE(call("fetch_send", {{"rid", 999}}).ok);
  EXPECT_FALSE(call("fetch_read_body", {{"rid", "one"}}).ok);
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace mykestrix::shell::test
