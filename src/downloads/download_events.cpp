#include "downloads/download_events.h"

namespace mykestrix::downloads {

void emit_progress_event(const shell::App& app, const nlohmann::ordered_json& payload) {
  app.emit(DOWNLOAD_PROGRESS_EVENT, payload);
}

void emit_removed_event(const shell::App& app, const std::string& id) { app.emit(DOWNLOAD_REMOVED_EVENT, id); }

void emit_cleared_event(const shell::App& app) { app.emit(DOWNLOADS_CLEARED_EVENT, nullptr); }

}  // namespace mykestrix::downloads
