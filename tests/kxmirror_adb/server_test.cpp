// The device-server start through its own interface, against the fake adb and the fake device
// server: push, tunnel, app_process command line, sockets, device name, stop.

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "server.h"
#include "test_support.h"
#include "util/net.h"

namespace {

using namespace kxmirror;
using kxtest::fake_phone;
using kxtest::log_capture;
using strings = std::vector<std::string>;

enum class outcome { pending, connected, failed };

struct server_run {
  std::mutex mutex;
  std::condition_variable cond;
  outcome result = outcome::pending;
  bool disconnected = false;

  static void on_failed(vl_server*, void* data) { static_cast<server_run*>(data)->set(outcome::failed); }
  static void on_connected(vl_server*, void* data) { static_cast<server_run*>(data)->set(outcome::connected); }
  static void on_disconnected(vl_server*, void* data) {
    auto* run = static_cast<server_run*>(data);
    std::lock_guard lock(run->mutex);
    run->disconnected = true;
  }

  void set(outcome o) {
    std::lock_guard lock(mutex);
    result = o;
    cond.notify_all();
  }

  outcome wait() {
    std::unique_lock lock(mutex);
    cond.wait_for(lock, std::chrono::seconds(20), [this] { return result != outcome::pending; });
    return result;
  }
};

const vl_server_callbacks callbacks = {server_run::on_failed, server_run::on_connected, server_run::on_disconnected};

constexpr std::uint32_t SCID = 0x1234abcd;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_init();
    params = vl_server_params_from_options(SCID, vistrel_options_default);
    auto [first, last] = kxtest::free_port_range(3);
    params.port_range = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
  }

  // Starts the server and waits for its first callback.
  outcome start() {
    EXPECT_TRUE(vl_server_init(&server, params, &callbacks, &run));
    EXPECT_TRUE(vl_server_start(&server));
    started = true;
    return run.wait();
  }

  // Stops and joins; returns how long the join took.
  std::chrono::milliseconds stop() {
    auto t0 = std::chrono::steady_clock::now();
    vl_server_stop(&server);
    vl_server_join(&server);
    vl_server_destroy(&server);
    started = false;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  }

  void TearDown() override {
    if (started) {
      stop();
    }
    EXPECT_TRUE(kxtest::child_pids().empty()) << "a child process was left behind";
  }

  // The adb call whose words (after the program) begin with prefix.
  std::optional<strings> find_call(const strings& prefix) {
    for (const strings& call : phone.calls()) {
      if (call.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), call.begin())) {
        return call;
      }
    }
    return std::nullopt;
  }

  std::string port(unsigned offset = 0) { return std::to_string(params.port_range.first + offset); }

  log_capture logs;
  fake_phone phone;
  vl_server_params params{};
  vl_server server;
  server_run run;
  bool started = false;
};

const strings APP_PROCESS_PREFIX = {
    "-s",
    "FAKE0001",
    "shell",
    "CLASSPATH=/data/local/tmp/kxmirror-server.jar",
    "app_process",
    "/",
    "com.dorvanta.vistrel.Server",
    "4.0",
    "scid=1234abcd",
    "log_level=info",
};

