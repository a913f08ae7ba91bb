// Sockets over the loopback: exact reads, interruption that really wakes blocked calls, and no
// SIGPIPE.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"
#include "util/net.h"
#include "util/net_intr.h"

namespace {

using namespace kxmirror;
using clock_type = std::chrono::steady_clock;

// A listening socket on a free loopback port, with a connected pair.
struct loopback {
  vl_socket server = nullptr;
  vl_socket client = nullptr;
  vl_socket accepted = nullptr;
  std::uint16_t port = 0;

  loopback() {
    net_init();
    port = static_cast<std::uint16_t>(kxtest::free_port_range(1).first);
    server = net_socket();
    EXPECT_TRUE(net_listen(server, IPV4_LOCALHOST, port, 1));
  }

  void connect_pair() {
    client = net_socket();
    EXPECT_TRUE(net_connect(client, IPV4_LOCALHOST, port));
    accepted = net_accept(server);
    EXPECT_NE(accepted, nullptr);
  }

  ~loopback() {
    for (vl_socket s : {server, client, accepted}) {
      if (s) {
        net_close(s);
      }
    }
  }
};

TEST(Net, RecvAllReturnsWhatArrivedBeforeThePeerClosed) {
  loopback l;
  l.connect_pair();
  char ten[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  ASSERT_EQ(net_send_all(l.client, ten, sizeof(ten)), 10);
  net_close(l.client);
  l.client = nullptr;
  char buf[64];
  EXPECT_EQ(net_recv_all(l.accepted, buf, sizeof(buf)), 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
}

TEST(Net, RecvAllWaitsForEveryByte) {
  loopback l;
  l.connect_pair();
  std::thread writer([&] {
    for (char c : std::string("abcd")) {
      net_send_all(l.client, &c, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  char buf[4];
  EXPECT_EQ(net_recv_all(l.accepted, buf, 4), 4);
  writer.join();
  EXPECT_EQ(std::string(buf, 4), "abcd");
}

TEST(Net, SendAllOfNothingIsZero) {
  loopback l;
  l.connect_pair();
  EXPECT_EQ(net_send_all(l.client, "", 0), 0);
}

TEST(Net, WritingToAGonePeerFailsWithoutKillingTheProcess) {
  loopback l;
  l.connect_pair();
  net_close(l.accepted);
  l.accepted = nullptr;
  std::vector<char> chunk(65536, 'x');
  ssize_t last = 0;
  for (int i = 0; i < 100 && last != -1; ++i) {
    last = net_send_all(l.client, chunk.data(), chunk.size());
  }
  EXPECT_EQ(last, -1);
}

TEST(Net, InterruptingTwiceShutsOnceAndBothSucceed) {
  loopback l;
  l.connect_pair();
  EXPECT_TRUE(net_interrupt(l.client));
  EXPECT_TRUE(net_interrupt(l.client));
  char c;
  EXPECT_LE(net_recv(l.client, &c, 1), 0);
  // The peer sees the end of the stream.
  EXPECT_EQ(net_recv(l.accepted, &c, 1), 0);
}

TEST(Net, InterruptWakesABlockedAcceptAndABlockedRecv) {
  loopback l;
  l.connect_pair();
  vl_intr accept_intr;
  vl_intr recv_intr;
  vl_intr_init(&accept_intr);
  vl_intr_init(&recv_intr);
  vl_socket accepted = reinterpret_cast<vl_socket>(1);
  ssize_t received = 1;
  auto t0 = clock_type::now();
  std::thread acceptor([&] { accepted = net_accept_intr(&accept_intr, l.server); });
  std::thread receiver([&] {
    char buf[8];
    received = net_recv_all_intr(&recv_intr, l.accepted, buf, sizeof(buf));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  vl_intr_interrupt(&accept_intr);
  vl_intr_interrupt(&recv_intr);
  acceptor.join();
  receiver.join();
  EXPECT_LT(clock_type::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(accepted, nullptr);
  EXPECT_LE(received, 0);
  vl_intr_destroy(&accept_intr);
  vl_intr_destroy(&recv_intr);
}

TEST(Net, CallsAfterTheInterruptorTriggeredFailWithoutBlocking) {
  loopback l;
  vl_intr intr;
  vl_intr_init(&intr);
  vl_intr_interrupt(&intr);
  auto t0 = clock_type::now();
  EXPECT_EQ(net_accept_intr(&intr, l.server), nullptr);
  vl_socket s = net_socket();
  EXPECT_FALSE(net_connect_intr(&intr, s, IPV4_LOCALHOST, l.port));
  char c;
  EXPECT_EQ(net_recv_intr(&intr, s, &c, 1), -1);
  EXPECT_LT(clock_type::now() - t0, std::chrono::milliseconds(500));
  net_close(s);
  vl_intr_destroy(&intr);
}

TEST(Net, ListeningOnATakenPortFails) {
  loopback l;
  kxtest::log_capture logs;
  vl_socket other = net_socket();
  EXPECT_FALSE(net_listen(other, IPV4_LOCALHOST, l.port, 1));
  net_close(other);
  EXPECT_EQ(logs.starting_with("ERROR: bind: [98] ").size(), 1u);
}

TEST(Net, ParsesDottedDecimalAddresses) {
  kxtest::log_capture logs;
  EXPECT_EQ(net_parse_ipv4("127.0.0.1"), 0x7F000001u);
  EXPECT_EQ(net_parse_ipv4("192.168.1.7"), 0xC0A80107u);
  EXPECT_EQ(net_parse_ipv4("256.1.1.1"), std::nullopt);
  EXPECT_EQ(net_parse_ipv4("localhost"), std::nullopt);
  EXPECT_TRUE(logs.contains("ERROR: Invalid IPv4 address: localhost"));
}

}  // namespace
