#include "tests/layout/source_layout.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <system_error>

namespace mykestrix::test::layout {
namespace fs = std::filesystem;
namespace {

bool is_source(const fs::path& p) {
  static const std::set<std::string> exts = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"};
  return exts.contains(p.extension().string());
}

bool in_test_folder(const fs::path& relative) {
  return std::ranges::any_of(relative, [](const fs::path& part) { return part == "tests"; });
}

// Every source file below root/top, relative to root.
std::vector<fs::path> sources_below(const fs::path& root, const fs::path& top) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(root / top, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root / top, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && is_source(it->path())) out.push_back(fs::relative(it->path(), root));
  }
  std::ranges::sort(out);
  return out;
}

std::vector<std::string> quoted_includes(const fs::path& file) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, include_line)) out.push_back(m[1].str());
  }
  return out;
}

// Where a quoted include of `file` lands, relative to the root, as the compiler finds it:
// beside the including file first, then from the root, then from src/ (both are include
// folders of the build). Nothing for a header the build generates.
std::optional<fs::path> resolve(const fs::path& root, const fs::path& file, const std::string& include) {
  std::error_code ec;
  for (const fs::path& base : {file.parent_path(), fs::path(), fs::path("src")}) {
    fs::path candidate = (base / include).lexically_normal();
    if (fs::is_regular_file(root / candidate, ec)) return candidate;
  }
  return std::nullopt;
}

bool below(const fs::path& relative, std::string_view top) {
  return !relative.empty() && *relative.begin() == top;
}

}  // namespace

std::string module_of(const fs::path& root, const fs::path& relative) {
  if (!below(relative, "src") && !below(relative, "platform")) return {};
  std::error_code ec;
  for (fs::path folder = relative.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (fs::is_regular_file(root / folder / "CMakeLists.txt", ec)) return folder.generic_string();
  }
  return {};
}

std::vector<IncludeLine> platform_includes_of_src(const fs::path& root) {
  std::vector<IncludeLine> out;
  for (const auto& file : sources_below(root, "platform")) {
    if (in_test_folder(file)) continue;
    for (const auto& include : quoted_includes(root / file)) {
      auto target = resolve(root, file, include);
      if (target && below(*target, "src")) out.push_back({file.generic_string(), include});
    }
  }
  return out;
}

std::vector<Circle> module_circles(const fs::path& root) {
  // folder -> folder it includes -> the first include line that makes the edge
  std::map<std::string, std::map<std::string, IncludeLine>> edges;
  for (const char* top : {"src", "platform"}) {
    for (const auto& file : sources_below(root, top)) {
      if (in_test_folder(file)) continue;
      const std::string from = module_of(root, file);
      if (from.empty()) continue;
      for (const auto& include : quoted_includes(root / file)) {
        auto target = resolve(root, file, include);
        if (!target) continue;
        const std::string to = module_of(root, *target);
        if (to.empty() || to == from) continue;
        edges[from].try_emplace(to, IncludeLine{file.generic_string(), include});
      }
    }
  }

  // Depth-first search; a back edge closes a circle. Each circle is reported once, starting
  // at its smallest folder name.
  std::vector<Circle> out;
  std::set<std::vector<std::string>> seen;
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    for (const auto& [to, line] : edges[node]) {
      if (state[to] == 1) {
        std::vector<std::string> ring(std::ranges::find(path, to), path.end());
        std::ranges::rotate(ring, std::ranges::min_element(ring));
        if (!seen.insert(ring).second) continue;
        Circle circle;
        circle.folders = ring;
        circle.folders.push_back(ring.front());
        for (std::size_t i = 0; i + 1 < circle.folders.size(); ++i)
          circle.steps.push_back(edges[circle.folders[i]].at(circle.folders[i + 1]));
        out.push_back(std::move(circle));
      } else if (state[to] == 0) {
        visit(to);
      }
    }
    path.pop_back();
    state[node] = 2;
  };
  std::vector<std::string> nodes;
  for (const auto& [node, _] : edges) nodes.push_back(node);
  for (const auto& node : nodes)
    if (state[node] == 0) visit(node);
  return out;
}

std::vector<SystemLine> portable_headers_naming_the_system(const fs::path& root) {
  static const std::regex system_name(
      R"re(#\s*include\s*<(unistd|fcntl|pthread|poll|dirent|termios|dlfcn|sys/[^>]*|arpa/[^>]*|netinet/[^>]*|linux/[^>]*)(\.h)?>|\b(pid_t|uid_t|gid_t|ssize_t|mode_t|off_t)\b)re");
  std::vector<fs::path> headers;
  std::error_code ec;
  for (auto it = fs::directory_iterator(root / "platform", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".h") headers.push_back(fs::relative(it->path(), root));
  for (const auto& file : sources_below(root, "app/src")) {
    const auto relative = fs::relative(file, "app/src");
    if (file.extension() == ".h" && *relative.begin() != "sys") headers.push_back(file);
  }
  std::ranges::sort(headers);
  std::vector<SystemLine> out;
  for (const auto& file : headers) {
    std::ifstream in(root / file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const auto code = line.substr(0, line.find("//"));  // a comment may mention the system
      if (std::regex_search(code, system_name)) out.push_back({file.generic_string(), number, line});
    }
  }
  return out;
}

std::string describe(const Circle& circle) {
  std::string text;
  for (std::size_t i = 0; i < circle.folders.size(); ++i) text += (i ? " -> " : "") + circle.folders[i];
  for (const auto& step : circle.steps) text += "\n  " + step.file + " includes \"" + step.include + "\"";
  return text;
}

}  // namespace mykestrix::test::layout
