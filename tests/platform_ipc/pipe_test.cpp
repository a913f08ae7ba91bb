// Named pipes over real sockets: a server and clients in this process and in a child.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "child.h"
#include "platform/linux/pipe_paths.h"
#include "platform/pipe.h"

namespace mykestrix::platform {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::peer_program;
using testing::TempDir;

// Shuts servers down when a test leaves early, so that threads waiting for a client end
// instead of holding the test's futures forever.
struct StopOnExit {
  std::vector<PipeServer*> servers;
  ~StopOnExit() {
    for (auto* server : servers) server->shutdown();
  }
};

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pipe_dir_ = temp_.path() + "/pipes";
    ::setenv("MYKESTRIX_PIPE_DIR", pipe_dir_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("MYKESTRIX_PIPE_DIR"); }

  // Opens `name`, retrying while it is absent or busy, as the application's transport does.
  // Reads on the connection end within seconds, so a lost reply fails instead of hanging.
  static std::expected<PipeConnection, SysError> open_with_retry(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      auto connection = pipe_open(name, {.read_timeout = 5s});
      if (connection) return connection;
      const auto code = connection.error().code;
      if ((code != ERROR_FILE_NOT_FOUND && code != ERROR_PIPE_BUSY) || std::chrono::steady_clock::now() > deadline)
        return connection;
      std::this_thread::sleep_for(10ms);
    }
  }

  TempDir temp_;
  std::string pipe_dir_;
};

// The connection an instance's wait_for_client handed over, within seconds.
std::expected<PipeConnection, SysError> take(std::future<std::expected<PipeConnection, SysError>>& accepted) {
  if (accepted.wait_for(5s) != std::future_status::ready)
    return std::unexpected(SysError{ERROR_SEM_TIMEOUT, "no client was handed over within 5 s"});
  return accepted.get();
}

TEST_F(PipeTest, LineRoundTripsToAServerInAnotherProcess) {
  Child server({peer_program(), "pipe-echo", "echo-pipe", "2"});
  ASSERT_EQ(server.read_line(), "ready\n");
  for (const std::string& text : std::vector<std::string>{"first request", "{\"kind\":\"ping\"}"}) {
    auto connection = open_with_retry("echo-pipe");
    ASSERT_TRUE(connection) << connection.error().display();
    EXPECT_EQ(connection->peer().pid, static_cast<std::uint32_t>(server.pid()));
    ASSERT_TRUE(connection->write_all(text + "\n"));
    auto reply = connection->read_line(8192);
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(*reply, text + "\n");
  }
  EXPECT_EQ(server.wait(), 0);
  // The server removed its socket on the way out: the name is gone.
  EXPECT_FALSE(std::filesystem::exists(pipe_dir_ + "/echo-pipe"));
  auto after = pipe_open("echo-pipe");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().code, ERROR_FILE_NOT_FOUND);
}

TEST_F(PipeTest, ServerSeesTheClientProcessAndUser) {
  auto server = PipeServer::create("\\\\.\\pipe\\peer-pipe", {.max_instances = 1});
  ASSERT_TRUE(server) << server.error().display();
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  Child client({peer_program(), "pipe-client", "peer-pipe", "who am i"});
  auto connection = instance->wait_for_client();
  ASSERT_TRUE(connection) << connection.error().display();
  EXPECT_EQ(connection->peer().pid, static_cast<std::uint32_t>(client.pid()));
  EXPECT_EQ(pipe_peer_uid(*connection), static_cast<std::uint32_t>(::geteuid()));
  char buffer[131072];
  auto got = connection->read(buffer, sizeof buffer);
  ASSERT_TRUE(got);
  ASSERT_TRUE(connection->write_all("seen " + std::string(buffer, *got)));
  ASSERT_TRUE(connection->flush());
  EXPECT_EQ(client.read_line(), "seen who am i\n");
  EXPECT_EQ(client.wait(), 0);
}

