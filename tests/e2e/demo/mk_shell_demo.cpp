// mk_shell_demo [--automation]: the shell demo on the desktop host (see demo_app.h).
#include <cstdio>
#include <cstring>

#include "platform/shell/gtk/gtk_host.h"
#include "tests/e2e/demo/demo_app.h"

int main(int argc, char** argv) {
  mykestrix::shell::gtk::GtkHostOptions options;
  for (int i = 1; i < argc; ++i) options.automation = options.automation || std::strcmp(argv[i], "--automation") == 0;
  auto host = mykestrix::shell::gtk::GtkHost::create(options);
  if (!host) {
    std::fprintf(stderr, "mk_shell_demo: %s\n", host.error().c_str());
    return 1;
  }
  auto app = mykestrix::e2e::build_demo_app(**host);
  if (!app) {
    std::fprintf(stderr, "mk_shell_demo: %s\n", app.error().c_str());
    return 1;
  }
  return app->run({});
}
