#pragma once
// Runs a Windows program of the tests as a real child: its output goes to files, its wait is
// bounded, and a child still running at the bound is ended.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kxmirror::testing {

struct win_run_result {
  bool started = false;
  bool timed_out = false;
  unsigned long exit_code = 0;
  std::string out;
  std::string err;
};

// The folder of this test program (the other programs of the tests are found from it).
std::filesystem::path test_folder();

// Runs argv (argv[0] a path) with the variables of env added to this process's environment,
// no standard input, standard output and error to files in work_dir; waits at most
// timeout_ms, then terminates it.
win_run_result win_run(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const std::filesystem::path& work_dir, unsigned timeout_ms);

std::string read_text(const std::filesystem::path& file);

}  // namespace kxmirror::testing