strings with_prefix(strings tail) {
  strings all = APP_PROCESS_PREFIX;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

TEST_F(ServerTest, ReverseTunnelConnectsTheThreeSocketsAndReadsTheDeviceName) {
  phone.scenario("device_name Pixel Fake 8");
  ASSERT_EQ(start(), outcome::connected);

  EXPECT_STREQ(server.info.device_name, "Pixel Fake 8");
  EXPECT_EQ(server.serial, "FAKE0001");
  EXPECT_NE(server.video_socket, nullptr);
  EXPECT_NE(server.audio_socket, nullptr);
  EXPECT_NE(server.control_socket, nullptr);

  // The video stream really flows: codec id "h264" then a session header of 320x240.
  std::uint8_t head[16];
  ASSERT_EQ(net_recv_all(server.video_socket, head, sizeof(head)), 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), "h264");
  EXPECT_EQ(head[4] & 0x80, 0x80);
  EXPECT_EQ((head[10] << 8) | head[11], 320);
  EXPECT_EQ((head[14] << 8) | head[15], 240);
  std::uint8_t audio_id[4];
  ASSERT_EQ(net_recv_all(server.audio_socket, audio_id, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(audio_id), 4), "opus");

  // What reaches the device: the control socket's bytes.
  const std::uint8_t msg[] = {0x04, 0x01};
  ASSERT_EQ(net_send_all(server.control_socket, msg, sizeof(msg)), 2);

  std::vector<strings> calls = phone.calls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0], (strings{"start-server"}));
  EXPECT_EQ(calls[1], (strings{"devices", "-l"}));
  EXPECT_EQ(calls[2],
            (strings{"-s", "FAKE0001", "push", phone.server_file().string(), "/data/local/tmp/kxmirror-server.jar"}));
  EXPECT_EQ(calls[3], (strings{"-s", "FAKE0001", "reverse", "localabstract:kxmirror_1234abcd", "tcp:" + port()}));
  EXPECT_EQ(calls[4], APP_PROCESS_PREFIX);
  EXPECT_EQ(calls[5], (strings{"-s", "FAKE0001", "reverse", "--remove", "localabstract:kxmirror_1234abcd"}));
  EXPECT_EQ(phone.read("device/data/local/tmp/kxmirror-server.jar"), "fake device server jar\n");

  std::chrono::milliseconds took = stop();
  EXPECT_LT(took.count(), 1000) << "the device server ends by itself when its sockets close";
  EXPECT_TRUE(logs.starting_with("WARN: Killing the server").empty());
  EXPECT_NE(phone.read("server.log").find("exiting"), std::string::npos);
  EXPECT_NE(phone.read("control.log").find("04 01"), std::string::npos);
}

// Reads one 12-byte media header and its payload; false at the end of the stream.
bool read_packet(vl_socket socket, std::uint64_t* pts_flags, std::vector<std::uint8_t>* payload) {
  std::uint8_t header[12];
  if (net_recv_all(socket, header, sizeof(header)) != 12) {
    return false;
  }
  *pts_flags = 0;
  for (int i = 0; i < 8; ++i) {
    *pts_flags = (*pts_flags << 8) | header[i];
  }
  std::uint32_t len = (std::uint32_t(header[8]) << 24) | (header[9] << 16) | (header[10] << 8) | header[11];
  payload->resize(len);
  return net_recv_all(socket, payload->data(), len) == static_cast<ssize_t>(len);
}

TEST_F(ServerTest, ClosedVideoStreamEndsAfterRealH264Packets) {
  phone.scenario("server_mode close-video");
  ASSERT_EQ(start(), outcome::connected);
  std::uint8_t head[16];
  ASSERT_EQ(net_recv_all(server.video_socket, head, sizeof(head)), 16);

  std::uint64_t pts_flags;
  std::vector<std::uint8_t> payload;
  ASSERT_TRUE(read_packet(server.video_socket, &pts_flags, &payload));
  EXPECT_TRUE(pts_flags & (std::uint64_t(1) << 62)) << "configuration packet first";
  ASSERT_GE(payload.size(), 4u);
  EXPECT_EQ(payload[0] | payload[1] | payload[2], 0);  // Annex B start code
  EXPECT_EQ(payload[3], 1);

  int media = 0;
  bool first_is_key = false;
  while (read_packet(server.video_socket, &pts_flags, &payload)) {
    if (media == 0) {
      first_is_key = pts_flags & (std::uint64_t(1) << 61);
    }
    EXPECT_FALSE(pts_flags & (std::uint64_t(1) << 62));
    EXPECT_FALSE(payload.empty());
    ++media;
  }
  EXPECT_EQ(media, 10);
  EXPECT_TRUE(first_is_key);
  EXPECT_NE(phone.read("server.log").find("closing video"), std::string::npos);
}

