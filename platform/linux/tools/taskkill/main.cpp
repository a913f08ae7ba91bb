// taskkill.exe: /PID n and /IM name (both repeatable, '*' as a wildcard in names), /F to end
// by force, /T for the process with all its descendants. Windows ends a console program
// only by force, and every process here is one, so without /F nothing is ended and each
// target answers taskkill's "only forcefully" reason. Exit codes: 0 all ended, 128 a
// target not found, 1 a target that could not be ended or a usage error.
//
// Never ends process 1, itself or one of its own ancestors (the caller that waits for it):
// those answer "Access is denied." as protected processes do on Windows, and with /T their
// descendants are left alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace mp = mykestrix::platform;

namespace {

constexpr std::uint32_t EXIT_OK = 0;
constexpr std::uint32_t EXIT_FAILED = 1;
constexpr std::uint32_t EXIT_NOT_FOUND = 128;

struct Request {
  std::vector<std::string> pids;  // as written, so "not found" echoes the caller's text
  std::vector<std::string> images;
  bool force = false;
  bool tree = false;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// Case-insensitive match with '*' standing for any run of characters.
bool matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && lower(pattern[p]) == lower(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void usage_error(const std::string& text) {
  std::fprintf(stderr, "ERROR: %s\nType \"TASKKILL /?\" for usage.\n", text.c_str());
  mp::exit_process(EXIT_FAILED);
}

Request parse(int argc, char** argv) {
  Request request;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const std::string key = lowered(arg);
    const bool is_switch = !key.empty() && (key[0] == '/' || key[0] == '-');
    const std::string name = is_switch ? key.substr(1) : key;
    if (is_switch && (name == "pid" || name == "im")) {
      if (i + 1 >= argc) usage_error("Invalid syntax. Value expected for '/" + std::string(arg.substr(1)) + "'.");
      (name == "pid" ? request.pids : request.images).emplace_back(argv[++i]);
    } else if (is_switch && name == "f") {
      request.force = true;
    } else if (is_switch && name == "t") {
      request.tree = true;
    } else {
      usage_error("Invalid argument/option - '" + std::string(arg) + "'.");
    }
  }
  if (request.pids.empty() && request.images.empty())
    usage_error("Invalid syntax. Neither /FI nor /PID nor /IM were specified.");
  return request;
}

class Killer {
 public:
  Killer(std::vector<mp::ProcessEntry> table, bool force) : table_(std::move(table)), force_(force) {
    for (const auto& p : table_) by_pid_[p.pid] = &p;
    // This process and the chain of callers waiting for it.
    for (std::uint32_t pid = mp::current_process_id(); pid != 0 && protected_.insert(pid).second;) {
      auto it = by_pid_.find(pid);
      pid = it == by_pid_.end() ? 0 : it->second->parent_pid;
    }
    protected_.insert(1);
  }

  const std::vector<mp::ProcessEntry>& table() const { return table_; }
  bool known(std::uint32_t pid) const { return by_pid_.count(pid) != 0; }
  std::uint32_t exit_code() const { return failed_ ? EXIT_FAILED : (not_found_ ? EXIT_NOT_FOUND : EXIT_OK); }

  void not_found(const std::string& what) {
    std::fprintf(stderr, "ERROR: The process \"%s\" not found.\n", what.c_str());
    not_found_ = true;
  }

  // Ends pid (its descendants first with /T); `image` names it in the texts of /IM.
  void end(std::uint32_t pid, const std::string& image, bool tree) {
    // A protected root is refused before its tree is walked: process 1's descendants are
    // every process, the caller's chain included.
    if (tree && !protected_.count(pid)) {
      for (const auto& p : table_)
        if (p.parent_pid == pid && p.pid != pid) end_child(p.pid, pid);
    }
    report(pid, attempt(pid), [&] {
      if (image.empty())
        std::printf("SUCCESS: The process with PID %u has been terminated.\n", pid);
      else
        std::printf("SUCCESS: The process \"%s\" with PID %u has been terminated.\n", image.c_str(), pid);
    });
  }

 private:
  void end_child(std::uint32_t pid, std::uint32_t parent) {
    for (const auto& p : table_)
      if (p.parent_pid == pid && p.pid != pid) end_child(p.pid, pid);
    report(pid, attempt(pid), [&] {
      std::printf("SUCCESS: The process with PID %u (child process of PID %u) has been terminated.\n", pid, parent);
    });
  }

  // nullopt: ended; else the reason it was not.
  std::optional<std::string> attempt(std::uint32_t pid) {
    if (!done_.insert(pid).second) return std::nullopt;
    if (protected_.count(pid)) return mp::system_message(mp::ERROR_ACCESS_DENIED);
    if (!force_) return "This process can only be terminated forcefully (with /F option).";
    if (auto killed = mp::kill_process(pid); !killed) {
      // Gone since the snapshot: it has ended all the same.
      if (killed.error().code == mp::ERROR_INVALID_PARAMETER) return std::nullopt;
      return killed.error().message;
    }
    return std::nullopt;
  }

  template <typename Success>
  void report(std::uint32_t pid, const std::optional<std::string>& reason, Success success) {
    if (!reason) {
      success();
      return;
    }
    std::fprintf(stderr, "ERROR: The process with PID %u could not be terminated.\nReason: %s\n", pid, reason->c_str());
    failed_ = true;
  }

  std::vector<mp::ProcessEntry> table_;
  bool force_;
  std::map<std::uint32_t, const mp::ProcessEntry*> by_pid_;
  std::set<std::uint32_t> protected_;
  std::set<std::uint32_t> done_;
  bool failed_ = false;
  bool not_found_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const Request request = parse(argc, argv);
  auto table = mp::list_processes();
  if (!table) {
    std::fprintf(stderr, "ERROR: %s\n", table.error().message.c_str());
    mp::exit_process(EXIT_FAILED);
  }
  Killer killer(std::move(*table), request.force);
  for (const std::string& text : request.pids) {
    const auto pid = mp::parse_pid(text);
    if (!pid || !killer.known(*pid)) {
      killer.not_found(text);
      continue;
    }
    killer.end(*pid, "", request.tree);
  }
  for (const std::string& image : request.images) {
    std::vector<std::uint32_t> hits;
    for (const auto& p : killer.table())
      if (matches(image, p.name) && p.pid != mp::current_process_id()) hits.push_back(p.pid);
    if (hits.empty()) {
      killer.not_found(image);
      continue;
    }
    for (std::uint32_t pid : hits) {
      auto it = std::find_if(killer.table().begin(), killer.table().end(), [&](const auto& p) { return p.pid == pid; });
      killer.end(pid, it->name, request.tree);
    }
  }
  std::fflush(stdout);
  mp::exit_process(killer.exit_code());
}
