#pragma once
// The session entry: runs the client for a checked option record and returns the exit code
// (0 normal end, 1 start failure, 2 device disconnected).

#include "options.h"

namespace kxmirror {

int vistrel(const vl_options* options);

}  // namespace kxmirror
