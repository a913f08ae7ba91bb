#include "warranty/commands.h"

#include "commands/answer.h"
#include "warranty/client.h"

namespace mykestrix::warranty {
namespace {

void lookup_warranty_command(shell::Invoke& call) {
  auto serial = commands::take_arg<std::string>(call, "serial");
  if (!serial) return;
  auto reply = lookup_warranty(*serial);
  if (!reply) {
    call.reject(std::string(to_text(reply.error())));
    return;
  }
  call.resolve(std::move(*reply));
}

}  // namespace

shell::ShellResult register_warranty_commands(commands::CommandRegistry& registry) {
  return registry.add("lookup_warranty", commands::Mode::Async, lookup_warranty_command);
}

}  // namespace mykestrix::warranty