TEST_F(PipeTest, AbsentNameIsFileNotFound) {
  for (const char* name : {"never-served", "\\\\.\\pipe\\never-served"}) {
    auto connection = pipe_open(name);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().code, ERROR_FILE_NOT_FOUND) << name;
  }
  // A server with no instance at the moment is absent too, as on Windows.
  auto server = PipeServer::create("no-instances");
  ASSERT_TRUE(server);
  auto connection = pipe_open("no-instances");
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().code, ERROR_FILE_NOT_FOUND);
}

TEST_F(PipeTest, NinthClientIsBusyUntilAnInstanceFrees) {
  constexpr unsigned loops = 8;
  auto server = PipeServer::create(
      "busy-pipe", {.security_descriptor = "D:P(A;;GA;;;AU)(A;;GA;;;BA)(A;;GA;;;SY)", .max_instances = loops});
  ASSERT_TRUE(server) << server.error().display();
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  std::vector<std::promise<void>> started(loops);
  for (unsigned i = 0; i < loops; ++i) {
    auto instance = server->create_instance();
    ASSERT_TRUE(instance) << i;
    threads.emplace_back([&served, instance = std::move(*instance), &ready = started[i]]() mutable {
      bool first = true;
      for (;;) {
        if (first) ready.set_value();
        first = false;
        auto connection = instance.wait_for_client();
        if (!connection) return;  // shut down
        // Serve by holding the connection until the client hangs up.
        char buffer[64];
        while (connection->read(buffer, sizeof buffer)) {}
        ++served;
      }
    });
  }
  for (auto& promise : started) promise.get_future().wait();
  auto extra = server->create_instance();
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().code, ERROR_PIPE_BUSY);

  std::vector<PipeConnection> clients;
  for (unsigned i = 0; i < loops; ++i) {
    auto connection = open_with_retry("busy-pipe");  // a loop may not be waiting yet
    ASSERT_TRUE(connection) << i << ": " << connection.error().display();
    clients.push_back(std::move(*connection));
  }
  auto ninth = pipe_open("busy-pipe");
  ASSERT_FALSE(ninth);
  EXPECT_EQ(ninth.error().code, ERROR_PIPE_BUSY);
  EXPECT_EQ(ninth.error().message, "All pipe instances are busy.");

  clients.front().close();
  auto retried = open_with_retry("busy-pipe");
  ASSERT_TRUE(retried) << retried.error().display();
  EXPECT_EQ(served.load(), 1);

  server->shutdown();
  clients.clear();
  retried->close();
  for (auto& thread : threads) thread.join();
}

