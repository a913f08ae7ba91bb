// The tweaks' registry routines on Windows, on a key of the test's own in the real registry,
// checked against wine's reg tool: what they write reg query shows, and what reg add writes
// they read back only when it is a four-byte DWORD.
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "system/registry/registry_values.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::test {
namespace {

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

ChildResult reg(const std::string& arguments) { return run_child(L"reg.exe " + wide(arguments)); }

// reg query's line for one value ("    NAME    TYPE    DATA"), or empty.
std::string shown_line(const std::string& key, const std::string& name) {
  const auto shown = reg("query \"" + key + "\" /v \"" + name + "\"");
  std::istringstream in(shown.output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("    " + name + "    ", 0) == 0) return line;
  }
  return {};
}

class TweakRegistryWindows : public ::testing::Test {
 protected:
  void TearDown() override { (void)reg("delete \"HKEY_CURRENT_USER\\" + subkey_ + "\" /f"); }

  std::string subkey_ = "Software\\MyKestrixTests\\" + unique_name("tweaks");
  std::string reg_key_ = "HKEY_CURRENT_USER\\" + subkey_;
  std::string path_ = "HKCU:\\" + subkey_;
};

TEST_F(TweakRegistryWindows, WritesCreateTheKeysAndShowInRegQuery) {
  ASSERT_TRUE(system::set_registry_dword(path_ + "\\Deep", "Count", 0xFFFFFFFFu));
  ASSERT_TRUE(system::set_registry_string(path_, "MouseSpeed", "1"));
  EXPECT_EQ(shown_line(reg_key_ + "\\Deep", "Count"), "    Count    REG_DWORD    0xffffffff");
  EXPECT_EQ(shown_line(reg_key_, "MouseSpeed"), "    MouseSpeed    REG_SZ    1");

  EXPECT_TRUE(system::delete_registry_value(path_ + "\\Deep", "Count"));
  EXPECT_EQ(shown_line(reg_key_ + "\\Deep", "Count"), "");
  EXPECT_TRUE(system::delete_registry_value(path_ + "\\Deep", "Count")) << "a missing value is no failure";
  EXPECT_TRUE(system::delete_registry_value(path_ + "\\Nowhere", "Count")) << "a missing key is no failure";
}

TEST_F(TweakRegistryWindows, ValuesWrittenByRegAddReadBackOnlyAsFourByteDwords) {
  struct Case {
    const char* name;
    std::string reg_type_and_data;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {
      {"Dword", "/t REG_DWORD /d 38", 38},
      {"AllBits", "/t REG_DWORD /d 4294967295", 0xFFFFFFFFu},
      {"Qword", "/t REG_QWORD /d 38", std::nullopt},
      {"Text", "/t REG_SZ /d 0", std::nullopt},
      {"Bytes", "/t REG_BINARY /d 26000000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto added = reg("add \"" + reg_key_ + "\" /v " + c.name + " " + c.reg_type_and_data + " /f");
    ASSERT_EQ(added.exit_code, 0u) << added.output;
    const auto read = system::read_registry_dword(path_, c.name);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, c.want);
  }
  EXPECT_EQ(system::read_registry_dword(path_, "Absent").value(), std::nullopt);
  EXPECT_EQ(system::read_registry_dword(path_ + "\\NoSuchKey", "Dword").value(), std::nullopt);
}

}  // namespace
}  // namespace mykestrix::test
