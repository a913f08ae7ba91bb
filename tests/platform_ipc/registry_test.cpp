// The registry over a real hive file, shared with a second process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>

#include "child.h"
#include "platform/registry.h"

namespace mykestrix::platform {
namespace {

using testing::Child;
using testing::peer_program;
using testing::TempDir;

// These tests write HKEY_LOCAL_MACHINE, so they run marked elevated (and so do their peers).
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() { ::setenv("MYKESTRIX_ELEVATED", "1", 1); }
  ~RegistryTest() override { ::unsetenv("MYKESTRIX_ELEVATED"); }
  std::string hive_path() const { return temp_.path() + "/registry.json"; }
  TempDir temp_;
  Registry registry_{temp_.path() + "/registry.json"};
};

struct TypedCase {
  const char* label;
  RegValue value;
  RegType type;
  std::vector<std::uint8_t> bytes;
};

TEST_F(RegistryTest, TypedValuesKeepTheirBytesThroughTheFile) {
  const std::vector<TypedCase> cases = {
      {"sz", RegValue::sz("Hi"), RegType::Sz, {'H', 0, 'i', 0, 0, 0}},
      {"sz non-ascii", RegValue::sz("\xC3\xA9\xF0\x9F\x98\x80"), RegType::Sz, {0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
      {"expand_sz",
       RegValue::expand_sz("%TEMP%"),
       RegType::ExpandSz,
       {'%', 0, 'T', 0, 'E', 0, 'M', 0, 'P', 0, '%', 0, 0, 0}},
      {"dword", RegValue::dword(0x01020304), RegType::Dword, {4, 3, 2, 1}},
      {"dword big endian", RegValue::dword_big_endian(0x01020304), RegType::DwordBigEndian, {1, 2, 3, 4}},
      {"qword",
       RegValue::qword(0x1122334455667788ull),
       RegType::Qword,
       {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
      {"multi_sz", RegValue::multi_sz({"a", "bc"}), RegType::MultiSz, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
      {"binary", RegValue::binary({0, 0xFF, 0x10}), RegType::Binary, {0, 0xFF, 0x10}},
      // Bytes that no builder makes must come back exactly too.
      {"sz without terminator", RegValue{RegType::Sz, {'x', 0, 'y'}}, RegType::Sz, {'x', 0, 'y'}},
      {"short dword", RegValue{RegType::Dword, {1, 2}}, RegType::Dword, {1, 2}},
      {"lone surrogate", RegValue{RegType::Sz, {0x00, 0xD8, 0, 0}}, RegType::Sz, {0x00, 0xD8, 0, 0}},
      {"empty binary", RegValue::binary({}), RegType::Binary, {}},
  };
  const RegKeyPath key{RegRoot::LocalMachine, "Software\\Types"};
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.type, c.type) << c.label;
    EXPECT_EQ(c.value.data, c.bytes) << c.label;
    ASSERT_TRUE(registry_.set(key, c.label, c.value)) << c.label;
  }
  const Registry reread(hive_path());
  for (const auto& c : cases) {
    auto value = reread.query(key, c.label);
    ASSERT_TRUE(value) << c.label;
    EXPECT_EQ(*value, c.value) << c.label;
  }
}

TEST_F(RegistryTest, ReadersDecodeAndRefuseOtherTypes) {
  EXPECT_EQ(RegValue::sz("caf\xC3\xA9").as_string().value(), "caf\xC3\xA9");
  EXPECT_EQ(RegValue::expand_sz("%PATH%").as_string().value(), "%PATH%");
  EXPECT_EQ((RegValue{RegType::Sz, {'a', 0, 0, 0, 'b', 0}}).as_string().value(), "a");  // stops at NUL
  EXPECT_EQ(RegValue::dword(7).as_dword().value(), 7u);
  EXPECT_EQ(RegValue::dword_big_endian(0xA0B0C0D0).as_dword().value(), 0xA0B0C0D0u);
  EXPECT_EQ(RegValue::qword(1ull << 40).as_qword().value(), 1ull << 40);
  EXPECT_EQ(RegValue::multi_sz({"x", "", "y"}).as_multi_sz().value(), std::vector<std::string>{"x"});
  EXPECT_EQ(RegValue::multi_sz({}).as_multi_sz().value(), std::vector<std::string>{});

  EXPECT_EQ(RegValue::dword(1).as_string().error().code, ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(RegValue::sz("1").as_dword().error().code, ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(RegValue::dword(1).as_qword().error().code, ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(RegValue::binary({}).as_multi_sz().error().code, ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ((RegValue{RegType::Dword, {1, 2}}).as_dword().error().code, ERROR_INVALID_DATA);
  EXPECT_EQ((RegValue{RegType::Qword, {1, 2, 3, 4}}).as_qword().error().code, ERROR_INVALID_DATA);
}

TEST_F(RegistryTest, SubkeysSortWithoutCaseAndValuesKeepCreationOrder) {
  auto parent = registry_.create({RegRoot::CurrentUser, "Software\\Order"});
  ASSERT_TRUE(parent);
  for (const char* name : {"beta", "Alpha", "_under", "gamma", "Beta2", "ALPHA0"}) ASSERT_TRUE(parent->create(name));
  EXPECT_EQ(parent->subkeys().value(),
            (std::vector<std::string>{"Alpha", "ALPHA0", "beta", "Beta2", "gamma", "_under"}));

  for (const char* name : {"zeta", "Alpha", "mid"}) ASSERT_TRUE(parent->set(name, RegValue::dword(1)));
  ASSERT_TRUE(parent->set("ZETA", RegValue::dword(2)));  // replacing keeps name and place
  ASSERT_TRUE(parent->delete_value("alpha"));
  ASSERT_TRUE(parent->set("alpha", RegValue::dword(3)));  // made again: last, with the new case
  auto values = parent->values();
  ASSERT_TRUE(values);
  std::vector<std::string> names;
  for (const auto& value : *values) names.push_back(value.name);
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "mid", "alpha"}));
  EXPECT_EQ((*values)[0].value, RegValue::dword(2));
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirCase) {
  ASSERT_TRUE(registry_.set({RegRoot::LocalMachine, "SOFTWARE\\Kestrix\\Settings"}, "Theme", RegValue::sz("dark")));
  auto key = registry_.open({RegRoot::LocalMachine, "software\\KESTRIX\\settings"});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->query("THEME").value(), RegValue::sz("dark"));
  ASSERT_TRUE(key->set("theme", RegValue::sz("light")));
  EXPECT_EQ(key->values().value().at(0).name, "Theme");
  EXPECT_EQ(registry_.root(RegRoot::LocalMachine).subkeys().value(), std::vector<std::string>{"SOFTWARE"});
  // Doubled backslashes name the same key.
  EXPECT_TRUE(registry_.open({RegRoot::LocalMachine, "SOFTWARE\\\\Kestrix\\"}));
  // The roots are separate trees.
  EXPECT_FALSE(registry_.open({RegRoot::CurrentUser, "SOFTWARE\\Kestrix"}));
}

TEST_F(RegistryTest, OnlyAnElevatedProcessChangesTheMachineHive) {
  const RegKeyPath machine_key{RegRoot::LocalMachine, "Software\\Guarded"};
  const RegKeyPath user_key{RegRoot::CurrentUser, "Software\\Open"};
  ASSERT_TRUE(registry_.set(machine_key, "seeded", RegValue::dword(1)));
  ASSERT_TRUE(registry_.create({RegRoot::LocalMachine, "Software\\Guarded\\Child"}));

  // A profile of its own, so the machine-wide mark is this test's alone.
  const std::string profile = temp_.path() + "/machine";
  std::filesystem::create_directories(profile);
  const char* saved = std::getenv("MYKESTRIX_MACHINE");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("MYKESTRIX_MACHINE", profile.c_str(), 1);
  ::unsetenv("MYKESTRIX_ELEVATED");

  struct Change {
    const char* name;
    std::function<std::expected<void, SysError>(const RegKeyPath&)> run;
  };
  const std::vector<Change> changes = {
      {"set", [&](const RegKeyPath& k) { return registry_.set(k, "v", RegValue::dword(2)); }},
      {"set through a key",
       [&](const RegKeyPath& k) { return registry_.root(k.root).open(k.subkey)->set("w", RegValue::dword(3)); }},
      {"create",
       [&](const RegKeyPath& k) -> std::expected<void, SysError> {
         auto created = registry_.create({k.root, k.subkey + "\\New"});
         if (!created) return std::unexpected(created.error());
         return {};
       }},
      {"delete value", [&](const RegKeyPath& k) { return registry_.delete_value(k, "seeded"); }},
      {"delete tree",
       [&](const RegKeyPath& k) {
         return registry_.delete_tree({k.root, k.subkey + "\\Child"});
       }},
  };
  ASSERT_TRUE(registry_.set(user_key, "seeded", RegValue::dword(1)));
  ASSERT_TRUE(registry_.create({RegRoot::CurrentUser, "Software\\Open\\Child"}));
  for (const auto& change : changes) {
    auto refused = change.run(machine_key);
    ASSERT_FALSE(refused) << change.name;
    EXPECT_EQ(refused.error().code, ERROR_ACCESS_DENIED) << change.name;
  }
  EXPECT_EQ(registry_.query(machine_key, "seeded").value(), RegValue::dword(1)) << "reading stays open";
  EXPECT_TRUE(registry_.open({RegRoot::LocalMachine, "Software\\Guarded\\Child"}));

  std::ofstream(profile + "/machine.json") << R"({"elevated": true})";
  for (const auto& change : changes) {
    EXPECT_TRUE(change.run(machine_key)) << change.name << " on a machine marked elevated";
  }
  std::ofstream(profile + "/machine.json") << R"({})";
  for (const auto& change : changes) {
    EXPECT_TRUE(change.run(user_key)) << change.name << " under HKEY_CURRENT_USER";
  }

  if (previous) {
    ::setenv("MYKESTRIX_MACHINE", previous->c_str(), 1);
  } else {
    ::unsetenv("MYKESTRIX_MACHINE");
  }
}

TEST_F(RegistryTest, AbsentKeysAndValuesAreFileNotFound) {
  ASSERT_TRUE(registry_.set({RegRoot::LocalMachine, "A\\B"}, "v", RegValue::dword(1)));
  const RegKeyPath missing_key{RegRoot::LocalMachine, "A\\Missing"};
  EXPECT_EQ(registry_.open(missing_key).error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry_.query(missing_key, "v").error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry_.query({RegRoot::LocalMachine, "A\\B"}, "other").error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry_.delete_value({RegRoot::LocalMachine, "A\\B"}, "other").error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry_.delete_value(missing_key, "v").error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry_.delete_tree(missing_key).error().code, ERROR_FILE_NOT_FOUND);
  // No hive file yet at all is an empty registry, not a failure.
  const Registry fresh(temp_.path() + "/other/registry.json");
  EXPECT_TRUE(fresh.root(RegRoot::Users).subkeys().value().empty());
  EXPECT_EQ(fresh.open({RegRoot::Users, "S-1-5-18"}).error().code, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesThatAreNotUtf8AreRefusedAndChangeNothing) {
  ASSERT_TRUE(registry_.set({RegRoot::CurrentUser, "Keep"}, "v", RegValue::dword(1)));
  const std::string bad = "bad\xFF";
  EXPECT_EQ(registry_.set({RegRoot::CurrentUser, "Keep"}, bad, RegValue::dword(2)).error().code,
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry_.create({RegRoot::CurrentUser, "Keep\\" + bad}).error().code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry_.root(RegRoot::CurrentUser).create(bad).error().code, ERROR_INVALID_PARAMETER);
  auto values = registry_.open({RegRoot::CurrentUser, "Keep"}).value().values();
  ASSERT_TRUE(values);
  EXPECT_EQ(values->size(), 1u);
  EXPECT_TRUE(registry_.open({RegRoot::CurrentUser, "Keep"})->subkeys().value().empty());
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  ASSERT_TRUE(registry_.set({RegRoot::CurrentUser, "Tree\\One\\Deep"}, "x", RegValue::dword(1)));
  ASSERT_TRUE(registry_.set({RegRoot::CurrentUser, "Tree\\Two"}, "y", RegValue::dword(2)));
  auto tree = registry_.open({RegRoot::CurrentUser, "Tree"});
  ASSERT_TRUE(tree);
  ASSERT_TRUE(tree->delete_tree("ONE"));
  EXPECT_EQ(tree->subkeys().value(), std::vector<std::string>{"Two"});
  EXPECT_EQ(registry_.open({RegRoot::CurrentUser, "Tree\\One\\Deep"}).error().code, ERROR_FILE_NOT_FOUND);
  // A key opened before its deletion answers "absent" afterwards.
  auto two = tree->open("Two");
  ASSERT_TRUE(two);
  ASSERT_TRUE(registry_.delete_tree({RegRoot::CurrentUser, "Tree"}));
  EXPECT_EQ(two->query("y").error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(two->set("y", RegValue::dword(3)).error().code, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int per_process = 40;
  Child first({peer_program(), "registry-fill", hive_path(), "first", std::to_string(per_process)});
  Child second({peer_program(), "registry-fill", hive_path(), "second", std::to_string(per_process)});
  for (int i = 0; i < per_process; ++i)
    ASSERT_TRUE(registry_.set({RegRoot::CurrentUser, "Fill"}, "here" + std::to_string(i), RegValue::dword(1)));
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  auto values = registry_.open({RegRoot::CurrentUser, "Fill"}).value().values();
  ASSERT_TRUE(values);
  EXPECT_EQ(values->size(), 3u * per_process);
  for (const char* prefix : {"first", "second", "here"})
    for (int i = 0; i < per_process; ++i)
      EXPECT_TRUE(registry_.query({RegRoot::CurrentUser, "Fill"}, prefix + std::to_string(i))) << prefix << i;
}

TEST_F(RegistryTest, UnreadableHiveIsAnErrorAndStaysAsItWas) {
  const std::string broken = "{\"HKEY_LOCAL_MACHINE\": {\"values\": [ {\"name\": \"x\"";
  { std::ofstream(hive_path()) << broken; }
  auto read = registry_.query({RegRoot::LocalMachine, ""}, "x");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, ERROR_BADDB);
  EXPECT_NE(read.error().message.find(hive_path()), std::string::npos) << read.error().message;
  auto write = registry_.set({RegRoot::LocalMachine, "K"}, "v", RegValue::dword(1));
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().code, ERROR_BADDB);
  std::ifstream in(hive_path());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), broken);

  for (const char* bad :
       {"[1]", "{\"HKEY_NOWHERE\": {}}",
        "{\"HKEY_USERS\": {\"values\": [{\"name\": \"a\", \"type\": \"REG_NONE\", \"value\": 1}]}}",
        "{\"HKEY_USERS\": {\"values\": [{\"name\": \"a\", \"type\": \"REG_BINARY\", \"hex\": \"0g\"}]}}",
        "{\"HKEY_USERS\": {\"subkeys\": {\"A\": {}, \"a\": {}}}}",
        "{\"HKEY_USERS\": {\"values\": [{\"name\": \"a\", \"type\": \"REG_DWORD\", \"value\": 4294967296}]}}",
        "{\"HKEY_USERS\": {\"values\": [{\"name\": \"a\", \"type\": \"REG_QWORD\", \"value\": -1}]}}",
        "{\"HKEY_USERS\": {\"values\": [{\"name\": \"a\", \"type\": \"REG_DWORD\", \"value\": \"1\"}]}}",
        "{\"HKEY_USERS\": {\"values\": [{\"name\": \"a\", \"type\": \"REG_DWORD\"}]}}"}) {
    std::ofstream(hive_path()) << bad;
    EXPECT_EQ(registry_.root(RegRoot::Users).subkeys().error().code, ERROR_BADDB) << bad;
  }
}

TEST_F(RegistryTest, HandWrittenHiveReadsAsDocumented) {
  std::ofstream(hive_path()) << R"({
    "HKEY_LOCAL_MACHINE": {"subkeys": {"SOFTWARE": {"subkeys": {"Vendor": {"values": [
      {"name": "Name", "type": "REG_SZ", "value": "Kestrix"},
      {"name": "Count", "type": "REG_DWORD", "value": 3},
      {"name": "Blob", "type": "REG_BINARY", "hex": "00ff"},
      {"name": "List", "type": "REG_MULTI_SZ", "value": ["a", "b"]},
      {"name": "", "type": "REG_SZ", "value": "default"}
    ]}}}}}
  })";
  const RegKeyPath vendor{RegRoot::LocalMachine, "SOFTWARE\\Vendor"};
  EXPECT_EQ(registry_.query(vendor, "name").value(), RegValue::sz("Kestrix"));
  EXPECT_EQ(registry_.query(vendor, "Count").value(), RegValue::dword(3));
  EXPECT_EQ(registry_.query(vendor, "Blob").value(), RegValue::binary({0, 0xFF}));
  EXPECT_EQ(registry_.query(vendor, "List").value(), RegValue::multi_sz({"a", "b"}));
  EXPECT_EQ(registry_.query(vendor, "").value(), RegValue::sz("default"));
}

// The process keeps the hive it last read or wrote; a file rewritten behind its back (by
// hand, by another process, even with the same length within one clock tick) is read afresh.
// The temporary file beside the hive is never read, and a change writes it whole whatever
// it held (longer or shorter than the new hive).
TEST_F(RegistryTest, AHiveRewrittenBehindTheProcessIsReadAfresh) {
  const RegKeyPath key{RegRoot::CurrentUser, "K"};
  const auto hand_written = [](int value) {
    return "{\"HKEY_CURRENT_USER\": {\"subkeys\": {\"K\": {\"values\": [{\"name\": \"v\", \"type\": \"REG_DWORD\", "
           "\"value\": " +
           std::to_string(value) + "}]}}}}";
  };
  for (const int value : {1, 2, 3}) {
    std::ofstream(hive_path(), std::ios::trunc) << hand_written(value);
    EXPECT_EQ(registry_.query(key, "v").value(), RegValue::dword(static_cast<std::uint32_t>(value)));
  }
  ASSERT_TRUE(registry_.set(key, "v", RegValue::dword(4)));
  EXPECT_EQ(registry_.query(key, "v").value(), RegValue::dword(4));
  Child other({peer_program(), "registry-fill", hive_path(), "other", "1"});
  ASSERT_EQ(other.wait(), 0);
  EXPECT_TRUE(registry_.query({RegRoot::CurrentUser, "Fill"}, "other0")) << "a change by another process is seen";
  std::ofstream(hive_path(), std::ios::trunc) << hand_written(5);
  ASSERT_TRUE(registry_.set(key, "w", RegValue::dword(6)));
  EXPECT_EQ(registry_.query(key, "v").value(), RegValue::dword(5)) << "a change starts from the file as it is";
  for (const std::size_t junk : {std::size_t{1}, std::size_t{100000}}) {
    std::ofstream(hive_path() + ".tmp", std::ios::trunc) << std::string(junk, '{');
    EXPECT_EQ(registry_.query(key, "v").value(), RegValue::dword(5)) << junk;
    ASSERT_TRUE(registry_.set(key, "x", RegValue::dword(static_cast<std::uint32_t>(junk)))) << junk;
    EXPECT_EQ(registry_.query(key, "x").value(), RegValue::dword(static_cast<std::uint32_t>(junk))) << junk;
    EXPECT_EQ(registry_.query(key, "w").value(), RegValue::dword(6)) << junk;
  }
}

TEST(RegistryMachineTest, TheMachineHiveIsInTheProfileInUse) {
  TempDir profile;
  ::setenv("MYKESTRIX_MACHINE", profile.path().c_str(), 1);
  const Registry machine = Registry::machine();
  ::unsetenv("MYKESTRIX_MACHINE");
  EXPECT_EQ(std::filesystem::canonical(machine.hive_file().parent_path()), std::filesystem::canonical(profile.path()));
  EXPECT_EQ(machine.hive_file().filename(), "registry.json");
}

TEST(RegistryPathTest, ParsesRootNamesAndShortForms) {
  struct Case {
    const char* text;
    RegRoot root;
    const char* subkey;
  };
  const Case cases[] = {
      {"HKLM\\Software\\X", RegRoot::LocalMachine, "Software\\X"},
      {"HKEY_LOCAL_MACHINE\\SYSTEM", RegRoot::LocalMachine, "SYSTEM"},
      {"hkcu\\Control Panel\\Desktop", RegRoot::CurrentUser, "Control Panel\\Desktop"},
      {"HKEY_CURRENT_USER", RegRoot::CurrentUser, ""},
      {"HKCR\\.txt", RegRoot::ClassesRoot, ".txt"},
      {"HKU\\S-1-5-18\\\\Software\\", RegRoot::Users, "S-1-5-18\\Software"},
  };
  for (const auto& c : cases) {
    auto path = parse_key_path(c.text);
    ASSERT_TRUE(path) << c.text;
    EXPECT_EQ(path->root, c.root) << c.text;
    EXPECT_EQ(path->subkey, c.subkey) << c.text;
  }
  for (const char* bad : {"", "HKLM:\\Software", "HKEY_LOCAL\\X", "Software\\X", "\\HKLM\\X"}) {
    auto path = parse_key_path(bad);
    ASSERT_FALSE(path) << bad;
    EXPECT_EQ(path.error().code, ERROR_INVALID_PARAMETER) << bad;
  }
  EXPECT_EQ(root_name(RegRoot::Users), "HKEY_USERS");
  EXPECT_EQ(type_name(RegType::DwordBigEndian), "REG_DWORD_BIG_ENDIAN");
  EXPECT_EQ(type_from_name("REG_QWORD"), RegType::Qword);
  EXPECT_EQ(type_from_name("REG_NONE"), std::nullopt);
  EXPECT_EQ(static_cast<std::uint32_t>(RegType::Qword), 11u);
  EXPECT_EQ(static_cast<std::uint32_t>(RegType::MultiSz), 7u);
}

}  // namespace
}  // namespace mykestrix::platform
