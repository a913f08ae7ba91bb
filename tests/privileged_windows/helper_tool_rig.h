#pragma once
// For tests of what the helper runs, through mykestrix-invoke.exe on Windows: the recording
// stand-ins where Windows keeps each tool, and decoys of the same tools in the helper's own
// folder and in a folder put first on the harness's PATH. The helper runs elevated and takes its
// tools from the system folder only: a call recorded from anywhere else is a fault.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/invoke_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_stand_ins.h"

namespace mykestrix::test {

class HelperToolRig {
 public:
  // `tools`: file names, e.g. "powershell.exe", "pnputil.exe".
  explicit HelperToolRig(std::vector<std::string> tools);
  HelperToolRig(const HelperToolRig&) = delete;
  HelperToolRig& operator=(const HelperToolRig&) = delete;
  // Takes the decoys out of the helper's folder again.
  ~HelperToolRig();

  const ToolStandIns& tools() const { return tools_; }

  // The harness's run of `commands` (name, JSON text of the arguments), each answered within
  // 20 s, with the decoy folder first on PATH and `env` set besides.
  InvokeRun run(const std::vector<std::pair<std::string, std::string>>& commands,
                std::vector<std::pair<std::string, std::string>> env = {}) const;

  // The tool's recorded calls, each checked to have run from where Windows keeps the tool.
  std::vector<nlohmann::json> calls(const std::string& tool) const;
  // Fails the test for every recorded call of any tool that did not run from there.
  void expect_only_system_tools() const;

 private:
  std::vector<std::string> names_;
  ToolStandIns tools_;
  TempDir path_dir_;
  std::vector<std::filesystem::path> helper_folder_decoys_;
};

// The arguments of a recorded call, argv[0] left out.
std::vector<std::string> arguments_of(const nlohmann::json& call);

}  // namespace mykestrix::test
