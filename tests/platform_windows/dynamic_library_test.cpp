// DLLs of ours loaded by LoadLibraryExW: exports found and called, absent ones named, and a
// library whose import lives beside it in its own folder.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "platform/dynamic_library.h"
#include "tests/platform_windows/child.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::platform {
namespace {

using test::program_folder;

TEST(WindowsDynamicLibrary, ExportsAreFoundAndCalled) {
  auto library = DynamicLibrary::open(program_folder() / "mk_winlib_answer.dll");
  ASSERT_TRUE(library) << library.error().display();
  auto answer = library->symbol<int()>("mk_test_answer");
  ASSERT_TRUE(answer) << answer.error().display();
  EXPECT_EQ((*answer)(), 42);
  auto twice = library->symbol<int(int)>("mk_test_twice");
  ASSERT_TRUE(twice) << twice.error().display();
  EXPECT_EQ((*twice)(21), 42);
}

TEST(WindowsDynamicLibrary, AbsentExportIsNamedWithTheSystemCode) {
  auto library = DynamicLibrary::open(program_folder() / "mk_winlib_answer.dll");
  ASSERT_TRUE(library) << library.error().display();
  auto missing = library->address("mk_no_such_export");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ERROR_PROC_NOT_FOUND);
  EXPECT_NE(missing.error().message.find("mk_no_such_export"), std::string::npos) << missing.error().message;
  EXPECT_NE(missing.error().message.find("mk_winlib_answer.dll"), std::string::npos) << missing.error().message;
}

TEST(WindowsDynamicLibrary, ExportTableBindsRequiredAndOptionalEntries) {
  auto library = DynamicLibrary::open(program_folder() / "mk_winlib_answer.dll");
  ASSERT_TRUE(library) << library.error().display();
  int (*answer)() = nullptr;
  int (*absent)() = reinterpret_cast<int (*)()>(1);
  const std::array table{required_export("mk_test_answer", answer), optional_export("mk_test_absent", absent)};
  auto bound = library->bind(table);
  ASSERT_TRUE(bound) << bound.error().error.display();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(absent, nullptr);
  EXPECT_EQ(bound->missing_optional, std::vector<std::string>{"mk_test_absent"});

  const std::array strict{required_export("mk_test_answer", answer), required_export("mk_test_absent", absent)};
  auto refused = library->bind(strict);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().name, "mk_test_absent");
  EXPECT_EQ(refused.error().error.code, ERROR_PROC_NOT_FOUND);
}

TEST(WindowsDynamicLibrary, ImportIsFoundInTheLibrarysOwnFolder) {
  // mk_winlib_base.dll is only in plugins/, not beside the test program: the default search
  // would not find it, the library's own folder does.
  ASSERT_FALSE(std::filesystem::exists(program_folder() / "mk_winlib_base.dll"));
  auto library = DynamicLibrary::open(program_folder() / "plugins" / "mk_winlib_user.dll");
  ASSERT_TRUE(library) << library.error().display();
  auto value = library->symbol<int()>("mk_user_value");
  ASSERT_TRUE(value) << value.error().display();
  EXPECT_EQ((*value)(), 42);
}

TEST(WindowsDynamicLibrary, AbsentFileIsNamed) {
  for (const auto& path :
       {program_folder() / "mk_no_such_library.dll", std::filesystem::path("mk_no_such_library.dll")}) {
    SCOPED_TRACE(path.string());
    auto library = DynamicLibrary::open(path);
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().code, ERROR_MOD_NOT_FOUND);
    EXPECT_NE(library.error().message.find("mk_no_such_library.dll"), std::string::npos) << library.error().message;
  }
}

TEST(WindowsDynamicLibrary, FileThatIsNoLibraryIsRefusedAndNamed) {
  test::TempDir folder("mk-dll");
  const auto file = folder.path() / "mk_not_a_library.dll";
  std::ofstream(file, std::ios::binary) << "this is text, not a library";
  auto library = DynamicLibrary::open(file);
  ASSERT_FALSE(library);
  EXPECT_NE(library.error().code, 0u);
  EXPECT_NE(library.error().message.find("mk_not_a_library.dll"), std::string::npos) << library.error().message;
}

TEST(WindowsDynamicLibrary, BareNameMeansTheCurrentFolderNotTheSearchPath) {
  // kernel32.dll is on every search path, never in the current folder.
  auto library = DynamicLibrary::open("kernel32.dll");
  ASSERT_FALSE(library) << "a bare name was looked up on the system's search path";
  EXPECT_EQ(library.error().code, ERROR_MOD_NOT_FOUND);
}

}  // namespace
}  // namespace mykestrix::platform
