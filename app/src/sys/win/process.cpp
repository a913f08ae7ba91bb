// Child processes on Windows: CreateProcessW with the quoted command line, pipes whose parent
// ends stay in this process, and an explicit list of the handles each child inherits.

#include "util/process.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "sys/win/command_line.h"
#include "sys/win/win32.h"
#include "util/log.h"

namespace kxmirror {

namespace {

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t value_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

struct pipe_pair {
  HANDLE parent = nullptr;
  HANDLE child = nullptr;

  void close_both() {
    if (parent) {
      CloseHandle(parent);
      parent = nullptr;
    }
    close_child();
  }
  void close_child() {
    if (child) {
      CloseHandle(child);
      child = nullptr;
    }
  }
};

void print_system_error(const char* prefix, DWORD code) {
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof(text), nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) {
    text[--n] = '\0';
  }
  std::fprintf(stderr, "%s: %s\n", prefix, text);
}

// The pipe is created inheritable and the parent's end is then taken back, so that only the
// child's end can reach a child (and only the child it is listed for).
bool make_pipe(pipe_pair* p, bool child_reads, const char* stream_name) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof(sa);
  sa.bInheritHandle = TRUE;
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) {
    print_system_error("pipe", GetLastError());
    return false;
  }
  p->parent = child_reads ? write_end : read_end;
  p->child = child_reads ? read_end : write_end;
  if (!SetHandleInformation(p->parent, HANDLE_FLAG_INHERIT, 0)) {
    LOGE("SetHandleInformation %s failed", stream_name);
    p->close_both();
    return false;
  }
  return true;
}

bool is_inheritable(HANDLE handle) {
  DWORD flags = 0;
  return handle && handle != INVALID_HANDLE_VALUE && GetHandleInformation(handle, &flags) &&
         (flags & HANDLE_FLAG_INHERIT);
}

void add_unique(std::vector<HANDLE>& list, HANDLE handle) {
  for (HANDLE h : list) {
    if (h == handle) {
      return;
    }
  }
  list.push_back(handle);
}

struct attribute_list {
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  std::vector<char> storage;
  bool initialized = false;

  ~attribute_list() {
    if (initialized) {
      DeleteProcThreadAttributeList(list);
    }
  }

  // The child inherits exactly these handles, even while another thread starts another child
  // with pipes of its own.
  bool init(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage.resize(size);
    list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      return false;
    }
    initialized = true;
    return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr);
  }
};

}  // namespace

vl_process_result vl_process_execute_p(const char* const argv[], vl_pid* pid, unsigned flags, vl_pipe* pin,
                                       vl_pipe* pout, vl_pipe* perr) {
  pipe_pair in;
  pipe_pair out;
  pipe_pair err;
  auto close_all = [&] {
    in.close_both();
    out.close_both();
    err.close_both();
  };
  if ((pin && !make_pipe(&in, true, "stdin")) || (pout && !make_pipe(&out, false, "stdout")) ||
      (perr && !make_pipe(&err, false, "stderr"))) {
    close_all();
    return VL_PROCESS_ERROR_GENERIC;
  }

  std::optional<std::wstring> command_line = vl_command_serialize_windows(argv);
  if (!command_line) {
    LOG_OOM();
    close_all();
    return VL_PROCESS_ERROR_GENERIC;
  }

  // Streams neither piped nor suppressed are this process's own; suppressed ones go nowhere.
  bool share_out = !pout && !(flags & VL_PROCESS_NO_STDOUT);
  bool share_err = !perr && !(flags & VL_PROCESS_NO_STDERR);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = pin ? in.child : nullptr;
  si.StartupInfo.hStdOutput = pout ? out.child : share_out ? GetStdHandle(STD_OUTPUT_HANDLE) : nullptr;
  si.StartupInfo.hStdError = perr ? err.child : share_err ? GetStdHandle(STD_ERROR_HANDLE) : nullptr;

  std::vector<HANDLE> inherited;
  for (HANDLE h : {si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput, si.StartupInfo.hStdError}) {
    if (is_inheritable(h)) {
      add_unique(inherited, h);
    }
  }
  attribute_list attributes;
  bool inherit = !inherited.empty();
  DWORD creation = 0;
  if (inherit) {
    if (!attributes.init(inherited)) {
      LOG_OOM();
      close_all();
      return VL_PROCESS_ERROR_GENERIC;
    }
    si.lpAttributeList = attributes.list;
    creation |= EXTENDED_STARTUPINFO_PRESENT;
  }
  if (!share_out && !share_err) {
    creation |= DETACHED_PROCESS;
  }

  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(nullptr, command_line->data(), nullptr, nullptr, inherit ? TRUE : FALSE, creation, nullptr,
                           nullptr, &si.StartupInfo, &pi);
  in.close_child();
  out.close_child();
  err.close_child();
  if (!ok) {
    DWORD code = GetLastError();
    LOGE("CreateProcessW() error %lu", static_cast<unsigned long>(code));
    close_all();
    return code == ERROR_FILE_NOT_FOUND ? VL_PROCESS_ERROR_MISSING_BINARY : VL_PROCESS_ERROR_GENERIC;
  }
  CloseHandle(pi.hThread);

  if (pin) {
    *pin = value_of(in.parent);
  }
  if (pout) {
    *pout = value_of(out.parent);
  }
  if (perr) {
    *perr = value_of(err.parent);
  }
  *pid = value_of(pi.hProcess);
  return VL_PROCESS_SUCCESS;
}

vl_exit_code vl_process_wait(vl_pid pid, bool close) {
  HANDLE process = handle_of(pid);
  DWORD code = 0;
  bool ok = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  if (close) {
    CloseHandle(process);
  }
  return ok ? static_cast<vl_exit_code>(code) : VL_EXIT_CODE_NONE;
}

bool vl_process_terminate(vl_pid pid) { return TerminateProcess(handle_of(pid), 1); }

void vl_process_close(vl_pid pid) { CloseHandle(handle_of(pid)); }

std::ptrdiff_t vl_pipe_read(vl_pipe pipe, char* data, std::size_t len) {
  DWORD want = len > MAXDWORD ? MAXDWORD : static_cast<DWORD>(len);
  DWORD got = 0;
  if (!ReadFile(handle_of(pipe), data, want, &got, nullptr)) {
    // The writer closed its end: that is the end of the output, as a read of 0 on other systems.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

void vl_pipe_close(vl_pipe pipe) {
  if (!CloseHandle(handle_of(pipe))) {
    LOGW("Cannot close pipe");
  }
}

}  // namespace kxmirror
