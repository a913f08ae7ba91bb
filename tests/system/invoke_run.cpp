#include "tests/system/invoke_run.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {

InvokeRun invoke(const std::vector<std::pair<std::string, std::string>>& commands,
                 std::vector<std::pair<std::string, std::string>> env) {
  TempDir pipes("mk-sys");
  platform::ProcessOptions o;
  o.program = MYKESTRIX_INVOKE;
  o.args = {"--timeout", "20000"};
  for (const auto& [name, args] : commands) {
    o.args.push_back(name);
    o.args.push_back(args);
  }
  o.env_set = std::move(env);
  o.env_set.emplace_back("MYKESTRIX_PIPE_DIR", pipes.path().string());
  InvokeRun run;
  auto r = platform::run_process(o);
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  if (!r) return run;
  run.code = r->exit_code;
  run.err = r->stderr_text;
  std::size_t start = 0;
  while (start < r->stdout_text.size()) {
    const auto end = r->stdout_text.find('\n', start);
    auto line = nlohmann::json::parse(r->stdout_text.substr(start, end - start), nullptr, false);
    if (line.is_object() && !line.contains("event")) run.answers.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_EQ(run.answers.size(), commands.size()) << run.err;
  return run;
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
