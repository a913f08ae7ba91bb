// Windows runs files by their extension: marking one changes nothing and loses nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/runnable_files.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::platform {
namespace {

TEST(WindowsRunnableFiles, ProgramsAreKnownByExtensionAndMarkingKeepsTheFile) {
  test::TempDir folder("mk-runnable");
  struct Case {
    std::string name;
    bool program;
  };
  for (const Case& c : {Case{"setup.exe", true}, Case{"TOOL.COM", true}, Case{"readme.txt", false},
                        Case{"setup.exe.txt", false}, Case{"exe", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_program_extension(c.name), c.program);
    const auto file = folder.path() / c.name;
    std::ofstream(file, std::ios::binary) << "MZ\x90";
    auto marked = mark_runnable_by_name(file);
    ASSERT_TRUE(marked) << marked.error().display();
    EXPECT_EQ(test::read_file(file), "MZ\x90");
  }
}

}  // namespace
}  // namespace mykestrix::platform
