// CreateProcessW from an argument vector. Only the three standard handles reach the child:
// they are listed in PROC_THREAD_ATTRIBUTE_HANDLE_LIST, so a pipe another thread is creating
// at the same moment is never inherited by this child and kept open by it.
#include "platform/windows/process_launch.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/program_lookup.h"
#include "platform/paths.h"
#include "platform/runnable_files.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

namespace fs = std::filesystem;
using program_lookup_detail::with_subject;
using windows::from_wide;
using windows::to_wide;

namespace {

bool wequals(std::wstring_view a, std::wstring_view b) {
  return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

std::wstring_view entry_name(std::wstring_view entry) {
  // Entries such as "=C:=C:\x" (a drive's working folder) have a name that starts with '='.
  const auto equals = entry.find(L'=', 1);
  return entry.substr(0, equals);
}

// The inherited environment with the asked changes, as a CreateProcessW block (sorted by name
// without regard to case, as Windows keeps it); an empty vector when nothing changes.
std::expected<std::vector<wchar_t>, SysError> environment_block(const ProcessOptions& options) {
  if (options.env_set.empty() && options.env_remove.empty()) return std::vector<wchar_t>();
  for (const auto& [name, value] : options.env_set) {
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return std::unexpected(with_subject(sys_error(ERROR_INVALID_PARAMETER), "environment name " + name));
    }
  }
  std::vector<std::wstring> entries;
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
    ::FreeEnvironmentStringsW(strings);
  }
  auto drop = [&](const std::wstring& name) {
    std::erase_if(entries, [&](const std::wstring& entry) { return wequals(entry_name(entry), name); });
  };
  for (const std::string& name : options.env_remove) drop(to_wide(name));
  for (const auto& [name, value] : options.env_set) {
    const std::wstring wide_name = to_wide(name);
    drop(wide_name);
    entries.push_back(wide_name + L"=" + to_wide(value));
  }
  std::ranges::stable_sort(entries, [](const std::wstring& a, const std::wstring& b) {
    const std::wstring_view x = entry_name(a), y = entry_name(b);
    return std::ranges::lexicographical_compare(
        x, y, [](wchar_t p, wchar_t q) { return std::towupper(p) < std::towupper(q); });
  });
  std::vector<wchar_t> block;
  for (const std::wstring& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// An inheritable copy of a handle of ours, for the child's standard handle list.
std::expected<windows::Handle, SysError> inheritable_copy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return std::unexpected(windows::last_error("DuplicateHandle"));
  }
  return windows::Handle(copy);
}

std::expected<windows::Handle, SysError> open_nul(bool for_reading) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = ::CreateFileW(L"NUL", for_reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error("NUL"));
  return windows::Handle(nul);
}

}  // namespace

// The facts of Windows that the program lookup asks for.
namespace program_lookup_detail {

std::string system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return known_folder(KnownFolder::System32);
  return from_wide(std::wstring_view(buffer, length));
}

bool is_program_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && has_program_extension(path);
}

const char PATH_LIST_SEPARATOR = ';';

fs::path path_folder_file(std::string_view folder, std::string_view file) {
  return to_native(windows_path_join(folder, file));
}

std::string path_text(const fs::path& path) { return from_wide(path.native()); }

}  // namespace program_lookup_detail

namespace windows {

std::expected<PipeEnds, SysError> make_pipe() {
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) return std::unexpected(last_error("CreatePipe"));
  return PipeEnds{Handle(read), Handle(write)};
}

std::uint64_t creation_time(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::expected<Launched, SysError> launch(const ProcessOptions& options, const ChildStdio& stdio, bool in_job) {
  auto path = resolve_program(options.program);
  if (!path) return std::unexpected(path.error());
  std::vector<std::string> argv{options.program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) {
      return std::unexpected(with_subject(sys_error(ERROR_INVALID_PARAMETER), "an argument holds a NUL character"));
    }
  }
  std::wstring command_line = to_wide(join_windows_command_line(argv));

  std::wstring cwd;
  if (!options.working_dir.empty()) {
    const fs::path folder = to_native(options.working_dir);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      return std::unexpected(with_subject(sys_error(ERROR_PATH_NOT_FOUND), options.working_dir));
    }
    cwd = fs::absolute(folder, ec).native();
  }
  auto environment = environment_block(options);
  if (!environment) return std::unexpected(environment.error());

  // The child's own copies of the standard handles, inheritable and nothing else.
  Handle copies[3];
  const HANDLE wanted[3] = {stdio.in, stdio.out, stdio.err};
  for (int i = 0; i < 3; ++i) {
    auto copy = wanted[i] && wanted[i] != INVALID_HANDLE_VALUE ? inheritable_copy(wanted[i]) : open_nul(i == 0);
    if (!copy) return std::unexpected(copy.error());
    copies[i] = std::move(*copy);
  }
  HANDLE inherited[3] = {copies[0].get(), copies[1].get(), copies[2].get()};

  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto storage = std::make_unique<std::byte[]>(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return std::unexpected(last_error("InitializeProcThreadAttributeList"));
  }
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { ::DeleteProcThreadAttributeList(list); }
  } guard{attributes};
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof(inherited),
                                   nullptr, nullptr)) {
    return std::unexpected(last_error("UpdateProcThreadAttribute"));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited[0];
  startup.StartupInfo.hStdOutput = inherited[1];
  startup.StartupInfo.hStdError = inherited[2];
  startup.lpAttributeList = attributes;

  Handle job;
  if (in_job) {
    job = Handle(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return std::unexpected(last_error("CreateJobObjectW"));
  }
  // Started suspended when it goes into a job, so nothing it starts escapes the job.
  const DWORD flags = options.creation_flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT |
                      (in_job ? CREATE_SUSPENDED : 0);
  PROCESS_INFORMATION info{};
  const std::wstring application = path->native();
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        environment->empty() ? nullptr : environment->data(), cwd.empty() ? nullptr : cwd.c_str(),
                        &startup.StartupInfo, &info)) {
    SysError error = last_error();
    if (error.code == 193) error = sys_error(ERROR_ACCESS_DENIED);  // ERROR_BAD_EXE_FORMAT: not a program
    return std::unexpected(with_subject(error, from_wide(application)));
  }
  Handle thread(info.hThread);
  // wine starts a program of its host system this way and gives no process for it: nothing
  // could be waited on or ended, and Windows itself refuses such a file as no program.
  if (!info.hProcess) return std::unexpected(with_subject(sys_error(ERROR_ACCESS_DENIED), from_wide(application)));
  Launched launched{Handle(info.hProcess), std::move(job), info.dwProcessId};
  if (in_job) {
    // A system that refuses nested jobs leaves the child alone in no job: it still runs, and
    // ending it on a time limit then ends the child only.
    if (!::AssignProcessToJobObject(launched.job.get(), launched.process.get())) launched.job.reset();
    ::ResumeThread(thread.get());
  }
  return launched;
}

}  // namespace windows
}  // namespace mykestrix::platform
