#include "warranty/warranty_commands.h"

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
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"lookup_warranty", Mode::Async, lookup_warranty_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::warranty