TEST_F(ServerTest, ParametersFollowInTheirFixedOrder) {
  params.video_bit_rate = 8000000;
  params.audio = false;
  params.video_codec = VL_CODEC_H265;
  params.max_size = 1024;
  params.max_fps = "60";
  params.capture_orientation = VL_ORIENTATION_90;
  params.capture_orientation_lock = VL_ORIENTATION_LOCKED_VALUE;
  params.crop = "1224:1440:0:0";
  params.display_id = 2;
  params.camera_facing = VL_CAMERA_FACING_FRONT;
  params.stay_awake = true;
  params.screen_off_timeout = 300 * 1000000LL;
  params.video_codec_options = "profile=1,level=4096";
  params.video_encoder = "c2.fake.hevc@1";
  params.power_off_on_close = true;
  params.clipboard_autosync = false;
  params.new_display = "";
  params.display_ime_policy = VL_DISPLAY_IME_POLICY_LOCAL;
  params.keep_active = true;
  params.log_level = VL_LOG_LEVEL_DEBUG;
  ASSERT_EQ(start(), outcome::connected);

  strings expected = APP_PROCESS_PREFIX;
  expected[9] = "log_level=debug";
  for (const char* p : {"video_bit_rate=8000000", "audio=false", "video_codec=h265", "max_size=1024", "max_fps=60",
                        "capture_orientation=@90", "crop=1224:1440:0:0", "display_id=2", "camera_facing=front",
                        "stay_awake=true", "screen_off_timeout=300000", "video_codec_options=profile=1,level=4096",
                        "video_encoder=c2.fake.hevc@1", "power_off_on_close=true", "clipboard_autosync=false",
                        "new_display=", "display_ime_policy=local", "keep_active=true"}) {
    expected.push_back(p);
  }
  EXPECT_EQ(find_call({"-s", "FAKE0001", "shell"}), expected);
  EXPECT_EQ(server.audio_socket, nullptr);
  EXPECT_NE(server.video_socket, nullptr);
}

TEST_F(ServerTest, FailedReverseFallsBackToForwardAndTellsTheServer) {
  phone.scenario("fail reverse");
  ASSERT_EQ(start(), outcome::connected);

  EXPECT_TRUE(logs.contains("WARN: 'adb reverse' failed, fallback to 'adb forward'"));
  EXPECT_TRUE(find_call({"-s", "FAKE0001", "forward", "tcp:" + port(), "localabstract:kxmirror_1234abcd"}));
  EXPECT_EQ(find_call({"-s", "FAKE0001", "shell"}), with_prefix({"tunnel_forward=true"}));
  EXPECT_TRUE(find_call({"-s", "FAKE0001", "forward", "--remove", "tcp:" + port()}));
  EXPECT_STREQ(server.info.device_name, "Fake Phone");
  EXPECT_TRUE(server.tunnel.forward);
}

TEST_F(ServerTest, ForwardMovesToTheNextPortWhenOneIsTaken) {
  params.force_adb_forward = true;
  phone.scenario("fail_port " + port());
  ASSERT_EQ(start(), outcome::connected);

  EXPECT_TRUE(logs.contains("WARN: Could not forward port " + port() + ", retrying on " + port(1)));
  EXPECT_TRUE(find_call({"-s", "FAKE0001", "forward", "tcp:" + port(1)}));
  EXPECT_FALSE(find_call({"-s", "FAKE0001", "reverse"})) << "forward was forced";
}

TEST_F(ServerTest, ReverseMovesToTheNextPortWhenTheLocalPortIsTaken) {
  // Someone else listens on the first port of the range.
  vl_socket squatter = net_socket();
  ASSERT_TRUE(net_listen(squatter, IPV4_LOCALHOST, params.port_range.first, 1));
  outcome o = start();
  net_close(squatter);
  ASSERT_EQ(o, outcome::connected);

  EXPECT_TRUE(logs.contains("WARN: Could not listen on port " + port() + ", retrying on " + port(1)));
  EXPECT_TRUE(find_call({"-s", "FAKE0001", "reverse", "localabstract:kxmirror_1234abcd", "tcp:" + port(1)}));
  EXPECT_EQ(find_call({"-s", "FAKE0001", "shell"}), APP_PROCESS_PREFIX);
}

