#include "tests/support/invoke_run.h"

#include <optional>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/support/child_desktop.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {

namespace {

void sort_lines(InvokeRun& run) {
  std::size_t start = 0;
  while (start < run.out.size()) {
    const auto end = run.out.find('\n', start);
    std::string text = run.out.substr(start, end - start);
    auto line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object()) {
      run.stray.push_back(std::move(text));
    } else {
      if (line.contains("event")) {
        run.events.push_back(line);
      } else {
        run.answers.push_back(line);
        run.answer_texts.push_back(std::move(text));
      }
      run.lines.push_back(std::move(line));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace

InvokeRun run_invoke(const InvokeOptions& options) {
  have_desktop_without_our_handles();
  std::optional<TempDir> own_pipes;
  std::filesystem::path pipes = options.pipe_dir;
  if (pipes.empty()) pipes = own_pipes.emplace("mk-invoke").path();
  platform::ProcessOptions o;
  o.program = MYKESTRIX_INVOKE;
  o.args = options.args;
  o.env_set = options.env;
  o.env_set.emplace_back("MYKESTRIX_PIPE_DIR", pipes.string());
  o.env_remove = options.env_remove;
  o.time_limit = options.time_limit;
  InvokeRun run;
  auto r = platform::run_process(o);
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  if (!r) return run;
  run.code = r->exit_code;
  run.out = std::move(r->stdout_text);
  run.err = std::move(r->stderr_text);
  sort_lines(run);
  return run;
}

std::vector<std::string> call_args(const std::vector<std::pair<std::string, nlohmann::json>>& calls) {
  std::vector<std::string> args;
  for (const auto& [name, arguments] : calls) {
    args.push_back(name);
    args.push_back(arguments.dump());
  }
  return args;
}

InvokeRun invoke(const std::vector<std::pair<std::string, std::string>>& commands,
                 std::vector<std::pair<std::string, std::string>> env) {
  InvokeOptions o;
  o.args = {"--timeout", "20000"};
  for (const auto& [name, args] : commands) {
    o.args.push_back(name);
    o.args.push_back(args);
  }
  o.env = std::move(env);
  auto run = run_invoke(o);
  EXPECT_EQ(run.answers.size(), commands.size()) << run.err;
  return run;
}

}  // namespace mykestrix::test
