#pragma once
// Where a tool's program may be found on Windows, for the tests that the application takes
// each tool from where Windows keeps it and from nowhere else.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_stand_ins.h"

namespace mykestrix::test {

// Whether the recorded call ran the program file `installed`.
bool same_file(const nlohmann::json& call, const std::filesystem::path& installed);

// Whether the harness's standard error, where it writes its log as well, holds the whole line.
bool logged(const std::string& err, const std::string& line);

// Stand-ins of the same name in the places a careless search looks: beside mykestrix-invoke.exe,
// in the working folder it gets, and in a folder of their own for PATH. Removed when the object
// goes (the one for PATH with its folder).
class Decoys {
 public:
  Decoys(const ToolStandIns& tools, std::string_view name);
  Decoys(const Decoys&) = delete;
  Decoys& operator=(const Decoys&) = delete;
  ~Decoys();

  // PATH for the harness: the decoys' own folder first, then this process's PATH.
  std::pair<std::string, std::string> path_variable() const;

 private:
  TempDir path_dir_;
  std::vector<std::filesystem::path> placed_;
};

}  // namespace mykestrix::test
