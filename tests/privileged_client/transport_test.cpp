// The client face to the helper's pipe against a real helper process (the scripted fake,
// started through the elevation facility): a request and a subscription on a pipe that
// another process serves are refused before the token is written.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pipe.h"
#include "platform/process.h"
#include "privileged/client/manager.h"
#include "privileged/client/transport.h"
#include "tests/privileged_client/helper_rig.h"

namespace mykestrix::privileged {
namespace {

using namespace std::chrono_literals;

bool wait_for_pipe(const PrivilegedSession& session) {
  for (int i = 0; i < 300; ++i) {
    if (platform::pipe_exists(session.pipe_name)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(HelperLink, ARequestAndAStreamRefuseAPipeServedByAnotherProcess) {
  test::HelperRig rig;
  PrivilegedHelperManager manager(rig.options());
  ASSERT_TRUE(manager.start("transport test"));
  const PrivilegedSession launched = *manager.session();
  ASSERT_TRUE(wait_for_pipe(launched)) << "the fake helper made no pipe within 3 s";
  ASSERT_TRUE(exchange_once(launched, request::Ping{})) << "the launched helper itself is reached";

  enum class Road { Request, Stream };
  struct Case {
    std::string name;
    Road road;
    std::uint32_t expected_pid;  // what the session says the helper is
    std::string text;
  };
  const std::string served_by = "the pipe is served by process " + std::to_string(launched.helper_pid);
  const std::vector<Case> cases{
      {"request, another helper expected", Road::Request, platform::current_process_id(),
       served_by + ", not by the MyKestrix service that was started (process " +
           std::to_string(platform::current_process_id()) + ")"},
      {"stream, another helper expected", Road::Stream, platform::current_process_id(),
       served_by + ", not by the MyKestrix service that was started (process " +
           std::to_string(platform::current_process_id()) + ")"},
      {"request, no helper process known", Road::Request, 0,
       served_by + ", but no MyKestrix service process is known for this session"},
      {"stream, no helper process known", Road::Stream, 0,
       served_by + ", but no MyKestrix service process is known for this session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivilegedSession session = launched;
    session.helper_pid = c.expected_pid;
    // The fake serves one connection at a time: while it lets go of the previous refused
    // one, an open can meet a busy pipe, which is retried for a bounded time.
    std::optional<TransportError> error;
    const auto until = std::chrono::steady_clock::now() + 3s;
    do {
      error.reset();
      if (c.road == Road::Request) {
        auto reply = exchange_once(session, request::Ping{});
        if (!reply) error = reply.error();
      } else {
        auto stream = subscribe(session, request::SubscribeWmiEvents{}, 200ms, RetryPolicy{}, [] { return true; });
        if (!stream) error = stream.error();
      }
      if (error && error->transient()) std::this_thread::sleep_for(10ms);
    } while (error && error->transient() && std::chrono::steady_clock::now() < until);
    ASSERT_TRUE(error.has_value()) << "the foreign pipe was used";
    EXPECT_EQ(error->kind, TransportError::Kind::PeerMismatch);
    EXPECT_EQ(error->text, c.text);
    EXPECT_FALSE(error->transient()) << "a foreign server is not retried";
  }

  // The helper read only the one ping of the real session; none of the refused connections
  // carried a byte, so no line with the token reached it.
  std::size_t with_token = 0, pings = 0;
  for (const auto& entry : rig.log()) {
    if (!entry.contains("line")) continue;
    const auto line = entry["line"].get<std::string>();
    with_token += line.find(launched.token) != std::string::npos;
    pings += entry.value("type", "") == "ping";
  }
  EXPECT_EQ(with_token, 1u);
  EXPECT_EQ(pings, 1u);
}

// A stream asked for the moment the helper was launched, before it has made its pipe, rides
// the retry window as a request does; one no longer wanted gives up at once.
TEST(HelperLink, AStreamRightAfterTheStartWaitsForThePipe) {
  test::HelperRig rig({{"pipe_delay_ms", 400}, {"replies", {{"subscribe_wmi_events", {"{\"type\":\"ok\"}\n"}}}}});
  PrivilegedHelperManager manager(rig.options());
  ASSERT_TRUE(manager.start("transport test"));
  const PrivilegedSession launched = *manager.session();

  int asked = 0;
  auto unwanted = subscribe(launched, request::SubscribeWmiEvents{}, 200ms, RetryPolicy{}, [&asked] {
    ++asked;
    return false;
  });
  ASSERT_FALSE(unwanted.has_value()) << "the pipe was there at once: the test proves nothing";
  EXPECT_EQ(unwanted.error().os_code, platform::ERROR_FILE_NOT_FOUND) << unwanted.error().text;
  EXPECT_EQ(asked, 1);

  auto stream = subscribe(launched, request::SubscribeWmiEvents{}, 200ms, RetryPolicy{}, [] { return true; });
  ASSERT_TRUE(stream.has_value()) << stream.error().text;
  auto ack = stream->next([] { return true; });
  ASSERT_TRUE(ack.has_value()) << ack.error().text;
  ASSERT_TRUE(ack->has_value());
  EXPECT_TRUE(std::holds_alternative<response::Ok>(**ack));
}

}  // namespace
}  // namespace mykestrix::privileged
