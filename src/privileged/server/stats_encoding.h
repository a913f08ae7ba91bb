#pragma once
// The helper's json answers for the statistics record and the lock-key state: JSON values whose
// objects list their members in byte-wise key order and whose 32-bit readings are widened
// exactly to doubles (a non-finite reading becomes null).
#include <expected>
#include <string>

#include "hardware/monitor/key_status.h"
#include "hardware/system_stats.h"
#include "json/value.h"

namespace mykestrix::privileged {

// Neither record has a member that can fail to convert; the error side stays for the reply
// texts "failed to encode …: {reason}".
std::expected<json::Value, std::string> encode_system_stats(hardware::SystemStats stats);
std::expected<json::Value, std::string> encode_key_status(KeyStatusPayload payload);

// The answer to get_system_stats from a report text: the record built from it (an unreadable
// report leaves the record as new_system_stats makes it), with no disk inventory merged.
std::expected<json::Value, std::string> system_stats_answer(std::string_view report_text);

}  // namespace mykestrix::privileged
