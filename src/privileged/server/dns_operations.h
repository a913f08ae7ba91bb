#pragma once
// The DNS changes the application asks for: set every connected adapter's servers, reset them
// to DHCP, or flush the resolver cache, each one PowerShell run of the helper.
#include <string>
#include <string_view>

#include "error/app_error.h"
#include "runtime/helper_task_runtime.h"

namespace mykestrix::privileged {

// powershell.exe from the system folder with -NoProfile -NonInteractive -ExecutionPolicy
// Bypass -Command {script}; waits without a limit. Exit 0: the trimmed standard output. Else the
// trimmed standard error, or "PowerShell command failed with status {exit-status text}" when it
// is empty. A tool that cannot start is Io "Failed to execute PowerShell".
AppResult<std::string> run_powershell(std::string_view script);

// "automatic" (exactly) runs the reset script; any other provider needs two addresses that
// pass the shared address rule (checked first, on the caller's thread), then runs the set
// script with them. The script runs as a task on the runtime's blocking pool, waited for
// without a limit; a task that cannot start or fails gives Join "Apply DNS task failed".
AppResult<std::string> apply_dns(runtime::HelperTaskRuntime& runtime, std::string_view provider_id,
                                 std::string_view primary, std::string_view secondary);

// ipconfig /flushdns through PowerShell, as a blocking task in the same way ("Flush DNS task
// failed").
AppResult<std::string> flush_dns(runtime::HelperTaskRuntime& runtime);

// The scripts, as they are run.
std::string set_dns_script(std::string_view primary, std::string_view secondary);
extern const std::string_view RESET_DNS_SCRIPT;

}  // namespace mykestrix::privileged
