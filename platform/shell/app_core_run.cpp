#include "platform/shell/app_core.h"

#include <cstdio>

namespace mykestrix::shell::detail {

void AppCore::send_run_event(RunEvent& event) {
  App app = handle();
  for (const auto& p : plugin_list()) p->run_event(app, event);
  if (run_handler_) run_handler_(app, event);
}

void AppCore::request_exit(std::optional<int> code) {
  if (exiting_) return;
  RunEvent requested(RunEvent::Kind::ExitRequested, code);
  send_run_event(requested);
  if (requested.exit_prevented()) return;
  finish_exit(code.value_or(0));
}

void AppCore::stop_start(const std::string& error) {
  std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
  std::fflush(stderr);
  exiting_ = true;
  for (const auto& label : window_labels()) {
    if (WindowBackend* b = backend(label)) (void)b->destroy();
    window_gone(label);
  }
  host_.quit(1);
}

void AppCore::finish_exit(int code) {
  if (exiting_) return;
  exiting_ = true;
  RunEvent exit_event(RunEvent::Kind::Exit, code);
  send_run_event(exit_event);
  for (const auto& label : window_labels()) {
    if (WindowBackend* b = backend(label)) (void)b->destroy();
    window_gone(label);
  }
  host_.quit(code);
}

int AppCore::run(RunEventHandler handler) {
  run_handler_ = std::move(handler);
  main_thread_ = std::this_thread::get_id();
  int code = host_.run(*this);
  stop_queue();
  return code;
}

}  // namespace mykestrix::shell::detail
