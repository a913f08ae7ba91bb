#include "platform/shell/big_stack_thread.h"

#include <exception>
#include <optional>
#include <string>

#include "platform/sys_error.h"
#include "platform/windows/wide.h"
#include "platform/windows/win32.h"

namespace mykestrix::shell {
namespace {

struct Job {
  const std::function<void()>* body;
  std::string name;
  std::optional<std::string> panic;
};

// SetThreadDescription is a Windows 10 export that the toolchain's headers do not declare; a
// system without it runs the thread unnamed.
void name_current_thread(const std::string& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set == nullptr) return;
  set(GetCurrentThread(), platform::windows::to_wide(name).c_str());
}

DWORD WINAPI thread_main(LPVOID arg) {
  auto* job = static_cast<Job*>(arg);
  name_current_thread(job->name);
  try {
    (*job->body)();
  } catch (const std::exception& e) {
    job->panic = e.what();
  } catch (...) {
    job->panic = "unknown exception";
  }
  return 0;
}

}  // namespace

std::expected<void, ThreadFailure> run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name,
                                                            const std::function<void()>& body) {
  Job job{&body, name, std::nullopt};
  // The size is the stack's reservation, as a thread's stack size means elsewhere; without the
  // flag Windows would take it as the committed size.
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    return std::unexpected(
        ThreadFailure{ThreadFailure::Kind::CannotCreate, platform::system_message(GetLastError())});
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (job.panic) return std::unexpected(ThreadFailure{ThreadFailure::Kind::Panicked, *job.panic});
  return {};
}

}  // namespace mykestrix::shell
