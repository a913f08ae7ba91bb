#pragma once
// One input from stdin per run. afl-g++'s assembler instrumentation (the mode that works with
// this GCC, see README.md) has no persistent mode, so the fuzzer forks a fresh run per input;
// the same binary replays a saved case.
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string read_stdin() {
  std::string input;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) input.append(chunk, got);
  return input;
}

// A broken invariant: abort so the fuzzer records the input as a crash.
#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (false)
