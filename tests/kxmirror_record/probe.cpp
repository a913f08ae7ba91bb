#include "probe.h"

#include <signal.h>
#include <unistd.h>

#include "support/child.h"

namespace kxtest_record {

namespace kt = kxmirror::testing;

probe_result probe(const std::string& file) {
  probe_result r;
  kt::running_child child = kt::start_child(
      {FFPROBE_PATH, "-v", "error", "-of", "json", "-show_format", "-show_streams", "-show_packets", file});
  if (child.pid <= 0) {
    r.errors = "could not start ffprobe";
    return r;
  }
  std::string out = kt::read_until(child.out_fd, "\x01never", 20000);
  int code = -1;
  if (!kt::wait_child(child.pid, 5000, &code)) {
    kill(child.pid, SIGKILL);
    kt::wait_child(child.pid, 5000, &code);
    r.errors = "ffprobe did not end";
  }
  close(child.in_fd);
  close(child.out_fd);
  // Errors come first on the merged output, the JSON document after them.
  std::size_t brace = out.find('{');
  r.errors += out.substr(0, brace == std::string::npos ? out.size() : brace);
  if (brace != std::string::npos) {
    r.json = nlohmann::json::parse(out.substr(brace), nullptr, false);
  }
  r.ok = code == 0 && !r.json.is_discarded() && r.json.contains("format");
  return r;
}

std::vector<nlohmann::json> packets_of(const probe_result& r, const std::string& codec_type) {
  int index = -1;
  for (const auto& s : r.json.value("streams", nlohmann::json::array())) {
    if (s.value("codec_type", "") == codec_type) {
      index = s.value("index", -1);
    }
  }
  std::vector<nlohmann::json> out;
  for (const auto& p : r.json.value("packets", nlohmann::json::array())) {
    if (p.value("stream_index", -2) == index) {
      out.push_back(p);
    }
  }
  return out;
}

}  // namespace kxtest_record
