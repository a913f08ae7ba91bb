#pragma once
// Test support: the stand-in library loaded with dlopen as the helper loads it, and a temp
// machine profile whose hwmon/ folder configures it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/hwmon/exports.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {

// A temp folder used as the machine profile ($MYKESTRIX_MACHINE) for the test's lifetime.
class TempProfile {
 public:
  TempProfile();
  ~TempProfile();
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path hwmon() const { return root() / "hwmon"; }
  // Writes <profile>/hwmon/<name>.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  TempDir dir_{"hwmon-test"};
};

// One dlopen of a build of the library, with its entry points looked up by name. Absent ones
// stay null, as the helper sees them.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& file);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  hwmon::CreateHardwareMonitorFn* create = nullptr;
  hwmon::UpdateHardwareMonitorFn* update = nullptr;
  hwmon::GetReportFn* get_report = nullptr;
  hwmon::DestroyHardwareMonitorFn* destroy = nullptr;
  hwmon::StartWmiEventListenerFn* start_wmi = nullptr;
  hwmon::StopWmiEventListenerFn* stop_wmi = nullptr;
  hwmon::SetWmiEventCallbackFn* set_callback = nullptr;
  hwmon::StartKeyMonitorFn* start_keys = nullptr;
  hwmon::StopKeyMonitorFn* stop_keys = nullptr;
  hwmon::GetKeyStatusFn* get_key_status = nullptr;

  // Update then GetReport into a fresh buffer of the helper's size, as the helper reads it.
  std::string report(void* monitor) const;
  std::string key_status(void* monitor) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace mykestrix::test
