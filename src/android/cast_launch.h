#pragma once
// Starting one cast: the mirroring client as a hidden child of the application, with the
// device-server file named in its environment. The application keeps only the client's
// identity (in CastState) and never waits for it.
#include <cstdint>

#include "android/cast_options.h"
#include "android/cast_state.h"
#include "android/tool_files.h"
#include "error/app_error.h"

namespace mykestrix::android {

// Answers the started client's pid.
AppResult<std::uint32_t> launch_mirror_client(const ResourceDir& resource_dir, const CastOptions& options,
                                              CastState& state);

// "[\"-s\", \"R1\"]": the argument list as the launch logs it.
std::string format_args_for_log(const std::vector<std::string>& args);

}  // namespace mykestrix::android
