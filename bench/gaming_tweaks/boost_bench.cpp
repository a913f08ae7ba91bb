// A game-boost tweak applied and then reverted through the real helper's pipe, one connection
// per request as the application makes them, against a ping in the same run: the registry
// write is the only work a boost request adds. Measured quiet (goal: a boost request within
// 3 pings) and while this bench keeps the disk busy with a 1 GiB write synced as it goes
// (goal: within 5 pings); the file is removed afterwards. Exits 1 when a goal is missed.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench/common/interleaved.h"
#include "tests/helper_service/helper_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace mykestrix;
namespace rq = privileged::request;

constexpr int kRounds = 21;
constexpr int kRequestsPerRound = 100;

bool ask(const test::HelperHarness& harness, const privileged::PrivilegedRequest& request) {
  auto reply = test::exchange(harness.pipe_name(), harness.token(), request);
  if (reply && !std::holds_alternative<privileged::response::Error>(*reply)) return true;
  std::fprintf(stderr, "boost bench: %s\n", reply ? privileged::debug_response(*reply).c_str() : reply.error().c_str());
  return false;
}

// Seconds per request of one round of pings.
double pings(const test::HelperHarness& harness) {
  bool ok = true;
  const double seconds = bench::seconds_of([&] {
    for (int i = 0; i < kRequestsPerRound && ok; ++i) ok = ask(harness, rq::Ping{});
  });
  return ok ? seconds / kRequestsPerRound : -1;
}

// Seconds per request of one round of applies and reverts (half of each).
double boosts(const test::HelperHarness& harness) {
  bool ok = true;
  const double seconds = bench::seconds_of([&] {
    for (int i = 0; i < kRequestsPerRound / 2 && ok; ++i) {
      ok = ask(harness, rq::ApplyGameBoostTweak{"gpu-priority-high"}) &&
           ask(harness, rq::RevertGameBoostTweak{"gpu-priority-high"});
    }
  });
  return ok ? seconds / kRequestsPerRound : -1;
}

// Writes up to 1 GiB into `file` in 1 MiB pieces, syncing every 64 MiB, until done or told
// to stop; the file is removed at the end either way.
class DiskLoad {
 public:
  explicit DiskLoad(std::filesystem::path file) : file_(std::move(file)), thread_([this] { run(); }) {}
  DiskLoad(const DiskLoad&) = delete;
  DiskLoad& operator=(const DiskLoad&) = delete;
  ~DiskLoad() {
    stop_ = true;
    thread_.join();
    std::error_code ec;
    std::filesystem::remove(file_, ec);
  }
  // MiB written so far.
  int written() const { return written_; }

 private:
  void run() {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string piece(1 << 20, 'x');
    while (!stop_ && written_ < 1024) {
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
      if (++written_ % 64 == 0) ::fsync(fd);
    }
    ::fsync(fd);
    ::close(fd);
  }
  std::filesystem::path file_;
  std::atomic<bool> stop_{false};
  std::atomic<int> written_{0};
  std::thread thread_;
};

}  // namespace

int main() {
  test::HelperHarness harness;
  // The boost values lie under HKEY_LOCAL_MACHINE: the helper runs elevated, as it is started.
  harness.machine().set_setting("elevated", true);
  test::HelperChild helper(harness.args(), harness.machine().root());
  if (!ask(harness, rq::Ping{})) return 1;

  auto quiet = bench::interleave(kRounds, [&] { return boosts(harness); }, [&] { return pings(harness); });
  bool within = quiet.ok && bench::report("game boost request, quiet", "ping", quiet.sides, 3.0);

  bench::Interleaved busy;
  int written = 0;
  {
    DiskLoad load(harness.machine().root() / "disk-load.bin");
    busy = bench::interleave(kRounds, [&] { return boosts(harness); }, [&] { return pings(harness); });
    written = load.written();
  }
  std::printf("(the disk load wrote %d MiB while the busy rounds ran)\n", written);
  within = busy.ok && bench::report("game boost request, disk busy", "ping", busy.sides, 5.0) && within;

  (void)test::exchange(harness.pipe_name(), harness.token(), rq::Shutdown{});
  return helper.wait_for_exit(10s) == 0 && within ? 0 : 1;
}
