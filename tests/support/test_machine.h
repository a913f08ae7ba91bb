#pragma once
// A machine profile of a test's own, in a temp folder, made from the shipped default
// profile (which answers from this machine where it holds no file), or from a shipped
// sample profile such as "laptop" (a made-up machine with known SKU, disks and devices). While the object lives, MYKESTRIX_MACHINE names it (the previous value comes
// back afterwards), so this process and its children use it.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace mykestrix::test {

class TestMachine {
 public:
  explicit TestMachine(std::string user = "tester", std::string_view sample = {});
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;
  ~TestMachine();

  const std::filesystem::path& root() const { return root_; }
  const std::string& user() const { return user_; }
  // <profile>/drives/c and C:\Windows\System32 in it.
  std::filesystem::path drive_c() const { return root_ / "drives" / "c"; }
  std::filesystem::path system32() const { return drive_c() / "Windows" / "System32"; }
  // A file of the profile, with its folders made (e.g. "drives/c/Users/tester/x.txt").
  std::filesystem::path write_file(const std::filesystem::path& relative, std::string_view content) const;

  // Sets one switch in machine.json (e.g. set_setting("elevation", "denied")).
  void set_setting(const std::string& key, const nlohmann::json& value) const;

  // Installs the recording tool fake under `name` in System32 (or `folder`, a path of this
  // machine) and answers its path. Its calls land in tools/calls.jsonl.
  std::filesystem::path install_tool(std::string_view name, std::optional<std::filesystem::path> folder = {}) const;
  // Copies a tool of our own that the built product's default profile carries in its
  // System32 (e.g. "taskkill.exe") into this profile's System32 and answers its path.
  std::filesystem::path install_shipped_tool(std::string_view name) const;
  // The tool's script: {"answers": [...], "record_env": [...]} (see tests/fakes/tool/main.cpp).
  void script_tool(std::string_view name, const nlohmann::json& script) const;
  // The recorded calls, all tools or one, in call order.
  std::vector<nlohmann::json> tool_calls() const;
  std::vector<nlohmann::json> tool_calls(std::string_view name) const;
  // The lines shell_execute recorded for URLs and documents.
  std::vector<nlohmann::json> opened() const;

 private:
  TempDir dir_;
  std::filesystem::path root_;
  std::string user_;
  std::optional<std::string> previous_machine_;
};

// The built recording tool fake.
std::filesystem::path fake_tool_path();

// Reads a JSON-lines file (missing file: no lines).
std::vector<nlohmann::json> read_json_lines(const std::filesystem::path& file);

// The application's back-end log file in the profile.
std::filesystem::path backend_log(const TestMachine& machine);

// Where Windows keeps powershell.exe (the program search covers it).
std::filesystem::path powershell_folder(const TestMachine& machine);

// A PowerShell stand-in that writes raw bytes (not UTF-8) to standard output and error and
// exits with `code`: a shell script, as the recording fake's scripts hold only text.
void install_raw_powershell(const TestMachine& machine, const std::string& out_octal, const std::string& err_octal,
                            int code);

}  // namespace mykestrix::test