TEST_F(ServerTest, ForwardRetriesUntilALateServerListens) {
  params.force_adb_forward = true;
  phone.scenario("server_mode listen-late");
  ASSERT_EQ(start(), outcome::connected);
  EXPECT_STREQ(server.info.device_name, "Fake Phone");
  EXPECT_TRUE(logs.contains("DEBUG: Remaining connection attempts: 100"));
  EXPECT_TRUE(logs.contains("DEBUG: Remaining connection attempts: 99"));
}

TEST_F(ServerTest, ControlAloneReadsTheDummyByteAndNameFromTheControlSocket) {
  params.force_adb_forward = true;
  params.video = false;
  params.audio = false;
  ASSERT_EQ(start(), outcome::connected);
  EXPECT_EQ(server.video_socket, nullptr);
  EXPECT_EQ(server.audio_socket, nullptr);
  ASSERT_NE(server.control_socket, nullptr);
  EXPECT_STREQ(server.info.device_name, "Fake Phone");
  EXPECT_EQ(find_call({"-s", "FAKE0001", "shell"}), with_prefix({"video=false", "audio=false", "tunnel_forward=true"}));
}

TEST_F(ServerTest, AServerThatIgnoresTheStopIsKilledAfterASecond) {
  phone.scenario("server_mode ignore-stop");
  ASSERT_EQ(start(), outcome::connected);
  std::chrono::milliseconds took = stop();
  EXPECT_GE(took.count(), 900);
  EXPECT_LT(took.count(), 3000);
  EXPECT_TRUE(logs.contains("WARN: Killing the server..."));
  EXPECT_NE(phone.read("server.log").find("ignoring stop"), std::string::npos);
  // TearDown checks that nothing is left running.
}

TEST_F(ServerTest, AServerThatDiesEarlyFailsTheConnection) {
  phone.scenario("server_mode die-early");
  ASSERT_EQ(start(), outcome::failed);
  EXPECT_TRUE(logs.contains("DEBUG: Server terminated"));
  std::lock_guard lock(run.mutex);
  EXPECT_TRUE(run.disconnected);
}

TEST_F(ServerTest, AnUnsafeParameterIsRefusedAndNothingRunsOnTheDevice) {
  for (const char* crop : {"1:2 3", "1:2\t3", "1;reboot", "$(id)"}) {
    SCOPED_TRACE(crop);
    fake_phone fresh;
    server_run r;
    params.crop = crop;
    vl_server s;
    ASSERT_TRUE(vl_server_init(&s, params, &callbacks, &r));
    ASSERT_TRUE(vl_server_start(&s));
    EXPECT_EQ(r.wait(), outcome::failed);
    vl_server_join(&s);
    vl_server_destroy(&s);
    EXPECT_TRUE(logs.contains(std::string("ERROR: Invalid server param: [") + crop + "]"));
    for (const strings& call : fresh.calls()) {
      EXPECT_EQ(std::find(call.begin(), call.end(), "app_process"), call.end());
    }
  }
}

TEST_F(ServerTest, ListingRunsTheServerAndPassesItsOutputThrough) {
  params.list = VL_OPTION_LIST_DISPLAYS;
  params.kill_adb_on_close = true;
  kxtest::fd_capture out(1);
  outcome o = start();
  std::string printed = out.finish();
  ASSERT_EQ(o, outcome::connected);
  vl_server_join(&server);
  vl_server_destroy(&server);
  started = false;

  EXPECT_NE(printed.find("    --display-id=0    (1080x2400)\n"), std::string::npos) << printed;
  EXPECT_EQ(find_call({"-s", "FAKE0001", "shell"}), with_prefix({"list_displays=true"}));
  EXPECT_FALSE(find_call({"-s", "FAKE0001", "reverse"}));
  EXPECT_FALSE(find_call({"kill-server"})) << "a listing run does not kill the adb server";
}