TEST_F(PipeTest, EightLoopsServeManyClientsWithoutLosingOne) {
  auto server = PipeServer::create("many-pipe", {.max_instances = 8});
  ASSERT_TRUE(server);
  std::vector<std::thread> loops;
  for (int i = 0; i < 8; ++i) {
    auto instance = server->create_instance();
    ASSERT_TRUE(instance);
    loops.emplace_back([instance = std::move(*instance)]() mutable {
      for (;;) {
        auto connection = instance.wait_for_client();
        if (!connection) return;
        char buffer[131072];
        auto got = connection->read(buffer, sizeof buffer);
        if (!got) continue;  // a client that left without asking
        if (connection->write_all("re:" + std::string(buffer, *got))) connection->flush();
      }
    });
  }
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 12; ++c) {
    clients.emplace_back([&, c] {
      for (int r = 0; r < 25; ++r) {
        const std::string text = std::to_string(c) + "/" + std::to_string(r) + "\n";
        auto connection = open_with_retry("many-pipe");
        if (!connection || !connection->write_all(text)) continue;
        auto reply = connection->read_line(256);
        if (reply && *reply == "re:" + text) ++answered;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), 12 * 25);
  server->shutdown();
  for (auto& loop : loops) loop.join();
}

TEST_F(PipeTest, ShutdownWakesEveryWaitingLoop) {
  auto server = PipeServer::create("stop-pipe", {.max_instances = 8});
  ASSERT_TRUE(server);
  std::vector<std::future<std::uint32_t>> waits;
  for (int i = 0; i < 8; ++i) {
    auto instance = server->create_instance();
    ASSERT_TRUE(instance);
    waits.push_back(std::async(std::launch::async, [instance = std::move(*instance)]() mutable {
      auto connection = instance.wait_for_client();
      return connection ? 0u : connection.error().code;
    }));
  }
  std::this_thread::sleep_for(50ms);  // let the loops reach their wait
  server->shutdown();
  for (auto& wait : waits) {
    ASSERT_EQ(wait.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(wait.get(), ERROR_OPERATION_ABORTED);
  }
  auto instance = server->create_instance();
  ASSERT_FALSE(instance);
  EXPECT_EQ(instance.error().code, ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(std::filesystem::exists(pipe_dir_ + "/stop-pipe"));
  auto late = pipe_open("stop-pipe");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().code, ERROR_FILE_NOT_FOUND);
  // The name is free for a new server at once.
  EXPECT_TRUE(PipeServer::create("stop-pipe"));
}

TEST_F(PipeTest, FolderAndSocketArePrivate) {
  std::filesystem::create_directories(pipe_dir_);
  ::chmod(pipe_dir_.c_str(), 0755);  // a looser folder left from before is tightened
  auto server = PipeServer::create("private-pipe");
  ASSERT_TRUE(server) << server.error().display();
  struct stat info {};
  ASSERT_EQ(::stat(pipe_dir_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((pipe_dir_ + "/private-pipe").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(pipe_socket_path("\\\\.\\pipe\\private-pipe"), std::filesystem::path(pipe_dir_) / "private-pipe");
  EXPECT_TRUE(pipe_exists("private-pipe"));
  server->shutdown();
  EXPECT_FALSE(pipe_exists("private-pipe"));
}

// A server answers, flushes and closes at once; the client reads the whole answer after the
// server side is gone, much larger than the socket buffers included.
TEST_F(PipeTest, AFlushedReplyIsReadWholeAfterTheServerHasClosed) {
  auto server = PipeServer::create("flush-pipe", {.max_instances = 1});
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  auto accepted = std::async(std::launch::async, [&] { return instance->wait_for_client(); });
  StopOnExit stop{{&*server}};
  auto client = open_with_retry("flush-pipe");
  ASSERT_TRUE(client);
  auto connection = take(accepted);
  ASSERT_TRUE(connection);

  const std::string reply(1 << 20, 'r');
  auto writer = std::async(std::launch::async, [&] {
    auto written = connection->write_all(reply + "\n");
    auto done = connection->flush();
    connection->close();
    return written && done;
  });
  auto line = client->read_line(2 << 20);
  ASSERT_TRUE(line) << line.error().display();
  EXPECT_EQ(line->size(), reply.size() + 1);
  ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(writer.get());
  char byte;
  auto end = client->read(&byte, 1);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().code, ERROR_BROKEN_PIPE);
}

// One instance, clients one after another as fast as they can: each finds the instance free
// or about to free (its last client hung up) and is taken, never refused as busy.
TEST_F(PipeTest, AClientFollowingAnotherAtOnceIsNeverBusy) {
  auto server = PipeServer::create("follow-pipe", {.max_instances = 1});
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  std::thread loop([&instance] {
    for (;;) {
      auto connection = instance->wait_for_client();
      if (!connection) return;
      connection->set_read_timeout(5s);
      auto line = connection->read_line(256);
      if (line) (void)connection->write_all(*line);
    }
  });
  StopOnExit stop{{&*server}};
  std::this_thread::sleep_for(20ms);  // the loop reaches its first wait
  int busy = 0;
  int answered = 0;
  for (int i = 0; i < 300; ++i) {
    auto connection = pipe_open("follow-pipe", {.read_timeout = 5s});
    if (!connection) {
      if (connection.error().code == ERROR_PIPE_BUSY) ++busy;
      continue;
    }
    const std::string text = std::to_string(i) + "\n";
    if (connection->write_all(text) && connection->read_line(256) == text) ++answered;
  }
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(answered, 300);
  server->shutdown();
  loop.join();
}

// A client that waits for an instance whose server never lets its hung-up client go is
// refused as busy when its own open timeout passes; a new instance takes it at once.
TEST_F(PipeTest, AWaitForAnInstanceEndsAtTheOpenTimeoutOrWithANewInstance) {
  auto server = PipeServer::create("held-pipe", {.max_instances = 2});
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  auto accepted = std::async(std::launch::async, [&] { return instance->wait_for_client(); });
  StopOnExit stop{{&*server}};
  auto first = open_with_retry("held-pipe");
  ASSERT_TRUE(first);
  auto served = take(accepted);  // kept open: the instance stays taken
  ASSERT_TRUE(served);
  first->close();

  const auto before = std::chrono::steady_clock::now();
  auto late = pipe_open("held-pipe", {.open_timeout = 300ms});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().code, ERROR_PIPE_BUSY);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 250ms) << "refused without waiting for the instance";

  auto waiting = std::async(std::launch::async, [] { return pipe_open("held-pipe", {.open_timeout = 5s}); });
  std::this_thread::sleep_for(100ms);
  auto second = server->create_instance();
  ASSERT_TRUE(second);
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  auto opened = waiting.get();
  EXPECT_TRUE(opened) << opened.error().display();
}

// A server connection that only writes learns of its client hanging up without writing to
// it, also while bytes the client sent lie unread; closing the connection ends a watch that
// saw nothing.
TEST_F(PipeTest, AWatchedConnectionLearnsOfTheHangUp) {
  auto server = PipeServer::create("watch-pipe", {.max_instances = 2});
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  StopOnExit stop{{&*server}};
  for (const bool client_writes_first : {false, true}) {
    auto accepted = std::async(std::launch::async, [&] { return instance->wait_for_client(); });
    auto client = open_with_retry("watch-pipe");
    ASSERT_TRUE(client) << client.error().display();
    auto connection = take(accepted);
    ASSERT_TRUE(connection) << connection.error().display();
    if (client_writes_first) {
      ASSERT_TRUE(client->write_all("never read\n"));
    }
    std::promise<void> hung_up;
    ASSERT_TRUE(connection->watch_for_hang_up([&hung_up] { hung_up.set_value(); }));
    ASSERT_TRUE(connection->write_all("still here\n"));
    client->close();
    EXPECT_EQ(hung_up.get_future().wait_for(10s), std::future_status::ready) << "the hang-up was not seen";
    connection->close();
  }
  auto accepted = std::async(std::launch::async, [&] { return instance->wait_for_client(); });
  auto client = open_with_retry("watch-pipe");
  ASSERT_TRUE(client);
  auto connection = take(accepted);
  ASSERT_TRUE(connection);
  std::atomic<bool> called{false};
  ASSERT_TRUE(connection->watch_for_hang_up([&called] { called = true; }));
  EXPECT_FALSE(connection->watch_for_hang_up([] {})) << "a second watch on one connection";
  connection->close();  // returns although the client is still there
  EXPECT_FALSE(called.load());
}

// A client that writes at once, without awaiting the server's answer to its open, learns of a
// refusal when it reads; a server that takes the call and answers late, or closes without a
// reply, is not mistaken for a busy one.
TEST_F(PipeTest, AnOpenThatDoesNotAwaitTheAnswer) {
  const PipeClientOptions eager{.open_timeout = 200ms, .read_timeout = 10s, .await_answer = false};
  auto exchange = [&](const char* name) -> std::expected<std::string, SysError> {
    auto client = pipe_open(name, eager);
    if (!client) return std::unexpected(client.error());
    if (auto written = client->write_all("request\n"); !written) return std::unexpected(written.error());
    return client->read_line(256);
  };

  auto absent = PipeServer::create("eager-none");  // no instance at all
  ASSERT_TRUE(absent);
  auto none = exchange("eager-none");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, ERROR_FILE_NOT_FOUND);

  auto server = PipeServer::create("eager-pipe", {.max_instances = 1});
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  StopOnExit stop{{&*server, &*absent}};
  struct Case {
    const char* name;
    std::chrono::milliseconds reply_after;  // past the client's open timeout: late
    std::optional<std::string> reply;       // nullopt: closed without one
    std::string expected;
  };
  const std::vector<Case> cases{
      {"prompt reply", 0ms, "re: request\n", "re: request\n"},
      {"reply later than the open timeout", 600ms, "late\n", "late\n"},
      {"closed without a reply", 0ms, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto served = std::async(std::launch::async, [&] {
      auto connection = instance->wait_for_client();
      if (!connection) return false;
      connection->set_read_timeout(10s);
      auto line = connection->read_line(256);
      std::this_thread::sleep_for(c.reply_after);
      if (c.reply) (void)connection->write_all(*c.reply);
      return line.has_value() && *line == "request\n";
    });
    auto reply = exchange("eager-pipe");
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_EQ(*reply, c.expected);
    ASSERT_EQ(served.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(served.get()) << "the server did not read the request";
  }

  // The one instance is held by a client; the next one is refused as busy when it reads.
  auto taken = std::async(std::launch::async, [&] { return instance->wait_for_client(); });
  auto holder = open_with_retry("eager-pipe");
  ASSERT_TRUE(holder);
  auto held = take(taken);
  ASSERT_TRUE(held);
  auto busy = exchange("eager-pipe");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, ERROR_PIPE_BUSY);
}

TEST_F(PipeTest, FlushEndsWhenThePeerLeavesWithoutReading) {
  auto server = PipeServer::create("leave-pipe", {.max_instances = 1});
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  auto accepted = std::async(std::launch::async, [&] { return instance->wait_for_client(); });
  StopOnExit stop{{&*server}};
  auto client = open_with_retry("leave-pipe");
  ASSERT_TRUE(client);
  auto connection = take(accepted);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->write_all("never read\n"));
  auto flushing = std::async(std::launch::async, [&] { return connection->flush(); });
  std::this_thread::sleep_for(50ms);
  client->close();
  ASSERT_EQ(flushing.wait_for(5s), std::future_status::ready) << "flush hung after the peer left";
}

TEST_F(PipeTest, ClientRefusesAFolderOthersCanWrite) {
  auto server = PipeServer::create("squat-pipe");
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  ASSERT_EQ(::chmod(pipe_dir_.c_str(), 0777), 0);
  auto connection = pipe_open("squat-pipe");
  ::chmod(pipe_dir_.c_str(), 0700);
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().code, ERROR_ACCESS_DENIED);
}

