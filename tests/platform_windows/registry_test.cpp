// The registry through the W calls, checked against the system's own reg tool run as a child:
// what the facility writes reg query shows, what reg add writes the facility reads, and both
// list subkeys and values in the same order.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/registry.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::platform {
namespace {

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// reg.exe's lines, without the line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class WindowsRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = registry_.create(key_);
    ASSERT_TRUE(created) << created.error().display();
  }
  void TearDown() override { (void)registry_.delete_tree(key_); }

  // The key as reg.exe names it.
  std::string reg_name(const std::string& below = {}) const {
    return "HKEY_CURRENT_USER\\" + key_.subkey + (below.empty() ? "" : "\\" + below);
  }
  test::ChildResult reg(const std::string& arguments) const { return test::run_child(L"reg.exe " + wide(arguments)); }

  Registry registry_ = Registry::machine();
  RegKeyPath key_{RegRoot::CurrentUser, "Software\\MyKestrixTests\\" + test::unique_name("registry")};
};

TEST_F(WindowsRegistry, WrittenValuesAreShownByRegQuery) {
  struct Case {
    std::string name;
    RegValue value;
    std::string shown;  // reg query's line for the value
  };
  const Case cases[] = {
      {"Text", RegValue::sz("hello world"), "    Text    REG_SZ    hello world"},
      {"Expand", RegValue::expand_sz("%SystemRoot%\\x"), "    Expand    REG_EXPAND_SZ    %SystemRoot%\\x"},
      {"Number", RegValue::dword(42), "    Number    REG_DWORD    0x2a"},
      {"Bytes", RegValue::binary({0x01, 0xFF, 0x10}), "    Bytes    REG_BINARY    01FF10"},
      {"Lines", RegValue::multi_sz({"a", "b"}), "    Lines    REG_MULTI_SZ    a\\0b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = registry_.set(key_, c.name, c.value);
    ASSERT_TRUE(set) << set.error().display();
    const auto shown = reg("query \"" + reg_name() + "\" /v " + c.name);
    EXPECT_EQ(shown.exit_code, 0u) << shown.output;
    const auto lines = lines_of(shown.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.shown), lines.end()) << shown.output;
    EXPECT_EQ(registry_.query(key_, c.name), c.value) << "the bytes come back exactly";
  }
}

TEST_F(WindowsRegistry, ValuesAddedByRegAddAreRead) {
  struct Case {
    std::string name, type, data;
    RegValue value;
  };
  const Case cases[] = {
      {"Text", "REG_SZ", "from reg", RegValue::sz("from reg")},
      {"Number", "REG_DWORD", "4294967295", RegValue::dword(0xFFFFFFFFu)},
      {"Big", "REG_QWORD", "0x100000000", RegValue::qword(0x100000000ull)},
      {"Bytes", "REG_BINARY", "00ab", RegValue::binary({0x00, 0xAB})},
      {"Lines", "REG_MULTI_SZ", "x\\0y", RegValue::multi_sz({"x", "y"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto added = reg("add \"" + reg_name() + "\" /v " + c.name + " /t " + c.type + " /d \"" + c.data + "\" /f");
    ASSERT_EQ(added.exit_code, 0u) << added.output;
    auto read = registry_.query(key_, c.name);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, c.value);
  }
  auto number = registry_.query(key_, "Number");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->as_dword(), 0xFFFFFFFFu);
}

TEST_F(WindowsRegistry, DefaultValueIsTheEmptyName) {
  ASSERT_TRUE(registry_.set(key_, "", RegValue::sz("the default")));
  const auto shown = reg("query \"" + reg_name() + "\" /ve");
  EXPECT_EQ(shown.exit_code, 0u) << shown.output;
  EXPECT_NE(shown.output.find("REG_SZ    the default"), std::string::npos) << shown.output;
}

TEST_F(WindowsRegistry, SubkeysAndValuesComeInTheSystemsOrder) {
  auto key = registry_.open(key_);
  ASSERT_TRUE(key) << key.error().display();
  for (const std::string name : {"b", "A", "c"}) ASSERT_TRUE(key->create(name)) << name;
  for (const std::string name : {"Zed", "alpha", "Mid"}) ASSERT_TRUE(key->set(name, RegValue::dword(1))) << name;

  const auto shown = reg("query \"" + reg_name() + "\"");
  ASSERT_EQ(shown.exit_code, 0u) << shown.output;
  std::vector<std::string> listed_keys;
  std::vector<std::string> listed_values;
  const std::string prefix = reg_name() + "\\";
  for (const auto& line : lines_of(shown.output)) {
    if (line.starts_with(prefix)) listed_keys.push_back(line.substr(prefix.size()));
    if (line.starts_with("    ")) listed_values.push_back(line.substr(4, line.find("    ", 4) - 4));
  }
  auto subkeys = key->subkeys();
  ASSERT_TRUE(subkeys) << subkeys.error().display();
  EXPECT_EQ(*subkeys, listed_keys);
  EXPECT_EQ(subkeys->size(), 3u);
  auto values = key->values();
  ASSERT_TRUE(values) << values.error().display();
  std::vector<std::string> value_names;
  for (const auto& value : *values) value_names.push_back(value.name);
  EXPECT_EQ(value_names, listed_values);
  EXPECT_EQ(value_names.size(), 3u);

  for (std::size_t i = 0; i < subkeys->size(); ++i) EXPECT_EQ(key->subkey_at(i), (*subkeys)[i]);
  auto past = key->subkey_at(subkeys->size());
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().code, ERROR_NO_MORE_ITEMS);
}

