// The recording tool fake: one program that, copied or linked under any tool name
// (powershell.exe, taskkill, winget, ...), records each call and answers what the test
// scripted for that tool.
//
// Folder: $MYKESTRIX_FAKE_TOOL_DIR, else $MYKESTRIX_MACHINE/tools. In it:
// - calls.jsonl: one JSON line per call, appended:
//   {"tool", "argv" (argv[0] first), "cwd", "creation_flags" ("0x%08X" or null),
//    "env" {name: value or null}, "stdin", "pid", "ppid"}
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
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string tool_name(const char* argv0) {
  // The file this program was started as: for a hard link or a copy that is the tool's
  // name. (A symbolic link resolves to the fake's own file, so argv[0] decides then.)
  std::string exe = mykestrix::platform::current_executable().filename().string();
  if (!exe.empty() && exe != "mk_fake_tool") return exe;
  std::string name = argv0 ? argv0 : "";
  const auto slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::optional<fs::path> tool_dir() {
  if (const char* dir = std::getenv("MYKESTRIX_FAKE_TOOL_DIR"); dir && *dir) return fs::path(dir);
  if (const char* machine = std::getenv("MYKESTRIX_MACHINE"); machine && *machine) return fs::path(machine) / "tools";
  return std::nullopt;
}

json read_json(const fs::path& file, json fallback) {
  std::ifstream in(file);
  if (!in) return fallback;
  json doc = json::parse(in, nullptr, false);
  return doc.is_discarded() ? fallback : doc;
}

void write_json(const fs::path& file, const json& doc) {
  std::ofstream out(file, std::ios::trunc);
  out << doc.dump() << '\n';
}

std::string read_stdin() {
  if (::isatty(STDIN_FILENO)) return {};
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return text;
}

std::string repeated(const json& answer, const char* key, const char* repeat_key) {
  std::string piece = answer.value(key, std::string());
  const auto times = answer.value(repeat_key, 1LL);
  std::string out;
  if (times > 0) out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (long long i = 0; i < times; ++i) out += piece;
  return out;
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_interleaved(const std::string& out, const std::string& err) {
  constexpr std::size_t PIECE = 4096;
  std::size_t o = 0, e = 0;
  while (o < out.size() || e < err.size()) {
    if (o < out.size()) {
      const std::size_t n = std::min(PIECE, out.size() - o);
      write_all(STDOUT_FILENO, std::string_view(out).substr(o, n));
      o += n;
    }
    if (e < err.size()) {
      const std::size_t n = std::min(PIECE, err.size() - e);
      write_all(STDERR_FILENO, std::string_view(err).substr(e, n));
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
  const std::string tool = tool_name(argc > 0 ? argv[0] : nullptr);
  const auto dir = tool_dir();
  if (!dir) {
    std::cerr << "mk_fake_tool: set MYKESTRIX_MACHINE or MYKESTRIX_FAKE_TOOL_DIR\n";
    return 127;
  }
  std::error_code ec;
  fs::create_directories(*dir, ec);
  const std::string input = read_stdin();

  json argv_list = json::array();
  std::string joined;
  for (int i = 0; i < argc; ++i) {
    argv_list.push_back(argv[i]);
    if (i > 0) joined += (i > 1 ? " " : "") + std::string(argv[i]);
  }

  // One lock for the folder: calls of several tools at once keep their lines and counts whole.
  const int lock_fd = ::open((*dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd >= 0) ::flock(lock_fd, LOCK_EX);

  const json script = read_json(*dir / (tool + ".json"), json::object());
  const json answer = choose_answer(*dir, tool, script, joined, input);

  std::vector<std::string> env_names = {"MYKESTRIX_MACHINE", "MYKESTRIX_PIPE_DIR", "MYKESTRIX_HWMON_DIR"};
  for (const json& name : script.value("record_env", json::array())) {
    if (name.is_string()) env_names.push_back(name.get<std::string>());
  }
  json env = json::object();
  for (const std::string& name : env_names) {
    const char* value = std::getenv(name.c_str());
    env[name] = value ? json(value) : json(nullptr);
  }
  const char* flags = std::getenv("MYKESTRIX_CREATION_FLAGS");
  json call = {{"tool", tool},
               {"argv", argv_list},
               {"cwd", fs::current_path(ec).string()},
               {"creation_flags", flags ? json(flags) : json(nullptr)},
               {"env", env},
               {"stdin", input},
               {"pid", ::getpid()},
               {"ppid", ::getppid()}};
  {
    std::ofstream log(*dir / "calls.jsonl", std::ios::app);
    log << call.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  }
  if (lock_fd >= 0) ::close(lock_fd);

  if (answer.contains("copy_dir")) {
    const json& copy = answer["copy_dir"];
    const auto index = copy.value("to_arg", 0LL);
    if (index > 0 && index < argc) {
      fs::create_directories(argv[index], ec);
      fs::copy(copy.value("from", std::string()), argv[index],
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