TEST_F(ServerTest, KillAdbOnCloseRunsAfterANormalEndAndAfterAFailure) {
  params.kill_adb_on_close = true;
  ASSERT_EQ(start(), outcome::connected);
  stop();
  EXPECT_TRUE(find_call({"kill-server"}));

  fake_phone failing;
  failing.scenario("fail push");
  server_run r;
  vl_server s;
  ASSERT_TRUE(vl_server_init(&s, params, &callbacks, &r));
  ASSERT_TRUE(vl_server_start(&s));
  EXPECT_EQ(r.wait(), outcome::failed);
  vl_server_join(&s);
  vl_server_destroy(&s);
  EXPECT_EQ(failing.calls().back(), (strings{"kill-server"}));
}

TEST_F(ServerTest, MissingServerFileFailsBeforeAnythingIsPushed) {
  setenv("KXMIRROR_SERVER_PATH", (phone.state() / "absent").c_str(), 1);
  kxtest::fd_capture err(2);
  outcome o = start();
  std::string printed = err.finish();
  ASSERT_EQ(o, outcome::failed);
  EXPECT_NE(printed.find("' does not exist or is not a regular file"), std::string::npos);
  EXPECT_FALSE(find_call({"-s", "FAKE0001", "push"}));
}

TEST_F(ServerTest, TcpipAddressWithPlusDisconnectsThenConnects) {
  params.tcpip = true;
  params.tcpip_dst = "+192.168.1.7:5556";
  ASSERT_EQ(start(), outcome::connected);
  std::vector<strings> calls = phone.calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[1], (strings{"disconnect", "192.168.1.7:5556"}));
  EXPECT_EQ(calls[2], (strings{"connect", "192.168.1.7:5556"}));
  EXPECT_EQ(calls[3][1], "192.168.1.7:5556");
  EXPECT_FALSE(find_call({"devices"})) << "no device list with a known address";
  EXPECT_TRUE(logs.contains("INFO: Connected to 192.168.1.7:5556"));
}

TEST_F(ServerTest, TcpipAddressWithoutPortUsesTheDefaultPort) {
  params.tcpip = true;
  params.tcpip_dst = "192.168.1.7";
  ASSERT_EQ(start(), outcome::connected);
  EXPECT_TRUE(find_call({"connect", "192.168.1.7:5555"}));
  EXPECT_FALSE(find_call({"disconnect"}));
  EXPECT_EQ(server.serial, "192.168.1.7:5555");
}

TEST_F(ServerTest, TcpipOnAUsbDeviceUsesThePortAlreadyEnabled) {
  params.tcpip = true;
  phone.prop("service.adb.tcp.port", "5557\n");
  phone.write("ip_route", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.5\n");
  ASSERT_EQ(start(), outcome::connected);
  EXPECT_TRUE(logs.contains("INFO: TCP/IP mode already enabled on port 5557"));
  EXPECT_TRUE(find_call({"connect", "192.168.1.5:5557"}));
  EXPECT_FALSE(find_call({"-s", "FAKE0001", "tcpip"}));
}

TEST_F(ServerTest, TcpipOnAUsbDeviceEnablesTheDefaultPort) {
  params.tcpip = true;
  phone.write("ip_route", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.5\n");
  ASSERT_EQ(start(), outcome::connected);
  EXPECT_TRUE(find_call({"-s", "FAKE0001", "tcpip", "5555"}));
  EXPECT_TRUE(logs.contains("INFO: TCP/IP mode enabled on port 5555"));
  EXPECT_TRUE(find_call({"connect", "192.168.1.5:5555"}));
}

TEST_F(ServerTest, TcpipWithoutWifiFailsWithDeviceIpNotFound) {
  params.tcpip = true;
  phone.write("ip_route", "10.0.0.0/8 dev rmnet_data0 proto kernel scope link src 10.1.2.3\n");
  ASSERT_EQ(start(), outcome::failed);
  EXPECT_TRUE(logs.contains("ERROR: Device IP not found"));
}

TEST_F(ServerTest, StopDuringAHangingAdbCallEndsTheStartAtOnce) {
  phone.scenario("hang devices");
  ASSERT_TRUE(vl_server_init(&server, params, &callbacks, &run));
  ASSERT_TRUE(vl_server_start(&server));
  started = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::chrono::milliseconds took = stop();
  EXPECT_LT(took.count(), 1000);
  EXPECT_EQ(run.wait(), outcome::failed);
}

}  // namespace
