// get_system_stats with this machine's live readings: the real helper, its hardware-monitor
// stand-in reading /proc and /sys on every request, the statistics built and encoded, one
// connection per request. The peer, in alternating rounds of the same run: a bare AF_UNIX
// round trip (answering as many bytes) plus reading, each time, every file a live report
// reads: the same /proc and /sys files (as a trace of the stand-in lists them), folder
// listings and the used space of mounted disks. Goal: within 1.5 times the peer. Exits 1
// when the goal is missed.
#include <fcntl.h>
#include <glob.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/common/interleaved.h"
#include "tests/helper_service/helper_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace mykestrix;

constexpr int kRounds = 15;
constexpr int kRequestsPerRound = 20;

// Every path the patterns match, in order.
std::vector<std::string> expand(const std::vector<std::string>& patterns) {
  std::vector<std::string> paths;
  for (const auto& pattern : patterns) {
    glob_t found{};
    if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
      for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
    ::globfree(&found);
  }
  return paths;
}

// The files a live report reads, the folders it lists and the mount points it measures.
struct LiveSources {
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::vector<std::string> mounts;
};

LiveSources live_sources() {
  LiveSources s;
  const std::string cpu = "/sys/devices/system/cpu/cpu[0-9]*";
  const std::string disk = "/sys/block/*";
  const std::string net = "/sys/class/net/*";
  s.files = expand({
      "/proc/cpuinfo", "/proc/stat", "/proc/meminfo", "/proc/self/mountinfo", cpu + "/online",
      cpu + "/topology/physical_package_id", cpu + "/topology/core_id", cpu + "/cpufreq/scaling_cur_freq",
      "/sys/devices/cpu_core/cpus", "/sys/devices/cpu_atom/cpus", "/sys/class/hwmon/hwmon*/name",
      "/sys/class/hwmon/hwmon*/*_input", "/sys/class/hwmon/hwmon*/*_label", "/sys/class/powercap/intel-rapl:*/name",
      "/sys/class/powercap/intel-rapl:*/energy_uj", "/sys/class/powercap/intel-rapl:*/max_energy_range_uj",
      "/sys/devices/system/edac/mc/mc*/dimm*/size", "/sys/devices/system/edac/mc/mc*/dimm*/dimm_label",
      disk + "/stat", disk + "/size", disk + "/dev", disk + "/removable", disk + "/serial", disk + "/queue/rotational",
      disk + "/device/model", disk + "/device/serial", disk + "/device/firmware_rev", disk + "/device/rev",
      disk + "/*[0-9]/partition", disk + "/*[0-9]/dev", net + "/type", net + "/statistics/rx_bytes",
      net + "/statistics/tx_bytes", net + "/speed", "/sys/class/power_supply/*/type",
      "/sys/class/drm/card*/device/vendor", "/sys/class/drm/card*/device/device", "/sys/class/dmi/id/board_name",
  });
  s.folders = expand({"/sys/devices/system/cpu", "/sys/class/hwmon", "/sys/class/hwmon/hwmon*", "/sys/block", disk,
                      "/sys/class/net", "/sys/class/power_supply", "/sys/class/drm", "/sys/class/powercap",
                      "/sys/devices/system/edac/mc"});
  // The used space is measured on the file systems of disks: mounts of a /dev device.
  std::ifstream mountinfo("/proc/self/mountinfo");
  for (std::string line; std::getline(mountinfo, line);) {
    std::istringstream words(line);
    std::string id, parent, device, root, point, word;
    if (!(words >> id >> parent >> device >> root >> point)) continue;
    while (words >> word && word != "-") {
    }
    std::string type, source;
    if (words >> type >> source && source.starts_with("/dev/")) s.mounts.push_back(point);
  }
  return s;
}

std::size_t read_all(const LiveSources& s) {
  std::size_t bytes = 0;
  char buffer[65536];
  for (const auto& file : s.files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes += static_cast<std::size_t>(got);
    ::close(fd);
  }
  for (const auto& folder : s.folders) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
      ++bytes;
  }
  for (const auto& point : s.mounts) {
    struct statvfs vfs {};
    if (::statvfs(point.c_str(), &vfs) == 0) ++bytes;
  }
  return bytes;
}

// A bare AF_UNIX server answering each connection's request line with a reply of `reply_size`
// bytes, on a thread of its own, as the helper answers one request per connection.
class BareServer {
 public:
  BareServer(const std::filesystem::path& path, std::size_t reply_size) : path_(path), reply_(reply_size, 'r') {
    reply_.back() = '\n';
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 16) == 0;
    if (ok_) thread_ = std::thread([this] { serve(); });
  }
  ~BareServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
  }
  bool ok() const { return ok_; }

  // One request as plain socket calls make it.
  bool round_trip(const std::string& request) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool done = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string line;
    char chunk[65536];
    while (done && line.find('\n') == std::string::npos) {
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) done = false;
      if (got > 0) line.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return done;
  }

 private:
  void serve() {
    while (!stop_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      char chunk[4096];
      std::string line;
      while (line.find('\n') == std::string::npos) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        line.append(chunk, static_cast<std::size_t>(got));
      }
      (void)::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }
  std::filesystem::path path_;
  std::string reply_;
  int listener_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

int main() {
  test::HelperHarness harness;  // no hwmon settings: the stand-in reads this machine from /
  test::HelperChild helper(harness.args(), harness.machine().root());
  const privileged::PrivilegedRequest stats_request{privileged::request::GetSystemStats{}};
  auto reply = test::exchange(harness.pipe_name(), harness.token(), stats_request);
  if (!reply || std::holds_alternative<privileged::response::Error>(*reply)) {
    std::fprintf(stderr, "live stats bench: %s\n",
                 reply ? privileged::debug_response(*reply).c_str() : reply.error().c_str());
    return 1;
  }
  const std::string answer = privileged::debug_response(*reply);

  const LiveSources sources = live_sources();
  BareServer bare(harness.machine().root() / "bare.sock", answer.size());
  if (!bare.ok()) return 1;
  const std::string request_line = std::string(R"({"token":")") + harness.token() + R"(","request":{"type":"get_system_stats"}})" "\n";

  const auto ours = [&] {
    bool ok = true;
    const double seconds = bench::seconds_of([&] {
      for (int i = 0; i < kRequestsPerRound && ok; ++i) {
        auto r = test::exchange(harness.pipe_name(), harness.token(), stats_request);
        ok = r && !std::holds_alternative<privileged::response::Error>(*r);
      }
    });
    return ok ? seconds / kRequestsPerRound : -1;
  };
  const auto peer = [&] {
    bool ok = true;
    const double seconds = bench::seconds_of([&] {
      for (int i = 0; i < kRequestsPerRound && ok; ++i) ok = bare.round_trip(request_line) && read_all(sources) > 0;
    });
    return ok ? seconds / kRequestsPerRound : -1;
  };
  const auto run = bench::interleave(kRounds, ours, peer);
  std::printf("(the peer reads %zu files, lists %zu folders and measures %zu mount points; the answer is %zu bytes)\n",
              sources.files.size(), sources.folders.size(), sources.mounts.size(), answer.size());
  const bool within =
      run.ok && bench::report("get_system_stats, live", "bare round trip + the same reads", run.sides, 1.5);

  (void)test::exchange(harness.pipe_name(), harness.token(), privileged::request::Shutdown{});
  return helper.wait_for_exit(10s) == 0 && within ? 0 : 1;
}
