#include "gaming/launcher/game_launch.h"

#include <memory>

#include "gaming/launcher/game_paths.h"
#include "text/unicode.h"

namespace mykestrix::gaming {

namespace {

constexpr int CLOSED_AFTER_MISSES = 2;
constexpr int GIVE_UP_AFTER_MISSES = 10;
constexpr std::size_t MIN_NAME_BYTES = 3;

std::string strip_exe(std::string text) {
  while (text.ends_with(".exe")) text.resize(text.size() - 4);
  return text;
}

std::string dashes_and_blanks_as_underscores(std::string text) {
  for (char& c : text)
    if (c == '-' || c == ' ') c = '_';
  return text;
}

std::string without_underscores(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '_') out += c;
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// `candidate` (without '_') spells a run of whole '_'-separated words of `name`, so a short
// running name such as "sh" or "steam" does not match inside "steampunk_racer".
bool spells_whole_words(std::string_view name, const std::string& candidate) {
  if (candidate.size() < MIN_NAME_BYTES) return false;
  const std::string bare = without_underscores(candidate);
  std::vector<std::string_view> words;
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find('_', start);
    if (end == std::string_view::npos) end = name.size();
    if (end > start) words.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t first = 0; first < words.size(); ++first) {
    std::string run;
    for (std::size_t last = first; last < words.size() && run.size() < bare.size(); ++last) {
      run += words[last];
      if (run == bare) return true;
    }
  }
  return false;
}

bool name_matches(const WatchTarget& target, const std::string& process_name) {
  const std::string& name = target.normalized_name;
  const std::string candidate = dashes_and_blanks_as_underscores(strip_exe(text::to_lower(process_name)));
  if (contains(candidate, name)) return true;
  const std::string bare_name = without_underscores(name);
  const std::string bare_candidate = without_underscores(candidate);
  if (contains(bare_candidate, bare_name)) return true;
  // The running name inside the game's name counts only as whole words of it.
  return (contains(name, candidate) || contains(bare_name, bare_candidate)) && spells_whole_words(name, candidate);
}

struct Watcher : std::enable_shared_from_this<Watcher> {
  WatchTarget target;
  WatcherEnv env;
  bool seen = false;
  int misses = 0;

  void check() {
    if (game_is_running(target, env.snapshot())) {
      seen = true;
      misses = 0;
    } else {
      ++misses;
      if (seen && misses >= CLOSED_AFTER_MISSES) {
        nlohmann::ordered_json payload;
        payload["pid"] = target.pid;
        payload["sessionId"] = target.session_id;
        env.send_closed(payload);
        return;
      }
      if (!seen && misses >= GIVE_UP_AFTER_MISSES) return;
    }
    env.after(WATCH_INTERVAL, [self = shared_from_this()] { self->check(); });
  }
};

}  // namespace

AppResult<std::uint32_t> launch_game(const std::string& executable_path, const std::vector<std::string>& args,
                                     const std::optional<std::string>& working_dir) {
  platform::ProcessOptions options;
  options.program = executable_path;
  options.args = args;
  options.working_dir = working_dir ? *working_dir : parent_path(executable_path);
  options.creation_flags = platform::DETACHED_PROCESS;
  auto pid = platform::spawn_detached(options);
  if (!pid) return std::unexpected(AppError::io("Failed to launch game", ErrorSource::os(pid.error())));
  return *pid;
}

std::string normalize_process_name(std::string_view name) {
  const std::string cleaned = dashes_and_blanks_as_underscores(strip_exe(std::string(name)));
  std::string out, piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += '_';
    out += piece;
    piece.clear();
  };
  std::string_view rest = cleaned;
  while (!rest.empty()) {
    const text::CodePointStep step = text::next_code_point(rest);
    // '_' belongs to the pieces: "my - game" keeps its three underscores.
    if (step.code_point && (*step.code_point == U'_' || text::is_alphanumeric(*step.code_point))) {
      piece.append(rest.substr(0, step.length));
    } else {
      flush();
    }
    rest.remove_prefix(step.length);
  }
  flush();
  return out;
}

WatchTarget watch_target(std::uint32_t pid, std::string session_id, const std::optional<std::string>& executable_path) {
  WatchTarget target{pid, std::move(session_id), {}, {}};
  if (executable_path) target.file_name = text::to_lower(last_component(*executable_path).value_or(""));
  target.normalized_name = normalize_process_name(target.file_name);
  return target;
}

bool game_is_running(const WatchTarget& target, const std::vector<platform::ProcessEntry>& snapshot) {
  const bool by_name = target.normalized_name.size() >= MIN_NAME_BYTES;
  for (const auto& process : snapshot) {
    if (process.pid == target.pid) return true;
    if (!target.file_name.empty() && text::to_lower(process.name) == target.file_name) return true;
    if (by_name && name_matches(target, process.name)) return true;
  }
  return false;
}

void run_process_watcher(WatchTarget target, WatcherEnv env) {
  auto watcher = std::make_shared<Watcher>();
  watcher->target = std::move(target);
  watcher->env = std::move(env);
  watcher->env.after(WATCH_FIRST_CHECK, [watcher] { watcher->check(); });
}

}  // namespace mykestrix::gaming