TEST_F(PipeTest, ClosedPeerGivesTheWindowsCodes) {
  auto server = PipeServer::create("gone-pipe", {.max_instances = 1});
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  auto accepted = std::async(std::launch::async, [&] { return instance->wait_for_client(); });
  StopOnExit stop{{&*server}};
  auto client = open_with_retry("gone-pipe");
  ASSERT_TRUE(client);
  auto connection = take(accepted);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->write_all("last words\n"));
  connection->close();

  auto line = client->read_line(8192);  // what was written before the close is still read
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "last words\n");
  char buffer[16];
  auto read = client->read(buffer, sizeof buffer);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, ERROR_BROKEN_PIPE);
  auto empty = client->read_line(8192);  // the end of the stream ends a line, empty here
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  auto write = client->write_all("anyone?\n");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().code, ERROR_NO_DATA);
  client->close();
  auto after_close = client->write_all("x");
  ASSERT_FALSE(after_close);
  EXPECT_EQ(after_close.error().code, ERROR_PIPE_NOT_CONNECTED);
}

TEST_F(PipeTest, ReadsStopAtTheirDeadlineAndLineCap) {
  auto server = PipeServer::create("slow-pipe", {.max_instances = 1});
  ASSERT_TRUE(server);
  auto instance = server->create_instance();
  ASSERT_TRUE(instance);
  auto accepted = std::async(std::launch::async, [&] { return instance->wait_for_client(); });
  StopOnExit stop{{&*server}};
  auto client = pipe_open("slow-pipe", {.read_timeout = 100ms});
  for (auto until = std::chrono::steady_clock::now() + 5s; !client && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
    client = pipe_open("slow-pipe", {.read_timeout = 100ms});
  }
  ASSERT_TRUE(client) << client.error().display();
  auto connection = take(accepted);
  ASSERT_TRUE(connection);

  const auto before = std::chrono::steady_clock::now();
  auto silent = client->read_line(8192);  // a server that never answers
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().code, ERROR_SEM_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 90ms);

  ASSERT_TRUE(connection->write_all("0123456789\nrest\n"));
  auto capped = client->read_line(5);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().code, ERROR_MORE_DATA);
  auto whole = client->read_line(64);  // nothing was lost by the capped read
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, "0123456789\n");
  auto rest = client->read_line(64);
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, "rest\n");
}

