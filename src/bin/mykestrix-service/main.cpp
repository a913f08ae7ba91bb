// mykestrix-service: the privileged helper. It reads its options from its Windows command-line
// text by its own rules.
#include "privileged/server/service_main.h"
#include "bin/mykestrix-service/program_command_line.h"

int main(int argc, char** argv) {
  return mykestrix::privileged::service_main(mykestrix::program::program_command_line(argc, argv));
}
