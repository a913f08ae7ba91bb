// A real library loaded with the dynamic loader.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

#include "child.h"
#include "platform/dynamic_library.h"

namespace mykestrix::platform {
namespace {

using testing::TempDir;

TEST(DynamicLibraryTest, CallsAnExportAndNamesAMissingOne) {
  auto library = DynamicLibrary::open(MK_IPC_TESTLIB);
  ASSERT_TRUE(library) << library.error().display();
  auto add = library->symbol<int(int, int)>("ipc_test_add");
  ASSERT_TRUE(add);
  EXPECT_EQ((*add)(2, 40), 42);
  auto missing = library->symbol<int()>("ipc_test_absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ERROR_PROC_NOT_FOUND);
  EXPECT_NE(missing.error().message.find("ipc_test_absent"), std::string::npos) << missing.error().message;
}

TEST(DynamicLibraryTest, ExportTableFillsPresentAndListsMissingOptional) {
  auto library = DynamicLibrary::open(MK_IPC_TESTLIB);
  ASSERT_TRUE(library);
  int (*add)(int, int) = nullptr;
  const char* (*name)() = nullptr;
  void (*absent)(int) = reinterpret_cast<void (*)(int)>(1);
  const ExportBinding table[] = {required_export("ipc_test_add", add), optional_export("ipc_test_stop", absent),
                                 optional_export("ipc_test_name", name)};
  auto bound = library->bind(table);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->missing_optional, std::vector<std::string>{"ipc_test_stop"});
  ASSERT_NE(add, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(absent, nullptr);
  EXPECT_EQ(add(1, 1), 2);
  EXPECT_STREQ(name(), "platform-ipc test library");

  int (*create)() = nullptr;
  int (*report)() = nullptr;
  const ExportBinding strict[] = {required_export("ipc_test_add", add), required_export("CreateThing", create),
                                  required_export("GetReport", report)};
  auto failed = library->bind(strict);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().name, "CreateThing");  // the first missing required export
  EXPECT_EQ(failed.error().error.code, ERROR_PROC_NOT_FOUND);
}

TEST(DynamicLibraryTest, LoadFailuresNameTheFile) {
  TempDir dir;
  const std::string not_a_library = dir.path() + "/notes.so";
  std::ofstream(not_a_library) << "plain text";
  for (const std::string& path : {dir.path() + "/missing.so", not_a_library}) {
    auto library = DynamicLibrary::open(path);
    ASSERT_FALSE(library) << path;
    EXPECT_EQ(library.error().code, ERROR_MOD_NOT_FOUND);
    EXPECT_NE(library.error().message.find(path), std::string::npos) << library.error().message;
  }
}

TEST(DynamicLibraryTest, UnloadsWhenTheLastOwnerGoes) {
  {
    auto library = DynamicLibrary::open(MK_IPC_TESTLIB);
    ASSERT_TRUE(library);
    DynamicLibrary moved = std::move(*library);  // the moved-from object must not unload it
    library = std::unexpected(SysError{});
    void* probe = ::dlopen(MK_IPC_TESTLIB, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(probe, nullptr);
    if (probe) ::dlclose(probe);
  }
  void* after = ::dlopen(MK_IPC_TESTLIB, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(after, nullptr);
  if (after) ::dlclose(after);
}

}  // namespace
}  // namespace mykestrix::platform
