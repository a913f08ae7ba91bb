// The process list, existence and termination: the real ones of this machine, from /proc.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/linux/process_spawn.h"
#include "platform/linux/sys_error_linux.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

namespace {

struct ProcStat {
  char state = '?';
  std::uint32_t parent_pid = 0;
  std::uint64_t start_time = 0;  // clock ticks after boot (field 22)
  std::string comm;
};

// /proc/<pid>/stat is "pid (comm) state ppid ...", where comm may itself hold ")".
std::optional<ProcStat> read_stat(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) return std::nullopt;
  ProcStat stat;
  stat.comm = text.substr(open + 1, close - open - 1);
  stat.state = text[close + 2];
  const char* begin = text.data() + close + 4;
  const char* end = text.data() + text.size();
  begin = std::from_chars(begin, end, stat.parent_pid).ptr;
  // After ppid come fields 5 to 21, then the start time.
  for (int field = 5; field <= 22 && begin < end; ++field) {
    while (begin < end && *begin == ' ') ++begin;
    if (field == 22) {
      std::from_chars(begin, end, stat.start_time);
      break;
    }
    while (begin < end && *begin != ' ') ++begin;
  }
  return stat;
}

}  // namespace

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

fs::path current_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

std::expected<std::vector<ProcessEntry>, SysError> list_processes() {
  std::error_code ec;
  std::vector<ProcessEntry> entries;
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    auto pid = parse_pid(it->path().filename().string());
    if (!pid) continue;
    auto stat = read_stat(*pid);
    if (!stat) continue;  // ended while we looked
    // An ended process nobody has reaped yet is not running; Windows lists no such entry.
    if (stat->state == 'Z' || stat->state == 'X') continue;
    ProcessEntry entry;
    entry.pid = *pid;
    entry.parent_pid = stat->parent_pid;
    entry.start_time = stat->start_time;
    std::error_code link_ec;
    fs::path exe = fs::read_symlink(it->path() / "exe", link_ec);
    if (!link_ec) {
      std::string text = exe.string();
      // A program replaced on disk after it started reads "path (deleted)".
      if (text.ends_with(" (deleted)")) text.resize(text.size() - 10);
      entry.exe_path = text;
      entry.name = fs::path(text).filename().string();
    } else {
      entry.name = stat->comm;
    }
    entries.push_back(std::move(entry));
  }
  if (ec) return std::unexpected(sys_error_from_errno(ec.value()));
  return entries;
}

bool process_exists(std::uint32_t pid) {
  if (pid == 0) return false;
  auto stat = read_stat(pid);
  return stat && stat->state != 'Z' && stat->state != 'X';
}

std::optional<std::uint64_t> process_start_time(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  auto stat = read_stat(pid);
  if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
  return stat->start_time;
}

std::expected<void, SysError> kill_process(std::uint32_t pid) {
  // 0 and values beyond pid_t would address process groups; 1 is init.
  if (pid <= 1 || pid > 0x3FFFFFFFu)
    return std::unexpected(sys_error(pid == 1 ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER));
  if (!process_exists(pid)) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
    return std::unexpected(sys_error(errno == ESRCH ? ERROR_INVALID_PARAMETER : windows_code_from_errno(errno)));
  }
  return {};
}

namespace detail {

std::optional<std::uint64_t> any_start_time(std::uint32_t pid) {
  auto stat = read_stat(pid);
  if (!stat) return std::nullopt;
  return stat->start_time;
}

void kill_tree(std::uint32_t root) {
  // The descendants are found before anything is ended: a process whose parent is gone is
  // handed to another parent and could no longer be told apart.
  std::vector<std::uint32_t> tree{root};
  if (auto table = list_processes()) {
    for (std::size_t i = 0; i < tree.size(); ++i)
      for (const auto& entry : *table)
        if (entry.parent_pid == tree[i] && entry.pid != root) tree.push_back(entry.pid);
  }
  for (std::uint32_t pid : tree) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace detail

}  // namespace mykestrix::platform
