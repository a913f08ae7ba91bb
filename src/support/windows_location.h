#pragma once
// The user's position from Windows' geolocation API, as a start for the service-point
// locator. The lookup runs on the main thread (the API's operations are waited for there);
// the command's task only waits for its outcome.
#include "error/app_error.h"
#include "platform/shell/app.h"

namespace mykestrix::support {

struct WindowsLocation {
  double latitude = 0;
  double longitude = 0;
  double accuracy_meters = 0;
};

// The whole lookup; blocks the calling thread until Windows answers.
AppResult<WindowsLocation> lookup_windows_location();

// Hands the lookup to the main thread of `app` and waits for its outcome.
AppResult<WindowsLocation> detect_windows_location(const shell::App& app);

nlohmann::ordered_json to_json(const WindowsLocation& location);

}  // namespace mykestrix::support
