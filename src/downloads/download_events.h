#pragma once
// The download manager's events, sent to every web view (a delivery failure is dropped).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/shell/app.h"

namespace mykestrix::downloads {

// {id, status, progress, downloaded_bytes, total_bytes, speed, error, actual_sha256}
void emit_progress_event(const shell::App& app, const nlohmann::ordered_json& payload);
// The removed download's id.
void emit_removed_event(const shell::App& app, const std::string& id);
// null
void emit_cleared_event(const shell::App& app);

}  // namespace mykestrix::downloads
