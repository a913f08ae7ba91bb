#include "system/dns/dns_commands.h"

#include "commands/answer.h"
#include "privileged/client/helper_answers.h"
#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "runtime/blocking.h"
#include "system/dns/dns_address.h"
#include "system/powershell.h"

namespace mykestrix::system {
namespace {

// One line per adapter entry with servers: "{name}|{server},{server}". Interfaces that are not
// network adapters (loopback) find no adapter and print nothing.
constexpr std::string_view CURRENT_DNS_SCRIPT =
    "Get-DnsClientServerAddress | Where-Object { $_.ServerAddresses.Count -gt 0 } | ForEach-Object { "
    "$adapter = Get-NetAdapter -InterfaceIndex $_.InterfaceIndex -ErrorAction SilentlyContinue; "
    "if ($adapter) { Write-Host \"$($adapter.Name)|$($_.ServerAddresses -join ',')\" } }";

constexpr std::string_view AUTOMATIC = "automatic";

void get_current_dns(shell::Invoke& call) {
  auto text = runtime::run_blocking(call.app.runtime(), "Get current DNS",
                                    [] { return run_powershell(CURRENT_DNS_SCRIPT, "mykestrix_lib::system::dns"); });
  if (!text) {
    call.reject(text.error().to_string());
    return;
  }
  call.resolve(*text);
}

void answer_helper_text(shell::Invoke& call, privileged::PrivilegedHelperManager& helper,
                        const privileged::PrivilegedRequest& request) {
  privileged::answer_text_reply(call, helper.request(request));
}

void apply_dns(shell::Invoke& call) {
  auto helper = commands::take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
  if (!helper) return;
  auto provider = commands::take_arg<std::string>(call, "providerId");
  if (!provider) return;
  auto primary = commands::take_arg<std::string>(call, "primary");
  if (!primary) return;
  auto secondary = commands::take_arg<std::string>(call, "secondary");
  if (!secondary) return;
  // "automatic" resets to DHCP and carries no address; every other provider's addresses are
  // checked here first so that a refusal never reaches the helper.
  if (*provider != AUTOMATIC) {
    if (!is_dns_address(*primary)) {
      call.reject(AppError::invalid_input("primary DNS address", "Invalid primary DNS address").to_string());
      return;
    }
    if (!is_dns_address(*secondary)) {
      call.reject(AppError::invalid_input("secondary DNS address", "Invalid secondary DNS address").to_string());
      return;
    }
  }
  answer_helper_text(call, *helper,
                     privileged::request::ApplyDns{std::move(*provider), std::move(*primary), std::move(*secondary)});
}

void flush_dns(shell::Invoke& call) {
  auto helper = commands::take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
  if (!helper) return;
  answer_helper_text(call, *helper, privileged::request::FlushDns{});
}

}  // namespace

shell::ShellResult register_dns_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_current_dns", Mode::Async, get_current_dns},
      {"apply_dns", Mode::Async, apply_dns},
      {"flush_dns", Mode::Async, flush_dns},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
