// The recording tool fake: one program that, copied or linked under any tool name
// (powershell.exe, taskkill, winget, ...), records each call and answers what the test
// scripted for that tool.
//
// Folder: $MYKESTRIX_FAKE_TOOL_DIR, else $MYKESTRIX_MACHINE/tools (neither: the call records
// nothing and answers as an unscripted one). In it:
// - calls.jsonl: one JSON line per call, appended:
//   {"tool", "argv" (argv[0] first), "cwd", "creation_flags" ("0x%08X" or null),
//    "env" {name: value or null}, "stdin", "pid", "ppid", "exe" (the program file that ran)}
//   creation_flags: on Linux the flags the process layer passed on. Windows passes none to
//   the child; what it can see is CREATE_NO_WINDOW's mark, a console of its own without a
//   window: "0x08000000" then, else null (under wine, which shows no windows, a console made
//   by CREATE_NEW_CONSOLE reads the same).
// - <tool>.json: the script, optional (no script: empty output, exit code 0):
//   {"record_env": ["NAME", ...],            extra variables to record
//    "answers": [{"match": "text",            the answer applies when the arguments, joined
//                                             by blanks, contain it (absent: any call)
//                 "stdin_match": "text",       ... and stdin contains it
//                 "times": 1,                  usable this many times (absent: always)
//                 "stdout": "...", "stdout_repeat": 1,
//                 "stderr": "...", "stderr_repeat": 1,
//                 "exit_code": 0,              any 32-bit value
//                 "sleep_ms": 0,               wait before answering
//                 "copy_dir": {"from": "/path", "to_arg": 3}}]}
//                                              copy a folder's content into the folder that
//                                              argument number to_arg names (made if missing)
//   The first usable matching answer is taken; with "times" a list of answers for the
//   same match gives a sequence. Use counts are kept in <tool>.used.json.
// stdout and stderr are written in alternating pieces, as a busy tool does, so a caller
// that reads one stream to its end before the other deadlocks.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/program_arguments.h"
#include "tests/fakes/tool/tool_system.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

namespace sys = mykestrix::fake_tool;

std::string tool_name(const std::vector<std::string>& args) {
  // The file this program was started as: for a hard link or a copy that is the tool's
  // name. (A symbolic link resolves to the fake's own file, so argv[0] decides then.)
  const fs::path exe = mykestrix::platform::current_executable();
  if (!exe.empty() && exe.stem() != "mk_fake_tool") return sys::path_text(exe.filename());
  std::string name = args.empty() ? std::string() : args.front();
  const auto slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::optional<fs::path> tool_dir() {
  if (auto dir = sys::env_value("MYKESTRIX_FAKE_TOOL_DIR"); dir && !dir->empty()) return sys::path_from_text(*dir);
  if (auto machine = sys::env_value("MYKESTRIX_MACHINE"); machine && !machine->empty())
    return sys::path_from_text(*machine) / "tools";
  return std::nullopt;
}

json read_json(const fs::path& file, json fallback) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fallback;
  json doc = json::parse(in, nullptr, false);
  return doc.is_discarded() ? fallback : doc;
}

void write_json(const fs::path& file, const json& doc) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << doc.dump() << '\n';
}

std::string repeated(const json& answer, const char* key, const char* repeat_key) {
  std::string piece = answer.value(key, std::string());
  const auto times = answer.value(repeat_key, 1LL);
  std::string out;
  if (times > 0) out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (long long i = 0; i < times; ++i) out += piece;
  return out;
}

void write_interleaved(const std::string& out, const std::string& err) {
  constexpr std::size_t PIECE = 4096;
  std::size_t o = 0, e = 0;
  while (o < out.size() || e < err.size()) {
    if (o < out.size()) {
      const std::size_t n = std::min(PIECE, out.size() - o);
      sys::write_stream(sys::Stream::Out, std::string_view(out).substr(o, n));
      o += n;
    }
    if (e < err.size()) {
      const std::size_t n = std::min(PIECE, err.size() - e);
      sys::write_stream(sys::Stream::Err, std::string_view(err).substr(e, n));
      e += n;
    }
  }
}

