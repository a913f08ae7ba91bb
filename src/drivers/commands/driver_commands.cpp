#include "drivers/commands/driver_commands.h"

#include "commands/answer.h"
#include "drivers/backup/driver_backup.h"
#include "drivers/backup/driver_listing.h"
#include "drivers/restore/file_hash.h"
#include "privileged/client/helper_answers.h"
#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"

namespace mykestrix::drivers {
namespace {

namespace rq = privileged::request;

// Installing needs administrator rights: the helper does the work and its text is the answer.
// Nothing is checked here; the helper checks the paths it is given.
void forward(shell::Invoke& call, privileged::PrivilegedHelperManager& helper,
             const privileged::PrivilegedRequest& request) {
  privileged::answer_text_reply(call, helper.request(request));
}

std::shared_ptr<privileged::PrivilegedHelperManager> helper_of(shell::Invoke& call) {
  return commands::take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
}

void install_drivers(shell::Invoke& call) {
  auto helper = helper_of(call);
  if (!helper) return;
  auto folder = commands::take_arg<std::string>(call, "directoryPath");
  if (!folder) return;
  forward(call, *helper, rq::InstallDrivers{std::move(*folder)});
}

void install_driver_package(shell::Invoke& call) {
  auto helper = helper_of(call);
  if (!helper) return;
  auto package = commands::take_arg<std::string>(call, "packagePath");
  if (!package) return;
  auto interactive = commands::take_arg<bool>(call, "allowInteractive");
  if (!interactive) return;
  forward(call, *helper, rq::InstallDriverPackage{std::move(*package), *interactive});
}

void restore_driver(shell::Invoke& call) {
  auto helper = helper_of(call);
  if (!helper) return;
  auto inf = commands::take_arg<std::string>(call, "infPath");
  if (!inf) return;
  forward(call, *helper, rq::RestoreDriver{std::move(*inf)});
}

void restore_drivers_from_folder(shell::Invoke& call) {
  auto helper = helper_of(call);
  if (!helper) return;
  auto folder = commands::take_arg<std::string>(call, "folderPath");
  if (!folder) return;
  forward(call, *helper, rq::RestoreDriversFromFolder{std::move(*folder)});
}

void list_installed_drivers(shell::Invoke& call) {
  auto listing = list_drivers();
  if (!listing) {
    call.reject(listing.error().to_string());
    return;
  }
  call.resolve(driver_listing_json(*listing));
}

void backup_installed_drivers(shell::Invoke& call) {
  auto folder = commands::take_arg<std::string>(call, "directoryPath");
  if (!folder) return;
  auto result = backup_drivers(*folder);
  if (!result) {
    call.reject(result.error().to_string());
    return;
  }
  call.resolve(driver_backup_json(*result));
}

void hash_file(shell::Invoke& call) {
  auto path = commands::take_arg<std::string>(call, "path");
  if (!path) return;
  auto digest = hash_file_sha256(*path);
  if (!digest) {
    call.reject(digest.error().to_string());
    return;
  }
  call.resolve(*digest);
}

}  // namespace

shell::ShellResult register_driver_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"list_drivers", Mode::Async, list_installed_drivers},
      {"backup_drivers", Mode::Async, backup_installed_drivers},
      {"install_drivers", Mode::Async, install_drivers},
      {"install_driver_package", Mode::Async, install_driver_package},
      {"restore_driver", Mode::Async, restore_driver},
      {"restore_drivers_from_folder", Mode::Async, restore_drivers_from_folder},
      {"hash_file_sha256", Mode::Sync, hash_file},
  };
  return registry.add(table);
}

}  // namespace mykestrix::drivers
