#pragma once
// The one piece of casting state: the mirroring client started last, kept as its pid with
// the process's start time so that an unrelated process that later gets the same pid is
// never taken for the cast. Never stored; empty at every start of the application.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "error/app_error.h"

namespace mykestrix::android {

struct CastProcess {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;
  bool operator==(const CastProcess&) const = default;
};

struct CastStatus {
  bool running = false;
  std::optional<std::uint32_t> pid;
};
nlohmann::ordered_json cast_status_json(const CastStatus& status);

class CastState {
 public:
  // The stored client when it still runs; a stored client that has ended is forgotten.
  std::optional<CastProcess> query();
  void set(CastProcess process);
  // Forgets the stored client only when it is `pid`.
  void clear(std::uint32_t pid);

 private:
  std::mutex mutex_;
  std::optional<CastProcess> current_;
};

CastStatus get_cast_status(CastState& state);

// Ends the process tree of `pid` (or of the running cast when none is named) with taskkill.
// Answers "Cast stopped (PID n)" or "No active cast found".
AppResult<std::string> stop_cast(CastState& state, std::optional<std::uint32_t> pid);

}  // namespace mykestrix::android
