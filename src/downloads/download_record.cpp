#include "downloads/download_record.h"

namespace mykestrix::downloads {
namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string_view status_name(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::Pending:
      return "Pending";
    case DownloadStatus::Downloading:
      return "Downloading";
    case DownloadStatus::Paused:
      return "Paused";
    case DownloadStatus::Completed:
      return "Completed";
    case DownloadStatus::Failed:
      return "Failed";
    case DownloadStatus::Verifying:
      return "Verifying";
    case DownloadStatus::Verified:
      return "Verified";
    case DownloadStatus::VerificationFailed:
      return "VerificationFailed";
  }
  return "Failed";
}

nlohmann::ordered_json to_json(const DownloadRecord& r) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = r.id;
  out["url"] = r.url;
  out["file_name"] = r.file_name;
  out["save_path"] = r.save_path;
  out["status"] = status_name(r.status);
  out["progress"] = r.progress;
  out["downloaded_bytes"] = r.downloaded_bytes;
  out["total_bytes"] = r.total_bytes;
  out["speed"] = r.speed;
  out["expected_sha256"] = optional_text(r.expected_sha256);
  out["actual_sha256"] = optional_text(r.actual_sha256);
  out["error"] = optional_text(r.error);
  out["driver_name"] = optional_text(r.driver_name);
  return out;
}

nlohmann::ordered_json progress_payload(const DownloadRecord& r) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = r.id;
  out["status"] = status_name(r.status);
  out["progress"] = r.progress;
  out["downloaded_bytes"] = r.downloaded_bytes;
  out["total_bytes"] = r.total_bytes;
  out["speed"] = r.speed;
  out["error"] = optional_text(r.error);
  out["actual_sha256"] = optional_text(r.actual_sha256);
  return out;
}

}  // namespace mykestrix::downloads
