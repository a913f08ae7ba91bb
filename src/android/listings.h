#pragma once
// Device listings through the mirroring client: one client run with "-s", the serial and a
// list option, its standard output turned into JSON.
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "android/tool_files.h"
#include "android/tool_run.h"
#include "error/app_error.h"

namespace mykestrix::android {

enum class Listing { Displays, Cameras, Apps, Encoders };

// The answer for each listing, from the client's decoded standard output.
nlohmann::ordered_json listing_json(Listing listing, std::string_view out);

struct MirrorListing {
  ResourceDir resource_dir;
  std::chrono::milliseconds time_limit = LISTING_RUN_LIMIT;
};

AppResult<nlohmann::ordered_json> list_device(const MirrorListing& where, Listing listing, const std::string& serial);

}  // namespace mykestrix::android
