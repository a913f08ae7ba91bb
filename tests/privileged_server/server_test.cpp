// The pipe server in this process on a test clock: the event stream's order and keep-alive,
// subscribers taking turns, silent clients and shutdown.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/environment.h"
#include "privileged/protocol/pipe_io.h"
#include "privileged/server/server.h"
#include "tests/privileged_server/monitor_rig.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
namespace rq = privileged::request;
namespace rs = privileged::response;
using privileged::PrivilegedResponse;

class InProcessServer : public ::testing::Test {
 protected:
  InProcessServer() : InProcessServer(privileged::ServerSettings{"server-test", "tok", std::nullopt}) {}
  explicit InProcessServer(privileged::ServerSettings settings) : pipes_("mk-server-pipes") {
    platform::set_env("MYKESTRIX_PIPE_DIR", (pipes_.path() / "p").string());
    service_ = std::make_unique<privileged::PipeService>(std::move(settings), rig_.holder().runtime(), rig_.clock(),
                                                         rig_.holder(), events_);
    served_ = std::async(std::launch::async, [this] { return service_->serve(); });
  }
  ~InProcessServer() override {
    if (served_.valid()) {
      (void)ask(rq::Shutdown{});
      if (served_.wait_for(10s) != std::future_status::ready) {
        // The future's destructor would wait for ever: end here, saying why.
        std::fprintf(stderr, "the server did not end within 10 s of a shutdown request\n");
        std::abort();
      }
      (void)served_.get();
    }
    platform::unset_env("MYKESTRIX_PIPE_DIR");
  }

  // Every read of a test connection ends within seconds, so a lost reply fails the test.
  static constexpr auto kReadLimit = 5s;

  // Retries while the pipe is absent or busy, for up to 30 s.
  platform::PipeConnection open() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      auto pipe = platform::pipe_open("server-test", {.read_timeout = kReadLimit});
      if (pipe) return std::move(*pipe);
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the server never served";
    return {};
  }
  std::optional<PrivilegedResponse> ask(const privileged::PrivilegedRequest& request) {
    auto pipe = open();
    if (!privileged::write_request(pipe, "tok", request)) return std::nullopt;
    auto reply = privileged::read_response(pipe);
    if (!reply) return std::nullopt;
    return *reply;
  }
  platform::PipeConnection subscribe() {
    auto pipe = open();
    EXPECT_TRUE(privileged::write_request(pipe, "tok", rq::SubscribeWmiEvents{}));
    EXPECT_EQ(privileged::read_response(pipe), PrivilegedResponse(rs::Ok{})) << "no acknowledgement";
    return pipe;
  }
  // Nothing arrives within a short real wait.
  static bool silent(platform::PipeConnection& pipe) {
    pipe.set_read_timeout(300ms);
    auto reply = privileged::read_response(pipe);
    pipe.set_read_timeout(kReadLimit);
    return !reply && reply.error().io && reply.error().io->code == platform::ERROR_SEM_TIMEOUT;
  }

  MonitorRig rig_;
  TempDir pipes_;
  std::shared_ptr<hardware::monitor::WmiEventChannel> events_ = std::make_shared<hardware::monitor::WmiEventChannel>();
  std::unique_ptr<privileged::PipeService> service_;
  std::future<std::expected<void, std::string>> served_;
};

TEST_F(InProcessServer, QueuedEventsFirstThenAKeepAliveAfterTenQuietSeconds) {
  ASSERT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  ASSERT_TRUE(events_->try_send("one"));
  ASSERT_TRUE(events_->try_send("two"));
  auto stream = subscribe();
  EXPECT_EQ(privileged::read_response(stream), PrivilegedResponse(rs::Text{"one"}));
  EXPECT_EQ(privileged::read_response(stream), PrivilegedResponse(rs::Text{"two"}));
  EXPECT_TRUE(silent(stream));
  rig_.clock().advance(9s);
  EXPECT_TRUE(silent(stream));
  rig_.clock().advance(1s);
  EXPECT_EQ(privileged::read_response(stream), PrivilegedResponse(rs::Ok{}));
  // Ordinary requests are answered while the stream is open.
  EXPECT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  ASSERT_TRUE(events_->try_send("three"));
  EXPECT_EQ(privileged::read_response(stream), PrivilegedResponse(rs::Text{"three"}));
}

