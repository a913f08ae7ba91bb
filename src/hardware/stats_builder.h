#pragma once
// The statistics builder: one hardware report text into the SystemStats record.
#include <functional>
#include <string_view>

#include "hardware/system_stats.h"

namespace mykestrix::hardware {

// Receives the log line of an unreadable report ("Failed to fetch data from OHM API: …").
// The application writes it to its log; the helper, which has no log, passes nothing.
using ReportErrorLog = std::function<void(std::string_view line)>;

// Fills `stats` (as new_system_stats made it) from the report. Never fails: an unreadable
// report leaves the record as it came, nodes and sensors that fit no rule are skipped.
SystemStats& build_system_stats(SystemStats& stats, std::string_view report_text, const ReportErrorLog& log = {});

}  // namespace mykestrix::hardware