TEST_F(PipeTest, SecondServerOfALiveNameIsRefusedAndAStaleSocketIsReplaced) {
  auto first = PipeServer::create("owned-pipe");
  ASSERT_TRUE(first);
  auto second = PipeServer::create("owned-pipe");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, ERROR_ACCESS_DENIED);

  // A server that died leaves its socket file behind; the next server takes the name over.
  Child crashed({peer_program(), "pipe-echo", "stale-pipe", "1"});
  ASSERT_EQ(crashed.read_line(), "ready\n");
  crashed.kill();
  ASSERT_TRUE(std::filesystem::exists(pipe_dir_ + "/stale-pipe"));
  auto replacement = PipeServer::create("stale-pipe", {.max_instances = 1});
  ASSERT_TRUE(replacement) << replacement.error().display();
}

TEST_F(PipeTest, SameUserOnlyRefusesOtherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  auto server = PipeServer::create("mine-pipe", {.max_instances = 1, .same_user_only = false});
  auto guarded = PipeServer::create("guarded-pipe", {.max_instances = 1, .same_user_only = true});
  ASSERT_TRUE(server);
  ASSERT_TRUE(guarded);
  auto open_instance = server->create_instance();
  auto guarded_instance = guarded->create_instance();
  ASSERT_TRUE(open_instance);
  ASSERT_TRUE(guarded_instance);
  auto waiting = std::async(std::launch::async, [&] { return open_instance->wait_for_client(); });
  auto guarded_waiting = std::async(std::launch::async, [&] { return guarded_instance->wait_for_client(); });
  StopOnExit stop{{&*server, &*guarded}};
  // Open the folders and sockets to everyone so only the credential check stands in the way.
  ::chmod(temp_.path().c_str(), 0711);
  ::chmod(pipe_dir_.c_str(), 0711);
  ::chmod((pipe_dir_ + "/mine-pipe").c_str(), 0666);
  ::chmod((pipe_dir_ + "/guarded-pipe").c_str(), 0666);
  std::this_thread::sleep_for(50ms);

  auto reply_as_nobody = [](const char* name) {
    Child client({peer_program(), "as-user", "65534", "pipe-client", name, "hello"});
    std::string line = client.read_line();
    client.wait();
    return line;
  };
  EXPECT_EQ(reply_as_nobody("guarded-pipe"), "error 5\n");
  auto nobody_served = std::async(std::launch::async, [&] { return reply_as_nobody("mine-pipe"); });
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "the other user's client never arrived";
  auto served = waiting.get();
  ASSERT_TRUE(served);
  EXPECT_EQ(pipe_peer_uid(*served), 65534u);
  char buffer[64];
  auto request = served->read(buffer, sizeof buffer);
  ASSERT_TRUE(request);
  ASSERT_TRUE(served->write_all(std::string(buffer, *request)));
  EXPECT_EQ(nobody_served.get(), "hello\n");
  // Root, as the administrator, passes the check.
  auto root_client = pipe_open("guarded-pipe");
  ASSERT_TRUE(root_client) << root_client.error().display();
  ASSERT_EQ(guarded_waiting.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(guarded_waiting.get());
}

}  // namespace
}  // namespace mykestrix::platform
