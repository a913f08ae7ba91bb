#pragma once
// The DNS changes the application asks for: set every connected adapter's servers, reset them
// to DHCP, or flush the resolver cache, each one PowerShell run of the helper.
#include <string>
#include <string_view>

#include "error/app_error.h"

namespace mykestrix::privileged {

// powershell.exe from the system folder with -NoProfile -NonInteractive -ExecutionPolicy
// Bypass -Command {script}; waits without a limit. Exit 0: the trimmed standard output. Else the
// trimmed standard error, or "PowerShell command failed with status {exit-status text}" when it
// is empty. A tool that cannot start is Io "Failed to execute PowerShell".
AppResult<std::string> run_powershell(std::string_view script);

// "automatic" (exactly) runs the reset script; any other provider needs two addresses that
// pass the shared address rule, then runs the set script with them.
AppResult<std::string> apply_dns(std::string_view provider_id, std::string_view primary, std::string_view secondary);

// ipconfig /flushdns through PowerShell.
AppResult<std::string> flush_dns();

// The scripts, as they are run.
std::string set_dns_script(std::string_view primary, std::string_view secondary);
extern const std::string_view RESET_DNS_SCRIPT;

}  // namespace mykestrix::privileged