TEST_F(InProcessServer, ASecondSubscriberWaitsUntilTheFirstStreamHasEnded) {
  auto first = subscribe();
  auto second = subscribe();
  ASSERT_TRUE(events_->try_send("a"));
  EXPECT_EQ(privileged::read_response(first), PrivilegedResponse(rs::Text{"a"}));
  EXPECT_TRUE(silent(second));
  // The streaming one gets its keep-alive; the waiting one gets none.
  rig_.clock().advance(10s);
  EXPECT_EQ(privileged::read_response(first), PrivilegedResponse(rs::Ok{}));
  EXPECT_TRUE(silent(second));
  // The first subscriber hangs up: its stream ends at once, and the second takes the events.
  first.close();
  ASSERT_TRUE(events_->try_send("b"));
  EXPECT_EQ(privileged::read_response(second), PrivilegedResponse(rs::Text{"b"}));
}

// The first stream's client is gone before its next keep-alive: the event it takes cannot be
// delivered there, and the waiting stream gets it instead of losing it.
TEST_F(InProcessServer, AnEventAGoneStreamCouldNotDeliverGoesToTheNextStream) {
  auto first = subscribe();
  auto second = subscribe();
  first.close();
  ASSERT_TRUE(events_->try_send("b"));
  EXPECT_EQ(privileged::read_response(second), PrivilegedResponse(rs::Text{"b"}));
}

// One subscriber streams while eleven more subscribe and hang up, waiting for their turn; the
// test clock never reaches a keep-alive. Each hang-up ends its stream and frees its instance
// (more subscribers than instances pass through), a ping is answered, and the stream that
// stayed still delivers.
TEST_F(InProcessServer, SubscribersThatHangUpFreeTheirInstancesWithoutAKeepAlive) {
  auto staying = subscribe();
  for (int i = 0; i < 11; ++i) {
    auto leaving = subscribe();
    ASSERT_FALSE(::testing::Test::HasFailure()) << "subscriber " << i + 2 << " was not served";
    leaving.close();
  }
  EXPECT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  ASSERT_TRUE(events_->try_send("still streaming"));
  EXPECT_EQ(privileged::read_response(staying), PrivilegedResponse(rs::Text{"still streaming"}));
  // The streaming one hangs up too: the next subscriber streams without a keep-alive between.
  staying.close();
  auto next = subscribe();
  ASSERT_TRUE(events_->try_send("to the next"));
  EXPECT_EQ(privileged::read_response(next), PrivilegedResponse(rs::Text{"to the next"}));
}

// A server whose request deadline is short, so silent clients are closed in a test's time.
class ServerWithShortDeadline : public InProcessServer {
 protected:
  ServerWithShortDeadline()
      : InProcessServer(privileged::ServerSettings{"server-test", "tok", std::nullopt, kDeadline}) {}
  static constexpr std::chrono::milliseconds kDeadline{300};
};

// Eight clients take every instance and never write. Each is closed unanswered once the
// deadline has passed (it sees the end of the stream, not its own 5 s read limit), and a ping
// that was waiting for an instance is answered.
TEST_F(ServerWithShortDeadline, SilentClientsAreClosedAndTheNextClientIsServed) {
  std::vector<platform::PipeConnection> silent_clients;
  for (unsigned i = 0; i < privileged::SERVER_LOOP_COUNT; ++i) silent_clients.push_back(open());
  auto ping = std::async(std::launch::async, [this] { return ask(rq::Ping{}); });
  ASSERT_EQ(ping.wait_for(30s), std::future_status::ready) << "no ping answered while silent clients stayed";
  EXPECT_EQ(ping.get(), PrivilegedResponse(rs::Ok{}));
  for (auto& client : silent_clients) {
    char byte;
    auto read = client.read(&byte, 1);
    ASSERT_FALSE(read.has_value()) << "a silent client got an answer";
    EXPECT_EQ(read.error().code, platform::ERROR_BROKEN_PIPE) << read.error().display();
  }
}

TEST_F(InProcessServer, ShutdownClosesOpenStreamsAndEndsTheServer) {
  auto stream = subscribe();
  EXPECT_EQ(ask(rq::Shutdown{}), PrivilegedResponse(rs::Ok{}));
  ASSERT_EQ(served_.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(served_.get().has_value());
  EXPECT_FALSE(privileged::read_response(stream).has_value());
  auto after = platform::pipe_open("server-test");
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().code, platform::ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace mykestrix::test
