#pragma once
// Conversion of one scanned option into the parse result.

#include <optional>

#include "cli.h"

namespace kxmirror {

// Applies option c (a short letter or long-only identifier) with its argument (or none).
// False after logging why the argument was refused.
bool vl_cli_handle_option(vistrel_cli_args* args, int c, const char* optarg);

// The record format named by the text after the last "." of a file name (compared exactly).
std::optional<vl_record_format> vl_cli_record_format_from_filename(const char* filename);

}  // namespace kxmirror
