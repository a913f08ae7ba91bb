#pragma once
// Where a download rig's files land and how its clients find the rig's server: a machine
// profile of the test's own on Linux; on Windows the user's real Documents folder (emptied
// of the rig's folder before and after) and the test build's service replacements.
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace mykestrix::downloads::test {

class RigPlace {
 public:
  // `services`: the service settings the rig's clients use (one object of text values).
  explicit RigPlace(const nlohmann::json& services);
  RigPlace(const RigPlace&) = delete;
  RigPlace& operator=(const RigPlace&) = delete;
  ~RigPlace();

  // The downloads folder (Documents\MyKestrix\Drivers) as a path of this system and as the
  // Windows path text the commands answer.
  // Replaces every service setting with `services`.
  void replace_services(const nlohmann::json& services) const;

  std::filesystem::path drivers_dir() const;
  std::string drivers_dir_text() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mykestrix::downloads::test
