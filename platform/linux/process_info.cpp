// Process information from /proc: stat for state, parent, CPU times, start and resident set;
// cmdline, exe and the owner of the /proc entry for the rest.
//
// The resident set is the working set. The processes of this process's own uid belong to the
// profile's user, the SID that machine.json names under "user_sid" (none without it), other
// processes of uid 0 to the local system account S-1-5-18, and processes of other users have
// no owner here.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/machine.h"
#include "platform/process.h"
#include "platform/process_info.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

namespace {

constexpr const char* LOCAL_SYSTEM_SID = "S-1-5-18";

// A /proc file whole, or nothing. A process that ends between the open and the read makes
// the read fail (ESRCH): that process is gone, which must not fail the whole listing (a
// stream would throw out of its buffer here).
std::optional<std::string> read_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::uint64_t to_u64(std::string_view text) {
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double monotonic_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::uint64_t boot_time() {
  static const std::uint64_t btime = [] {
    std::ifstream in("/proc/stat");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key) {
      if (key == "btime") {
        in >> value;
        return value;
      }
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::uint64_t{0};
  }();
  return btime;
}

ProcessState state_of(char code) {
  switch (code) {
    case 'R':
      return ProcessState::Running;
    case 'S':
      return ProcessState::Sleeping;
    case 'I':
      return ProcessState::Idle;
    case 'T':
    case 't':
      return ProcessState::Stopped;
    case 'Z':
      return ProcessState::Zombie;
    default:
      return ProcessState::Other;
  }
}

std::optional<std::string> owner_sid(const std::string& proc_dir, const std::optional<std::string>& user_sid) {
  struct stat info {};
  if (::stat(proc_dir.c_str(), &info) != 0) return std::nullopt;
  // The profile's user first: where the programs run as root, root is that user.
  if (info.st_uid == ::getuid()) return user_sid;
  if (info.st_uid == 0) return LOCAL_SYSTEM_SID;
  return std::nullopt;
}

std::vector<std::string> split_cmdline(const std::string& raw) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    auto end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

// Reads one process; `samples` holds the snapshot's CPU samples by ID, and this process's
// sample moves to this reading.
template <typename Samples>
std::optional<ProcessRecord> read_process(std::uint32_t pid, const std::optional<std::string>& user_sid,
                                          Samples& samples) {
  const std::string dir = "/proc/" + std::to_string(pid);
  auto stat_text = read_whole(dir + "/stat");
  if (!stat_text) return std::nullopt;
  // "pid (comm) state ppid ...": comm may itself hold ")".
  const auto open = stat_text->find('(');
  const auto close = stat_text->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > stat_text->size()) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest(*stat_text);
  rest.remove_prefix(close + 2);
  while (!rest.empty()) {
    const auto blank = rest.find(' ');
    fields.push_back(rest.substr(0, blank));
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  if (fields.size() < 22) return std::nullopt;

  static const double ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
  static const std::uint64_t page_size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));

  ProcessRecord record;
  record.pid = pid;
  record.state = fields[0].empty() ? ProcessState::Other : state_of(fields[0][0]);
  if (auto parent = to_u64(fields[1]); parent != 0) record.parent_pid = static_cast<std::uint32_t>(parent);
  const std::uint64_t ticks = to_u64(fields[11]) + to_u64(fields[12]);
  record.start_time =
      boot_time() + static_cast<std::uint64_t>(static_cast<double>(to_u64(fields[19])) / ticks_per_second);
  record.working_set = to_u64(fields[21]) * page_size;

  std::error_code ec;
  fs::path exe = fs::read_symlink(dir + "/exe", ec);
  if (!ec) {
    std::string text = exe.string();
    // A program replaced on disk after it started reads "path (deleted)".
    if (text.ends_with(" (deleted)")) text.resize(text.size() - 10);
    record.name = fs::path(text).filename().string();
    record.exe_path = std::move(text);
  } else {
    record.name = stat_text->substr(open + 1, close - open - 1);
  }
  if (auto raw = read_whole(dir + "/cmdline")) record.cmd = split_cmdline(*raw);
  record.user_sid = owner_sid(dir, user_sid);

  const double now = monotonic_seconds();
  auto& sample = samples[pid];
  if (sample.at > 0 && now > sample.at && ticks >= sample.ticks) {
    const double busy = static_cast<double>(ticks - sample.ticks) / ticks_per_second;
    record.cpu_usage = static_cast<float>(busy / (now - sample.at) * 100.0);
  }
  sample = {ticks, now};
  return record;
}

}  // namespace

void ProcessSnapshot::refresh_all() {
  std::vector<std::uint32_t> pids;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (auto pid = parse_pid(it->path().filename().string())) pids.push_back(*pid);
  }
  std::sort(pids.begin(), pids.end());
  std::vector<ProcessRecord> fresh;
  fresh.reserve(pids.size());
  std::unordered_map<std::uint32_t, CpuSample> kept;
  const auto user_sid = machine_setting("user_sid");
  for (auto pid : pids) {
    if (auto record = read_process(pid, user_sid, samples_)) {
      fresh.push_back(std::move(*record));
      kept[pid] = samples_[pid];
    }
  }
  records_ = std::move(fresh);
  samples_ = std::move(kept);
}

void ProcessSnapshot::refresh(std::span<const std::uint32_t> pids) {
  const auto user_sid = machine_setting("user_sid");
  for (auto pid : pids) {
    auto record = read_process(pid, user_sid, samples_);
    auto it = std::find_if(records_.begin(), records_.end(), [pid](const auto& r) { return r.pid == pid; });
    if (!record) {
      samples_.erase(pid);
      if (it != records_.end()) records_.erase(it);
    } else if (it != records_.end()) {
      *it = std::move(*record);
    } else {
      records_.insert(std::upper_bound(records_.begin(), records_.end(), pid,
                                       [](std::uint32_t p, const ProcessRecord& r) { return p < r.pid; }),
                      std::move(*record));
    }
  }
}

const ProcessRecord* ProcessSnapshot::find(std::uint32_t pid) const {
  auto it = std::find_if(records_.begin(), records_.end(), [pid](const auto& r) { return r.pid == pid; });
  return it == records_.end() ? nullptr : &*it;
}

unsigned logical_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace mykestrix::platform
