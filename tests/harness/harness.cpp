#include "tests/harness/harness.h"

#include <charconv>
#include <cstdlib>
#include <unordered_set>
#include <thread>

#include <fmt/format.h>

#include "app/run.h"
#include "platform/shell/headless/headless_host.h"
#include "tests/harness/machine_setup.h"

namespace mykestrix::harness {

namespace {

std::expected<std::chrono::milliseconds, std::string> read_ms(const std::string& option, const std::string& text) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0)
    return std::unexpected(fmt::format("{} needs a number of milliseconds, not \"{}\"", option, text));
  return std::chrono::milliseconds(value);
}

// Written as the shell writes a value to the page (members in their order, invalid UTF-8
// replaced), so what is printed is what the page receives.
void print_line(std::FILE* out, const nlohmann::ordered_json& line) {
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
}

// What has been printed: how many of the session's events were read, and their ids (an
// event to every window reaches each, and is printed once).
struct Printed {
  std::size_t read = 0;
  std::unordered_set<std::uint64_t> ids;
};

// Prints the events not printed yet, reading only those that arrived since the last call.
void print_events(shell::headless::HeadlessSession& session, Printed& printed, std::FILE* out) {
  const auto fresh = session.events_from(printed.read);
  printed.read += fresh.size();
  for (const auto& [label, delivery] : fresh) {
    if (!printed.ids.insert(delivery.id).second) continue;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["event"] = delivery.event;
    line["payload"] = delivery.as_received;
    print_line(out, line);
  }
}

}  // namespace

std::expected<Request, std::string> parse_arguments(const std::vector<std::string>& argv) {
  Request request;
  std::size_t i = 0;
  while (i < argv.size() && argv[i].starts_with("--")) {
    const std::string& option = argv[i];
    const bool build_option = option == "--window-build-delay" || option == "--window-build-failure";
    if (option != "--wait-events" && option != "--timeout" && !build_option)
      return std::unexpected("unknown option " + option);
    if (i + 1 >= argv.size()) return std::unexpected(option + " needs a value");
    if (build_option) {
      const std::string& value = argv[i + 1];
      const auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return std::unexpected(option + " needs LABEL=VALUE, not " + value);
      auto& build = request.window_builds[value.substr(0, eq)];
      if (option == "--window-build-failure") {
        build.failure = value.substr(eq + 1);
      } else {
        auto ms = read_ms(option, value.substr(eq + 1));
        if (!ms) return std::unexpected(ms.error());
        build.delay = *ms;
      }
      i += 2;
      continue;
    }
    auto ms = read_ms(option, argv[i + 1]);
    if (!ms) return std::unexpected(ms.error());
    (option == "--wait-events" ? request.wait_events : request.timeout) = *ms;
    i += 2;
  }
  if (i >= argv.size()) return std::unexpected(std::string("no command given"));
  for (; i < argv.size(); i += 2) {
    if (i + 1 >= argv.size()) return std::unexpected(fmt::format("command {} has no ARGS-JSON", argv[i]));
    auto args = nlohmann::json::parse(argv[i + 1], nullptr, false);
    if (args.is_discarded() || !args.is_object())
      return std::unexpected(fmt::format("the arguments of {} are not a JSON object: {}", argv[i], argv[i + 1]));
    Call call{argv[i], std::move(args)};
    if (call.command.starts_with("+")) {
      if (request.calls.empty()) return std::unexpected(fmt::format("{} has no command before it", call.command));
      call.command.erase(0, 1);
      call.with_previous = true;
    }
    request.calls.push_back(std::move(call));
  }
  return request;
}

int run(const Request& request, std::FILE* out) {
  if (auto machine = prepare_machine_of_run(); !machine) {
    std::fprintf(stderr, "mykestrix-invoke: %s\n", machine.error().c_str());
    return EXIT_COMMAND_FAILED;
  }
  app::AppOptions options;
  options.console = log::Target::Kind::Stderr;
  auto session = shell::headless::HeadlessSession::start(
      [&options, &request](shell::headless::HeadlessHost& host) -> std::expected<shell::App, std::string> {
        for (const auto& [label, build] : request.window_builds) host.set_window_build(label, build);
        auto app = app::build_application(host, options);
        if (!app) return std::unexpected(app.error().message);
        return std::move(*app);
      },
      app::on_run_event);
  if (!session) {
    std::fprintf(stderr, "mykestrix-invoke: %s\n", session.error().c_str());
    return EXIT_COMMAND_FAILED;
  }

  Printed printed;
  int code = EXIT_ALL_OK;
  for (std::size_t first = 0; first < request.calls.size() && code != EXIT_TIMED_OUT;) {
    // A call and the "+" calls after it go out together.
    std::vector<std::pair<std::string, nlohmann::json>> group;
    std::size_t end = first;
    do {
      group.emplace_back(request.calls[end].command, request.calls[end].args);
      ++end;
    } while (end < request.calls.size() && request.calls[end].with_previous);
    auto answers = (*session)->invoke_together("main", group, request.timeout);
    print_events(**session, printed, out);
    for (std::size_t k = 0; k < answers.size(); ++k) {
      const auto& answer = answers[k];
      if (!answer) {
        std::fprintf(stderr, "mykestrix-invoke: %s gave no answer within %lld ms\n", group[k].first.c_str(),
                     static_cast<long long>(request.timeout.count()));
        code = EXIT_TIMED_OUT;
        break;
      }
      nlohmann::ordered_json line = nlohmann::ordered_json::object();
      line[answer->ok ? "ok" : "err"] = answer->as_received;
      print_line(out, line);
      if (!answer->ok) code = EXIT_COMMAND_FAILED;
    }
    first = end;
  }
  if (code != EXIT_TIMED_OUT && request.wait_events.count() > 0) {
    const auto until = std::chrono::steady_clock::now() + request.wait_events;
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      print_events(**session, printed, out);
    }
  }
  print_events(**session, printed, out);
  if (code == EXIT_TIMED_OUT) {
    // A command that never answers may hold the helper link or a task the exit waits for:
    // the exit gets a little while, then the harness ends regardless.
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(15));
      std::fflush(nullptr);
      std::_Exit(EXIT_TIMED_OUT);
    }).detach();
  }
  // The exit goes through the application's exit events, which shut a started helper down.
  (*session)->exit(0);
  return code;
}

}  // namespace mykestrix::harness
