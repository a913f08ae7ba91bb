#pragma once
// DownloadRecord and DownloadStatus: one download as the table keeps it and the pages see it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mykestrix::downloads {

enum class DownloadStatus { Pending, Downloading, Paused, Completed, Failed, Verifying, Verified, VerificationFailed };

std::string_view status_name(DownloadStatus status);

struct DownloadRecord {
  std::string id;
  std::string url;
  std::string file_name;  // as the caller gave it
  std::string save_path;  // Windows path text of the final file
  DownloadStatus status = DownloadStatus::Pending;
  double progress = 0;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t speed = 0;
  std::optional<std::string> expected_sha256;
  std::optional<std::string> actual_sha256;
  std::optional<std::string> error;
  std::optional<std::string> driver_name;
  // This download put the file at save_path (not part of the JSON form): only then does a
  // cancel delete it, so that a same-named file that was there before is never lost.
  bool wrote_final = false;
};

// The thirteen keys in record order, absent values as null.
nlohmann::ordered_json to_json(const DownloadRecord& record);

// The "download-progress" payload: id, status, progress, the three counts, error, actual_sha256.
nlohmann::ordered_json progress_payload(const DownloadRecord& record);

}  // namespace mykestrix::downloads
