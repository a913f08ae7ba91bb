#include "privileged/server/service_main.h"

#include <cstdio>
#include <fmt/format.h>
#include <system_error>
#include <thread>
#include <variant>

#include "platform/named_mutex.h"
#include "platform/process.h"
#include "privileged/server/command_line.h"
#include "privileged/server/server.h"
#include "runtime/helper_task_runtime.h"

namespace mykestrix::privileged {

namespace {

void error_line(const std::string& text) {
  // Nothing to do when there is no standard error to write to.
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// A system error as the helper's start-up texts show it: the message and the HRESULT.
std::string hresult_text(const platform::SysError& error) {
  const std::string hresult = fmt::format("0x8007{:04X}", error.code & 0xFFFFu);
  return error.message.empty() ? hresult : error.message + " (" + hresult + ")";
}

}  // namespace

void print_usage() {
  std::fputs((std::string(kHelperUsage) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void watch_parent(std::uint32_t parent_pid, platform::Clock& clock, const std::function<bool(std::uint32_t)>& exists,
                  const std::function<void(const std::string&)>& on_absent) {
  int misses = 0;
  for (;;) {
    misses = exists(parent_pid) ? 0 : misses + 1;
    if (misses >= kParentMissLimit) {
      on_absent(
          fmt::format("MyKestrix service parent process {} was absent for {} checks; exiting", parent_pid, misses));
      return;
    }
    clock.sleep_for(kParentCheckPeriod);
  }
}

int service_main(std::string_view command_line) {
  // Taken before the arguments are read: a second instance fails even for --help.
  auto mutex = platform::create_named_mutex(kServiceMutexName);
  if (!mutex) {
    error_line("failed to create MyKestrix service mutex: " + hresult_text(mutex.error()));
    return 5;
  }
  if (mutex->already_existed()) {
    error_line("another MyKestrix service instance is already running");
    return 5;
  }

  const ParsedOptions parsed = parse_helper_options(split_command_line(command_line));
  if (std::holds_alternative<ShowUsage>(parsed)) {
    print_usage();
    return 0;
  }
  if (const auto* error = std::get_if<OptionsError>(&parsed)) {
    error_line(error->message);
    return 2;
  }
  const HelperOptions& options = std::get<HelperOptions>(parsed);

  auto runtime = mykestrix::runtime::HelperTaskRuntime::create();
  if (!runtime) {
    error_line("failed to create helper runtime: " + runtime.error());
    return 3;
  }

  platform::Clock& clock = platform::system_clock();
  if (options.parent_pid) {
    try {
      std::thread([pid = *options.parent_pid, &clock] {
        watch_parent(pid, clock, platform::process_exists, [](const std::string& line) {
          error_line(line);
          platform::exit_process(0);
        });
      }).detach();
    } catch (const std::system_error& e) {
      error_line(std::string("failed to start the parent watchdog: ") + e.what());
      return 3;
    }
  }

  auto served =
      run(RunOptions{options.hwmon_dir, options.pipe_name, options.token, options.parent_pid}, **runtime, clock);
  if (!served) {
    error_line("MyKestrix service failed: " + served.error());
    platform::exit_process(4);
  }
  (*runtime)->shutdown();
  return 0;
}

}  // namespace mykestrix::privileged
