#include "android/tool_run.h"

#include "json/utf8.h"
#include "platform/process.h"
#include "text/unicode.h"

namespace mykestrix::android {

AppResult<ToolOutput> run_tool(const ToolRun& run, std::string_view context) {
  platform::ProcessOptions options;
  options.program = run.program.string();
  options.args = run.args;
  options.working_dir = run.working_dir.string();
  options.env_set = run.env_set;
  options.creation_flags = platform::CREATE_NO_WINDOW;
  options.stdin_text = run.stdin_text;
  options.time_limit = run.time_limit;
  auto output = platform::run_process(options);
  if (!output) return std::unexpected(AppError::io(std::string(context), ErrorSource::os(output.error())));
  return ToolOutput{output->exit_code, json::decode_utf8_lossy(output->stdout_text),
                    json::decode_utf8_lossy(output->stderr_text)};
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string trim_text(std::string_view text) { return std::string(text::trim(text)); }

std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (;;) {
    text = text::trim_start(text);
    if (text.empty()) break;
    const std::string_view word = text::first_word(text);
    tokens.push_back(word);
    text.remove_prefix(word.size());
  }
  return tokens;
}

}  // namespace mykestrix::android
