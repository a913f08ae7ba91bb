#pragma once
// The logging plugin ("log"): opens the back end's process-wide logger (platform/log/log.h)
// at setup and takes the pages' records.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/log/log.h"
#include "platform/shell/plugin.h"

namespace mykestrix::shell::log_plugin {

class LogPlugin final : public Plugin {
 public:
  explicit LogPlugin(log::Settings settings);
  ~LogPlugin() override;
  std::string_view name() const override { return "log"; }
  // Opens the targets and makes this the process-wide logger.
  ShellResult setup(App& app) override;
  // `log` {level: 1..5 (trace..error), message, location?}: a page's record (not granted
  // by the application's grants).
  bool invoke(std::string_view command, Invoke& call) override;
  // Where the file target writes (after setup), if there is one.
  std::optional<std::filesystem::path> file_path() const;

 private:
  log::Settings settings_;
  std::optional<std::filesystem::path> file_;
};

}  // namespace mykestrix::shell::log_plugin
