// MyKestrix: the desktop application on the GTK/WebKitGTK host. `--automation` lets
// WebDriver drive the main window.
#include <cstdio>
#include <cstring>

#include "app/run.h"
#include "platform/shell/gtk/gtk_host.h"

int main(int argc, char** argv) {
  mykestrix::shell::gtk::GtkHostOptions options;
  for (int i = 1; i < argc; ++i) options.automation = options.automation || std::strcmp(argv[i], "--automation") == 0;
  auto host = mykestrix::shell::gtk::GtkHost::create(options);
  if (!host) {
    std::fprintf(stderr, "MyKestrix: %s\n", host.error().c_str());
    return 1;
  }
  return mykestrix::app::run_application(**host);
}
