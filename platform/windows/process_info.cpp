// Process information: ids, parents and names from a Toolhelp snapshot; for each process that
// can be opened, its times (GetProcessTimes), working set (GetProcessMemoryInfo), owner (the
// token's user), program path and the command line its process parameters hold.
#include "platform/windows/win32.h"

#include <psapi.h>
#include <sddl.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/process.h"
#include "platform/process_info.h"
#include "platform/windows/process_launch.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

using windows::from_wide;
using windows::Handle;

namespace {

// FILETIME ticks (100 ns since 1601-01-01) at 1970-01-01.
constexpr std::uint64_t UNIX_EPOCH_TICKS = 116444736000000000ULL;
constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;

struct Listed {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string name;
};

// Every process of the machine as the snapshot sees it, ascending by id; nothing when no
// snapshot can be taken.
std::vector<Listed> list_all() {
  std::vector<Listed> listed;
  Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return listed;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    listed.push_back({entry.th32ProcessID, entry.th32ParentProcessID, from_wide(entry.szExeFile)});
  }
  std::ranges::sort(listed, {}, &Listed::pid);
  return listed;
}

std::uint64_t ticks_of(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The process with the most rights the caller may have on it: the command line needs its
// memory read, the rest only the limited query right. Empty for a process that has ended
// (an ended one stays open while anyone holds a handle to it).
Handle open_for_query(std::uint32_t pid, bool& can_read_memory) {
  Handle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, pid));
  can_read_memory = static_cast<bool>(process);
  if (!process) process = Handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (process && ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) process.reset();
  return process;
}

template <typename T>
bool read_remote(HANDLE process, const void* address, T& out) {
  SIZE_T got = 0;
  return ::ReadProcessMemory(process, address, &out, sizeof(out), &got) && got == sizeof(out);
}

// The command line the process was started with, from its process parameters: the PEB names
// them, and they hold the text the process itself reads with GetCommandLineW.
std::optional<std::wstring> command_line_of(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  ULONG length = 0;
  if (::NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic), &length) < 0 ||
      !basic.PebBaseAddress) {
    return std::nullopt;
  }
  const auto* peb = reinterpret_cast<const std::byte*>(basic.PebBaseAddress);
  PRTL_USER_PROCESS_PARAMETERS parameters = nullptr;
  if (!read_remote(process, peb + offsetof(PEB, ProcessParameters), parameters) || !parameters) return std::nullopt;
  UNICODE_STRING line{};
  const auto* base = reinterpret_cast<const std::byte*>(parameters);
  if (!read_remote(process, base + offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine), line)) return std::nullopt;
  if (line.Length == 0 || !line.Buffer) return std::wstring();
  std::wstring text(line.Length / sizeof(wchar_t), L'\0');
  SIZE_T got = 0;
  if (!::ReadProcessMemory(process, line.Buffer, text.data(), text.size() * sizeof(wchar_t), &got)) return std::nullopt;
  text.resize(got / sizeof(wchar_t));
  return text;
}

// The SID of the token's user in its S-1-... form.
std::optional<std::string> owner_sid(HANDLE process) {
  HANDLE token_handle = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token_handle)) return std::nullopt;
  Handle token(token_handle);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<std::byte> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &text)) return std::nullopt;
  std::string sid = from_wide(text);
  ::LocalFree(text);
  return sid;
}

struct Read {
  ProcessRecord record;
  std::optional<std::uint64_t> busy_ticks;  // user + kernel time, when it could be read
  double at = 0;                            // monotonic seconds of that reading
};

// Reads one listed process. One that cannot be opened (the system's own, another user's)
// keeps its id, parent and name; one that has ended since the listing is left out.
std::optional<Read> read_listed(const Listed& listed) {
  Read out;
  ProcessRecord& record = out.record;
  record.pid = listed.pid;
  record.name = listed.name;
  if (listed.parent_pid != 0) record.parent_pid = listed.parent_pid;
  // Windows has no per-process state to show: every listed process runs.
  record.state = ProcessState::Running;
  bool can_read_memory = false;
  Handle process = open_for_query(listed.pid, can_read_memory);
  if (!process) {
    // The idle process (id 0) can never be opened and always runs.
    if (listed.pid != 0 && !process_exists(listed.pid)) return std::nullopt;
    return out;
  }
  FILETIME created{}, exited{}, kernel{}, user{};
  if (::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
    const std::uint64_t start = ticks_of(created);
    record.start_time = start > UNIX_EPOCH_TICKS ? (start - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND : 0;
    out.busy_ticks = ticks_of(kernel) + ticks_of(user);
    out.at = monotonic_seconds();
  }
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  if (::GetProcessMemoryInfo(process.get(), &memory, sizeof(memory))) {
    record.working_set = memory.WorkingSetSize;
  }
  if (std::string path = windows::image_path(process.get()); !path.empty()) record.exe_path = std::move(path);
  if (can_read_memory) {
    if (auto line = command_line_of(process.get()); line && !line->empty()) {
      record.cmd = split_windows_command_line(from_wide(*line));
    }
  }
  record.user_sid = owner_sid(process.get());
  return out;
}

// The CPU use since the sample, in percent of one logical CPU; the sample moves to this reading.
template <typename Sample>
float cpu_since(Sample& sample, const Read& read) {
  if (!read.busy_ticks) {
    sample = {};
    return 0;
  }
  float usage = 0;
  if (sample.at > 0 && read.at > sample.at && *read.busy_ticks >= sample.ticks) {
    const double busy = static_cast<double>(*read.busy_ticks - sample.ticks) / static_cast<double>(TICKS_PER_SECOND);
    usage = static_cast<float>(busy / (read.at - sample.at) * 100.0);
  }
  sample = {*read.busy_ticks, read.at};
  return usage;
}

}  // namespace

void ProcessSnapshot::refresh_all() {
  std::vector<ProcessRecord> fresh;
  std::unordered_map<std::uint32_t, CpuSample> kept;
  for (const Listed& listed : list_all()) {
    auto read = read_listed(listed);
    if (!read) continue;
    CpuSample sample = samples_[listed.pid];
    read->record.cpu_usage = cpu_since(sample, *read);
    kept[listed.pid] = sample;
    fresh.push_back(std::move(read->record));
  }
  records_ = std::move(fresh);
  samples_ = std::move(kept);
}

void ProcessSnapshot::refresh(std::span<const std::uint32_t> pids) {
  const std::vector<Listed> listing = list_all();
  for (const std::uint32_t pid : pids) {
    const auto listed = std::ranges::lower_bound(listing, pid, {}, &Listed::pid);
    std::optional<Read> read;
    if (listed != listing.end() && listed->pid == pid) read = read_listed(*listed);
    auto it = std::ranges::lower_bound(records_, pid, {}, &ProcessRecord::pid);
    const bool held = it != records_.end() && it->pid == pid;
    if (!read) {
      samples_.erase(pid);
      if (held) records_.erase(it);
      continue;
    }
    read->record.cpu_usage = cpu_since(samples_[pid], *read);
    if (held) {
      *it = std::move(read->record);
    } else {
      records_.insert(it, std::move(read->record));
    }
  }
}

const ProcessRecord* ProcessSnapshot::find(std::uint32_t pid) const {
  const auto it = std::ranges::lower_bound(records_, pid, {}, &ProcessRecord::pid);
  return it != records_.end() && it->pid == pid ? &*it : nullptr;
}

unsigned logical_cpu_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  }
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

}  // namespace mykestrix::platform
