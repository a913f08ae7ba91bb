#pragma once
// Test helpers: WMI classes of a test machine profile, and the log records written meanwhile.
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/shell/app.h"
#include "platform/shell/headless/headless_host.h"
#include "platform/shell/plugins/log_plugin.h"
#include "tests/support/test_machine.h"

namespace mykestrix::wmi::testing {

// A profile whose WMI holds only what the test writes.
class WmiMachine {
 public:
  WmiMachine() {
    std::filesystem::remove_all(machine.root() / "wmi");
    machine.set_setting("live_classes", false);
  }

  // properties: {"Name": "string", "Size": "uint64", …}; instances: [{…}, …]
  void write_class(const std::string& ns, const std::string& name, const nlohmann::json& properties,
                   const nlohmann::json& instances) const {
    std::filesystem::path dir = machine.root() / "wmi";
    for (std::size_t start = 0; start <= ns.size();) {
      const std::size_t cut = ns.find('\\', start);
      dir /= ns.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (name + ".json")) << nlohmann::json{{"properties", properties}, {"instances", instances}};
  }
  void write_failures(const nlohmann::json& failures) const {
    std::filesystem::create_directories(machine.root() / "wmi");
    std::ofstream(machine.root() / "wmi" / "failures.json") << failures;
  }

  test::TestMachine machine;
};

// The back end's log records while it lives (a log plugin writing into a temp folder).
class LogCapture {
 public:
  LogCapture() {
    log::Settings settings;
    settings.targets.push_back({log::Target::Kind::Folder, "capture", dir_.path()});
    settings.level = log::Level::Debug;
    auto built =
        shell::Builder().plugin(std::make_unique<shell::log_plugin::LogPlugin>(settings)).build(shell::Context{}, host_);
    if (built) app_.emplace(std::move(*built));
  }
  bool ready() const { return app_.has_value(); }
  std::vector<std::string> lines() const {
    log::flush();
    std::vector<std::string> out;
    std::ifstream in(dir_.path() / "capture.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  test::TempDir dir_;
  shell::headless::HeadlessHost host_;
  std::optional<shell::App> app_;
};

}  // namespace mykestrix::wmi::testing
