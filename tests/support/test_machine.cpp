#include "tests/support/test_machine.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/machine.h"

#ifndef MYKESTRIX_PRODUCT_DIR
#error "MYKESTRIX_PRODUCT_DIR must name the built product folder"
#endif
#ifndef MYKESTRIX_FAKE_TOOL
#error "MYKESTRIX_FAKE_TOOL must name the built recording tool fake"
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace mykestrix::test {

TestMachine::TestMachine(std::string user, std::string_view sample)
    : dir_("mk-machine"), root_(dir_.path() / "machine"), user_(std::move(user)) {
  auto installed = platform::install_default_machine(root_, user_, sample);
  if (!installed) throw std::runtime_error("cannot build a test machine profile: " + installed.error().display());
  if (const char* prev = std::getenv("MYKESTRIX_MACHINE")) previous_machine_ = prev;
  ::setenv("MYKESTRIX_MACHINE", root_.c_str(), 1);
  ::unsetenv("MYKESTRIX_FAKE_TOOL_DIR");
}

TestMachine::~TestMachine() {
  if (previous_machine_) {
    ::setenv("MYKESTRIX_MACHINE", previous_machine_->c_str(), 1);
  } else {
    ::unsetenv("MYKESTRIX_MACHINE");
  }
}

fs::path TestMachine::write_file(const fs::path& relative, std::string_view content) const {
  const fs::path file = root_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

void TestMachine::set_setting(const std::string& key, const json& value) const {
  const fs::path file = root_ / "machine.json";
  json settings = json::object();
  if (std::ifstream in(file); in) settings = json::parse(in, nullptr, false);
  if (!settings.is_object()) settings = json::object();
  settings[key] = value;
  std::ofstream out(file, std::ios::trunc);
  out << settings.dump(2) << '\n';
}

fs::path TestMachine::install_tool(std::string_view name, std::optional<fs::path> folder) const {
  const fs::path dir = folder.value_or(system32());
  fs::create_directories(dir);
  const fs::path target = dir / std::string(name);
  fs::remove(target);
  // A hard link keeps the tool's name in /proc/self/exe; a copy does too across file systems.
  std::error_code ec;
  fs::create_hard_link(fake_tool_path(), target, ec);
  if (ec) fs::copy_file(fake_tool_path(), target);
  fs::create_directories(root_ / "tools");
  return target;
}

fs::path TestMachine::install_shipped_tool(std::string_view name) const {
  const fs::path source =
      fs::path(MYKESTRIX_PRODUCT_DIR) / "machine-default" / "drives" / "c" / "Windows" / "System32" / std::string(name);
  const fs::path target = system32() / std::string(name);
  fs::create_directories(target.parent_path());
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  return target;
}

void TestMachine::script_tool(std::string_view name, const json& script) const {
  fs::create_directories(root_ / "tools");
  std::ofstream out(root_ / "tools" / (std::string(name) + ".json"), std::ios::trunc);
  out << script.dump(2) << '\n';
  fs::remove(root_ / "tools" / (std::string(name) + ".used.json"));
}

std::vector<json> TestMachine::tool_calls() const { return read_json_lines(root_ / "tools" / "calls.jsonl"); }

std::vector<json> TestMachine::tool_calls(std::string_view name) const {
  std::vector<json> calls;
  for (json& call : tool_calls()) {
    if (call.value("tool", std::string()) == name) calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<json> TestMachine::opened() const { return read_json_lines(root_ / "opened.log"); }

fs::path fake_tool_path() { return fs::path(MYKESTRIX_FAKE_TOOL); }

std::vector<json> read_json_lines(const fs::path& file) {
  std::vector<json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    json doc = json::parse(line, nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error("not a JSON line in " + file.string() + ": " + line);
    lines.push_back(std::move(doc));
  }
  return lines;
}

std::filesystem::path backend_log(const TestMachine& machine) {
  return machine.drive_c() / "Users" / machine.user() / "AppData" / "Local" / "KestrixWorks.MyKestrixV1" / "logs" /
         "mykestrix-backend.log";
}

std::filesystem::path powershell_folder(const TestMachine& machine) {
  return machine.system32() / "WindowsPowerShell" / "v1.0";
}

void install_raw_powershell(const TestMachine& machine, const std::string& out_octal, const std::string& err_octal,
                            int code) {
  const auto dir = powershell_folder(machine);
  std::filesystem::create_directories(dir);
  const auto file = dir / "powershell.exe";
  std::filesystem::remove(file);
  std::ofstream(file) << "#!/bin/sh\nprintf '" << out_octal << "'\nprintf '" << err_octal << "' >&2\nexit " << code
                      << "\n";
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

}  // namespace mykestrix::test
