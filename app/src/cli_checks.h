#pragma once
// The checks and derived settings that run once every option was scanned.

#include <vector>

#include "options.h"

namespace kxmirror {

// Checks the record and fills the settings that depend on several options. False after
// logging the first contradiction found.
bool vl_cli_check_options(vl_options* opts, const std::vector<const char*>& nonopts);

}  // namespace kxmirror
