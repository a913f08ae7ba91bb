#pragma once
// winget, the Windows package manager, run with the user's rights: the package identifier
// check and the runner the install, uninstall and list commands share.
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.h"

namespace mykestrix::system {

// Letters, digits, "-", "_" and ".", with no empty piece between dots and no leading "-".
// Anything else could reach winget as a switch or a different query.
bool is_valid_winget_id(std::string_view id);

std::vector<std::string> winget_install_args(const std::string& id);
std::vector<std::string> winget_uninstall_args(const std::string& id);
std::vector<std::string> winget_list_args();

// Runs winget without a console window and waits; the trimmed standard output, or winget's
// trimmed standard error (or "winget failed with status {exit-status text}") on a non-zero
// exit. Blocks: call it on the blocking pool.
AppResult<std::string> run_winget(const std::vector<std::string>& args);

// "winget --version": true on exit 0, false on any other exit, an Io error when it cannot
// start. Blocks.
AppResult<bool> winget_available();

}  // namespace mykestrix::system
