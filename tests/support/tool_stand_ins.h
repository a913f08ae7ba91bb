#pragma once
// The recording tool fake standing in for the Windows tools wine does not ship, for the tests
// of one test program. Windows has no machine profile: a stand-in goes where Windows keeps the
// tool, in the machine's own system folders, and stays there for every test that wants the
// same tool. What each test's stand-ins record and answer is its own: while the object
// lives, MYKESTRIX_FAKE_TOOL_DIR names a record folder of this object's (the previous value
// comes back afterwards), so this process and its children use it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace mykestrix::test {

class ToolStandIns {
 public:
  ToolStandIns();
  ToolStandIns(const ToolStandIns&) = delete;
  ToolStandIns& operator=(const ToolStandIns&) = delete;
  ~ToolStandIns();

  // The folder of the records and scripts.
  const std::filesystem::path& record_dir() const { return dir_.path(); }

  // Puts the recording tool fake under `name` where Windows keeps the tool (System32, or
  // System32\WindowsPowerShell\v1.0 for powershell.exe), or in `folder`, and answers its
  // path. Safe beside other test programs doing the same: a file with the fake's bytes is
  // kept, any other is replaced whole. Fails the test when it cannot.
  std::filesystem::path install_tool(std::string_view name,
                                     std::optional<std::filesystem::path> folder = {}) const;
  // The tool's script: {"answers": [...], "record_env": [...]} (see tests/fakes/tool/main.cpp).
  void script_tool(std::string_view name, const nlohmann::json& script) const;
  // The recorded calls, all tools or one, in call order.
  std::vector<nlohmann::json> tool_calls() const;
  std::vector<nlohmann::json> tool_calls(std::string_view name) const;

 private:
  TempDir dir_;
  std::optional<std::wstring> previous_;
};

// The system folder (GetSystemDirectoryW) and where Windows keeps powershell.exe below it.
std::filesystem::path system_folder();
std::filesystem::path powershell_folder();

// The built recording tool fake.
std::filesystem::path fake_tool_path();

}  // namespace mykestrix::test