// Picks the answer and counts its use; the caller holds the folder lock.
json choose_answer(const fs::path& dir, const std::string& tool, const json& script, const std::string& joined_args,
                   const std::string& input) {
  const json answers = script.value("answers", json::array());
  if (!answers.is_array()) return json::object();
  const fs::path used_file = dir / (tool + ".used.json");
  json used = read_json(used_file, json::object());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const json& answer = answers[i];
    if (!answer.is_object()) continue;
    if (answer.contains("match") && joined_args.find(answer.value("match", std::string())) == std::string::npos)
      continue;
    if (answer.contains("stdin_match") && input.find(answer.value("stdin_match", std::string())) == std::string::npos)
      continue;
    const std::string key = std::to_string(i);
    const long long count = used.value(key, 0LL);
    if (answer.contains("times") && count >= answer.value("times", 0LL)) continue;
    used[key] = count + 1;
    write_json(used_file, used);
    return answer;
  }
  return json::object();
}

}  // namespace

namespace {

std::uint32_t run(int argc, char** argv) {
  const std::vector<std::string> args = mykestrix::platform::program_arguments(argc, argv);
  const std::string tool = tool_name(args);
  const auto dir = tool_dir();
  // Outside any test's stand-ins (a program meeting one left in a shared system folder) the
  // call is answered as an unscripted one and recorded nowhere.
  if (!dir) return 0;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  const std::string input = sys::read_stdin();

  json argv_list = json::array();
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    argv_list.push_back(args[i]);
    if (i > 0) joined += (i > 1 ? " " : "") + args[i];
  }

  json call;
  json answer;
  {
    // One lock for the folder: calls of several tools at once keep their lines and counts whole.
    const sys::FolderLock lock(*dir / ".lock");

    const json script = read_json(*dir / (tool + ".json"), json::object());
    answer = choose_answer(*dir, tool, script, joined, input);

    std::vector<std::string> env_names = {"MYKESTRIX_MACHINE", "MYKESTRIX_PIPE_DIR", "MYKESTRIX_HWMON_DIR"};
    for (const json& name : script.value("record_env", json::array())) {
      if (name.is_string()) env_names.push_back(name.get<std::string>());
    }
    json env = json::object();
    for (const std::string& name : env_names) {
      const auto value = sys::env_value(name);
      env[name] = value ? json(*value) : json(nullptr);
    }
    const auto flags = sys::creation_flags();
    call = {{"tool", tool},
            {"argv", argv_list},
            {"cwd", sys::path_text(fs::current_path(ec))},
            {"creation_flags", flags ? json(*flags) : json(nullptr)},
            {"env", env},
            {"stdin", input},
            {"pid", sys::process_id()},
            {"ppid", sys::parent_process_id()},
            {"exe", sys::path_text(mykestrix::platform::current_executable())}};
    std::ofstream log(*dir / "calls.jsonl", std::ios::binary | std::ios::app);
    log << call.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  }

  if (answer.contains("copy_dir")) {
    const json& copy = answer["copy_dir"];
    const auto index = copy.value("to_arg", 0LL);
    if (index > 0 && static_cast<std::size_t>(index) < args.size()) {
      const fs::path to = sys::path_from_text(args[static_cast<std::size_t>(index)]);
      fs::create_directories(to, ec);
      fs::copy(sys::path_from_text(copy.value("from", std::string())), to,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
  }
  if (const auto ms = answer.value("sleep_ms", 0LL); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  write_interleaved(repeated(answer, "stdout", "stdout_repeat"), repeated(answer, "stderr", "stderr_repeat"));
  return static_cast<std::uint32_t>(answer.value("exit_code", 0LL));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The scripted code may need all 32 bits: exit_process carries them to the caller.
    mykestrix::platform::exit_process(run(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "mk_fake_tool: unusable script: " << e.what() << '\n';
    return 126;
  }
}