TEST_F(WindowsRegistry, AbsentKeysAndValuesAnswerFileNotFound) {
  const RegKeyPath absent{RegRoot::CurrentUser, key_.subkey + "\\no\\such\\key"};
  const auto code_of = [](const auto& result) { return result ? 0u : result.error().code; };
  EXPECT_EQ(code_of(registry_.open(absent)), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(code_of(registry_.query(absent, "x")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(code_of(registry_.query(key_, "no such value")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(code_of(registry_.delete_value(key_, "no such value")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(code_of(registry_.delete_tree(absent)), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(code_of(registry_.root(RegRoot::CurrentUser).open(absent.subkey)), ERROR_FILE_NOT_FOUND);
}

TEST_F(WindowsRegistry, DeletedValuesAndTreesAreGoneForRegQueryToo) {
  ASSERT_TRUE(registry_.set(RegKeyPath{key_.root, key_.subkey + "\\deep\\er"}, "v", RegValue::sz("x")));
  ASSERT_TRUE(registry_.set(key_, "gone", RegValue::dword(3)));
  ASSERT_TRUE(registry_.delete_value(key_, "gone"));
  EXPECT_NE(reg("query \"" + reg_name() + "\" /v gone").exit_code, 0u);

  auto deleted = registry_.delete_tree(RegKeyPath{key_.root, key_.subkey + "\\deep"});
  ASSERT_TRUE(deleted) << deleted.error().display();
  EXPECT_NE(reg("query \"" + reg_name("deep") + "\"").exit_code, 0u) << "the key and all below it are gone";
  EXPECT_EQ(reg("query \"" + reg_name() + "\"").exit_code, 0u) << "the parent stays";
}

TEST_F(WindowsRegistry, NamesCompareWithoutRegardToCase) {
  ASSERT_TRUE(registry_.set(key_, "MixedCase", RegValue::dword(7)));
  EXPECT_EQ(registry_.query(RegKeyPath{key_.root, key_.subkey}, "mixedcase"), RegValue::dword(7));
  std::string upper = key_.subkey;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(registry_.query(RegKeyPath{key_.root, upper}, "MIXEDCASE"), RegValue::dword(7));
}

TEST(WindowsRegistryHive, AHiveFileIsRefusedRatherThanTheSystemsRegistryChanged) {
  const Registry file_backed("registry.json");
  auto set =
      file_backed.set(RegKeyPath{RegRoot::CurrentUser, "Software\\MyKestrixTests\\hive"}, "x", RegValue::dword(1));
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().code, ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(Registry::machine().open(RegKeyPath{RegRoot::CurrentUser, "Software\\MyKestrixTests\\hive"}));
  auto listed = file_backed.root(RegRoot::CurrentUser).subkeys();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace mykestrix::platform
