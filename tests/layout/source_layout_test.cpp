// The layout rules over the source tree: first that the layout reader finds
// what breaks them in small trees of its own, then that this tree keeps them.
#include "tests/layout/source_layout.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace mykestrix::test::layout {
namespace {

namespace fs = std::filesystem;

// A tree of files, each with its text.
using Tree = std::map<std::string, std::string>;

void write_tree(const fs::path& root, const Tree& tree) {
  for (const auto& [name, text] : tree) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  }
}

TEST(LayoutReader, NamesTheModuleFolderOfAFile) {
  TempDir dir("mk-layout");
  write_tree(dir.path(), {{"src/net/CMakeLists.txt", ""},
                          {"src/wmi/CMakeLists.txt", ""},
                          {"src/wmi/events/CMakeLists.txt", ""},
                          {"src/privileged/client/CMakeLists.txt", ""},
                          {"platform/CMakeLists.txt", ""},
                          {"platform/shell/CMakeLists.txt", ""},
                          {"tests/net/CMakeLists.txt", ""}});
  struct Case {
    const char* file;
    const char* module;
  };
  const Case cases[] = {
      {"src/net/http_client.cpp", "src/net"},
      {"src/wmi/wmi_info.cpp", "src/wmi"},
      {"src/wmi/events/key_status.cpp", "src/wmi/events"},
      {"src/wmi/devices/device_info.cpp", "src/wmi"},
      {"src/privileged/client/manager.h", "src/privileged/client"},
      {"src/privileged/README.md", ""},
      {"platform/pipe.h", "platform"},
      {"platform/linux/pipe_client.cpp", "platform"},
      {"platform/shell/plugins/store.h", "platform/shell"},
      {"tests/net/http_test.cpp", ""},
      {"app/src/util/process.h", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(module_of(dir.path(), c.file), c.module) << c.file;
}

TEST(LayoutReader, FindsPlatformFilesThatReachSrc) {
  struct Case {
    const char* name;
    Tree tree;
    std::vector<IncludeLine> expected;
  };
  const std::vector<Case> cases = {
      {"through the src include folder",
       {{"src/net/http.h", ""}, {"platform/shell/plugin.cpp", "#include \"net/http.h\"\n"}},
       {{"platform/shell/plugin.cpp", "net/http.h"}}},
      {"spelt from the root, with spaces after the hash",
       {{"src/net/http.h", ""}, {"platform/paths.h", "  #  include \"src/net/http.h\"\n"}},
       {{"platform/paths.h", "src/net/http.h"}}},
      {"a platform file beside the includer wins over src",
       {{"src/net/http.h", ""}, {"platform/linux/net/http.h", ""},
        {"platform/linux/a.cpp", "#include \"net/http.h\"\n"}},
       {}},
      {"platform headers, system headers and generated headers are fine",
       {{"platform/paths.h", ""},
        {"platform/linux/paths.cpp", "#include \"platform/paths.h\"\n#include <vector>\n#include \"made_by_build.h\"\n"}},
       {}},
      {"a test folder below platform may use src",
       {{"src/net/http.h", ""}, {"platform/shell/gtk/tests/t.cpp", "#include \"net/http.h\"\n"}},
       {}},
  };
  for (const auto& c : cases) {
    TempDir dir("mk-layout");
    write_tree(dir.path(), c.tree);
    EXPECT_EQ(platform_includes_of_src(dir.path()), c.expected) << c.name;
  }
}

TEST(LayoutReader, FindsCirclesBetweenModuleFolders) {
  struct Case {
    const char* name;
    Tree tree;
    std::vector<std::string> expected;  // described circles
  };
  const std::vector<Case> cases = {
      {"two folders",
       {{"src/app/CMakeLists.txt", ""}, {"src/tray/CMakeLists.txt", ""},
        {"src/app/run.cpp", "#include \"tray/tray.h\"\n"}, {"src/tray/tray.h", ""},
        {"src/tray/tray.cpp", "#include \"app/support.h\"\n"}, {"src/app/support.h", ""}},
       {"src/app -> src/tray -> src/app\n"
        "  src/app/run.cpp includes \"tray/tray.h\"\n"
        "  src/tray/tray.cpp includes \"app/support.h\""}},
      {"three folders, one of them in platform",
       {{"src/a/CMakeLists.txt", ""}, {"src/b/CMakeLists.txt", ""}, {"platform/shell/CMakeLists.txt", ""},
        {"src/a/a.h", "#include \"b/b.h\"\n"}, {"src/b/b.h", "#include \"platform/shell/s.h\"\n"},
        {"platform/shell/s.h", "#include \"a/a.h\"\n"}},
       {"platform/shell -> src/a -> src/b -> platform/shell\n"
        "  platform/shell/s.h includes \"a/a.h\"\n"
        "  src/a/a.h includes \"b/b.h\"\n"
        "  src/b/b.h includes \"platform/shell/s.h\""}},
      {"a line of folders; a parent and a child module that do not meet again",
       {{"src/a/CMakeLists.txt", ""}, {"src/a/inner/CMakeLists.txt", ""}, {"src/b/CMakeLists.txt", ""},
        {"src/c/CMakeLists.txt", ""},
        {"src/a/a.h", "#include \"b/b.h\"\n#include \"a/inner/x.h\"\n"}, {"src/a/inner/x.h", "#include \"c/c.h\"\n"},
        {"src/b/b.h", "#include \"c/c.h\"\n"}, {"src/c/c.h", ""}},
       {}},
      {"a folder without a CMakeLists.txt of its own is part of its parent",
       {{"src/a/CMakeLists.txt", ""}, {"src/a/part/x.h", "#include \"a/a.h\"\n"},
        {"src/a/a.h", "#include \"a/part/x.h\"\n"}},
       {}},
  };
  for (const auto& c : cases) {
    TempDir dir("mk-layout");
    write_tree(dir.path(), c.tree);
    std::vector<std::string> found;
    for (const auto& circle : module_circles(dir.path())) found.push_back(describe(circle));
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

TEST(LayoutReader, FindsPortableHeadersThatNameThePosixSystem) {
  struct Case {
    const char* name;
    Tree tree;
    std::vector<SystemLine> expected;
  };
  const std::vector<Case> cases = {
      {"a POSIX header and a POSIX type in platform headers",
       {{"platform/a.h", "#include <cstdint>\n#include <sys/types.h>\n"},
        {"platform/b.h", "struct B {\n  pid_t owner;\n};\n"}},
       {{"platform/a.h", 2, "#include <sys/types.h>"}, {"platform/b.h", 2, "  pid_t owner;"}}},
      {"kxmirror's headers outside sys/",
       {{"app/src/util/net.h", "ssize_t net_recv();\n"}, {"app/src/sys/unix/x.h", "#include <unistd.h>\n"}},
       {{"app/src/util/net.h", 1, "ssize_t net_recv();"}}},
      {"comments, longer names, implementations and sources are fine",
       {{"platform/c.h", "// a pid_t on this machine, read with <unistd.h>\nstd::int64_t my_pid_type;\n"},
        {"platform/linux/c_linux.h", "#include <unistd.h>\n"},
        {"platform/c.cpp", "#include <unistd.h>\n"}},
       {}},
  };
  for (const auto& c : cases) {
    TempDir dir("mk-layout");
    write_tree(dir.path(), c.tree);
    EXPECT_EQ(portable_headers_naming_the_system(dir.path()), c.expected) << c.name;
  }
}

// The tree this test was built from.
const fs::path SOURCE_ROOT = MYKESTRIX_SOURCE_ROOT;

TEST(SourceLayout, NothingUnderPlatformIncludesSrc) {
  ASSERT_TRUE(fs::is_directory(SOURCE_ROOT / "platform")) << SOURCE_ROOT;
  std::string found;
  for (const auto& line : platform_includes_of_src(SOURCE_ROOT))
    found += "\n  " + line.file + " includes \"" + line.include + "\"";
  EXPECT_EQ(found, "") << "platform/ sits below src/; these includes reach up:";
}

TEST(SourceLayout, NoCircleBetweenModuleFolders) {
  ASSERT_TRUE(fs::is_directory(SOURCE_ROOT / "src")) << SOURCE_ROOT;
  std::string found;
  for (const auto& circle : module_circles(SOURCE_ROOT)) found += "\n" + describe(circle);
  EXPECT_EQ(found, "") << "module folders that include each other:";
}

TEST(SourceLayout, PortableHeadersNameNoPosixHeaderOrType) {
  ASSERT_TRUE(fs::is_regular_file(SOURCE_ROOT / "platform" / "paths.h")) << SOURCE_ROOT;
  std::string found;
  for (const auto& line : portable_headers_naming_the_system(SOURCE_ROOT))
    found += "\n  " + line.file + ":" + std::to_string(line.line) + ": " + line.text;
  EXPECT_EQ(found, "") << "portable headers that name the POSIX system:";
}

}  // namespace
}  // namespace mykestrix::test::layout
