#pragma once
// The process-wide log, captured: an application on the headless host whose log plugin
// writes every record of level Debug and above to a file in a temp folder of its own.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/headless/headless_host.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every record written so far, as its file line ("[date][time][target][LEVEL] text").
  std::vector<std::string> lines() const;
  // The records whose line ends with "[target][LEVEL] text" exactly.
  std::size_t count(std::string_view target, std::string_view level, std::string_view text) const;
  bool wait_for(std::string_view target, std::string_view level, std::string_view text,
                std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

 private:
  TempDir dir_;
  std::unique_ptr<shell::headless::HeadlessSession> session_;
};

}  // namespace mykestrix::test
