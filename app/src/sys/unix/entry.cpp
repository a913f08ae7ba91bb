// Process entry of kxmirror on this system: the arguments already arrive as UTF-8.

#include "main.h"
#include "util/net.h"

int main(int argc, char* argv[]) {
  // A reader that goes away (a closed pipe or socket) makes writes fail; it never ends the
  // process, not even while the usage text is printed.
  kxmirror::net_ignore_broken_pipe();
  return kxmirror::main_vistrel(argc, argv);
}
