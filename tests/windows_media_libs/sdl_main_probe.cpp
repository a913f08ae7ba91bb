// A program started through SDL2main: SDL.h renames its main(), and SDL2main's entry hands it
// the command line as UTF-8. It prints what it was given: "[arg1][arg2]...".
#include <SDL2/SDL.h>

#include <cstdio>

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    std::printf("[%s]", argv[i]);
  }
  return argc - 1;
}
