// The helper's pipe as clients meet it: eight connections at once and a ninth that must
// retry, unreadable and unauthorised requests, the parent-only rule, unsupported kinds.
#include <gtest/gtest.h>

#include <thread>

#include "platform/process.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/pipe_io.h"
#include "tests/helper_service/helper_harness.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
namespace rq = privileged::request;
namespace rs = privileged::response;
using privileged::PrivilegedResponse;

class HelperPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    helper.emplace(harness.args(), harness.machine().root());
    ASSERT_EQ(exchange(harness.pipe_name(), harness.token(), rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  }
  void TearDown() override {
    if (!helper) return;
    EXPECT_EQ(exchange(harness.pipe_name(), harness.token(), rq::Shutdown{}), PrivilegedResponse(rs::Ok{}));
    EXPECT_EQ(helper->wait_for_exit(10s), 0);
  }

  std::string envelope(const std::string& token, const privileged::PrivilegedRequest& request) const {
    return privileged::serialize_privileged_envelope(token, request) + "\n";
  }

  HelperHarness harness;
  std::optional<HelperChild> helper;
};

TEST_F(HelperPipe, EightConnectionsAtOnceAndANinthThatRetries) {
  std::vector<platform::PipeConnection> held;
  for (int i = 0; i < 8; ++i) {
    auto pipe = open_helper_pipe(harness.pipe_name(), 2s);
    ASSERT_TRUE(pipe.has_value()) << "connection " << i << ": " << pipe.error().display();
    held.push_back(std::move(*pipe));
  }
  platform::PipeClientOptions quick;
  quick.open_timeout = 500ms;
  auto ninth = platform::pipe_open(harness.pipe_name(), quick);
  ASSERT_FALSE(ninth.has_value());
  EXPECT_EQ(ninth.error().code, platform::ERROR_PIPE_BUSY);

  // One connection ends; the ninth client gets in on a retry.
  held.pop_back();
  EXPECT_EQ(exchange(harness.pipe_name(), harness.token(), rq::Ping{}), PrivilegedResponse(rs::Ok{}));

  // The seven still open are served, all at once.
  std::vector<std::thread> clients;
  std::vector<std::optional<PrivilegedResponse>> replies(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    clients.emplace_back([&, i] {
      if (!privileged::write_request(held[i], harness.token(), rq::Ping{})) return;
      auto reply = privileged::read_response(held[i]);
      if (reply) replies[i] = *reply;
    });
  }
  for (auto& client : clients) client.join();
  for (const auto& reply : replies) EXPECT_EQ(reply, PrivilegedResponse(rs::Ok{}));
}

TEST_F(HelperPipe, AClientThatSendsNothingGetsNothingAndTheNextIsServed) {
  {
    auto pipe = open_helper_pipe(harness.pipe_name());
    ASSERT_TRUE(pipe.has_value());
  }
  EXPECT_EQ(exchange(harness.pipe_name(), harness.token(), rq::Ping{}), PrivilegedResponse(rs::Ok{}));
}

struct LineCase {
  const char* name;
  std::string bytes;  // with the session token written as {token}
  std::string reply_prefix;
};

TEST_F(HelperPipe, RequestsThatAreNotCarriedOut) {
  const std::string token = harness.token();
  const std::string denied =
      R"({"type":"error","code":"PRIVILEGED_HELPER_DENIED","message":"MyKestrix service token mismatch"})";
  const std::string invalid =
      R"({"type":"error","code":"PRIVILEGED_OPERATION_FAILED","message":"invalid MyKestrix service request: )";
  const std::vector<LineCase> cases = {
      {"only white space", "  \n \n", invalid + "EOF while parsing a value at line 1 column 0\"}"},
      {"wrong token", envelope("other", rq::Ping{}), denied},
      {"empty token", envelope("", rq::Ping{}), denied},
      {"wrong token on shutdown", envelope("x" + token, rq::Shutdown{}), denied},
      {"wrong token on subscribe", envelope(token + "x", rq::SubscribeWmiEvents{}), denied},
      {"unknown kind before the token is looked at", R"({"token":"bad","request":{"type":"Ping"}})",
       invalid + "unknown variant `Ping`, expected one of `ping`, `shutdown`"},
      {"two envelopes in one write", envelope(token, rq::Ping{}) + envelope(token, rq::Ping{}),
       invalid + "trailing characters"},
  };
  for (const auto& c : cases) {
    auto reply = exchange_bytes(harness.pipe_name(), c.bytes);
    ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
    EXPECT_EQ(reply->rfind(c.reply_prefix, 0), 0u) << c.name << ": " << *reply;
  }
  // None of them stopped the server.
  EXPECT_EQ(exchange(harness.pipe_name(), token, rq::Ping{}), PrivilegedResponse(rs::Ok{}));
}

TEST(HelperPeer, OnlyTheParentProcessMayUseThePipe) {
  HelperHarness harness;
  // Some other live process is the parent.
  platform::ProcessOptions sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"30"};
  auto parent = platform::spawn_detached(sleeper);
  ASSERT_TRUE(parent.has_value());
  HelperChild helper(harness.args({"--parent-pid", std::to_string(*parent)}), harness.machine().root());
  // Checked before the request is read: clients that never write are answered at once and
  // hold no instance, so more of them than there are instances are all answered.
  std::vector<platform::PipeConnection> silent;
  for (int i = 0; i < 12; ++i) {
    auto pipe = open_helper_pipe(harness.pipe_name());
    ASSERT_TRUE(pipe.has_value()) << "connection " << i << ": " << pipe.error().display();
    auto refused = privileged::read_response(*pipe);
    ASSERT_TRUE(refused.has_value()) << "connection " << i << ": " << refused.error().message;
    const auto* denied = std::get_if<rs::Error>(&*refused);
    ASSERT_NE(denied, nullptr) << privileged::debug_response(*refused);
    EXPECT_EQ(denied->code, "PRIVILEGED_HELPER_DENIED");
    silent.push_back(std::move(*pipe));
  }
  auto reply = exchange(harness.pipe_name(), harness.token(), rq::Shutdown{});
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const auto* error = std::get_if<rs::Error>(&*reply);
  ASSERT_NE(error, nullptr) << privileged::debug_response(*reply);
  EXPECT_EQ(error->code, "PRIVILEGED_HELPER_DENIED");
  // The refused shutdown had no effect.
  EXPECT_FALSE(helper.wait_for_exit(500ms).has_value());
  (void)platform::kill_process(*parent);
  // Without its parent the helper ends on its own.
  EXPECT_EQ(helper.wait_for_exit(10s), 0);
}

}  // namespace
}  // namespace mykestrix::test
