#pragma once
// The download and driver-catalogue commands on the headless shell, with their own DownloadManager (time limits
// of a second), a machine profile of the test's own and the local TLS server, which the
// profile names as the driver catalogue (key "k-secret-123") and whose CA it trusts.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "downloads/download_manager.h"
#include "platform/shell/headless/headless_host.h"
#include "tests/downloads/rig_place.h"
#include "tests/support/tls_server/tls_server.h"

namespace mykestrix::downloads::test {

inline constexpr const char* API_KEY = "k-secret-123";

class DownloadRig {
 public:
  explicit DownloadRig(DownloadLimits limits = {std::chrono::seconds(5), std::chrono::seconds(5)});
  ~DownloadRig();

  shell::headless::Answer call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Starts a download of `path` on the server and answers the save path.
  std::string start(const std::string& id, const std::string& path, const std::string& file_name,
                    nlohmann::json extra = nlohmann::json::object());
  // The record of `id` from get_downloads (null when there is none).
  nlohmann::json record(const std::string& id);
  // Waits (at most 10 s) until the record's status is `status`.
  bool wait_status(const std::string& id, const std::string& status);
  // Waits (at most 10 s) until the id's task has ended.
  bool wait_idle(const std::string& id);
  // The "download-progress" payloads of `id`, in order.
  std::vector<nlohmann::json> progress(const std::string& id) const;
  std::vector<shell::headless::Delivery> events() const;

  // Replaces every service setting the rig's clients read.
  void replace_services(const nlohmann::json& services) const { place_->replace_services(services); }
  std::filesystem::path drivers_dir() const { return place_->drivers_dir(); }
  // The downloads folder as the commands answer it (Windows path text).
  std::string drivers_dir_text() const { return place_->drivers_dir_text(); }
  std::filesystem::path file(const std::string& name) const { return drivers_dir() / name; }

  mykestrix::test::TlsServer& server() { return server_; }
  DownloadManager& manager() { return *manager_; }

 private:
  mykestrix::test::TlsServer server_;
  std::unique_ptr<RigPlace> place_;
  std::shared_ptr<DownloadManager> manager_;
  std::unique_ptr<shell::headless::HeadlessSession> session_;
};

// A body of `size` bytes that differ along the file (so a wrong offset shows).
std::string pattern(std::size_t size);

}  // namespace mykestrix::downloads::test
