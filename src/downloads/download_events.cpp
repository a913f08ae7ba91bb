#include "downloads/download_events.h"

#include "events/event_table.h"

namespace mykestrix::downloads {

void emit_progress_event(const shell::App& app, const nlohmann::ordered_json& payload) {
  app.emit(events::DOWNLOAD_PROGRESS.name, payload);
}

void emit_removed_event(const shell::App& app, const std::string& id) { app.emit(events::DOWNLOAD_REMOVED.name, id); }

void emit_cleared_event(const shell::App& app) { app.emit(events::DOWNLOADS_CLEARED.name, nullptr); }

}  // namespace mykestrix::downloads
