// The startup entries through mykestrix-invoke, on a hive the test seeds and reads back itself.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(json value) { return {{"err", std::move(value)}}; }

const char* USER_RUN = "HKCU\\...\\Run";
const char* MACHINE_RUN = "HKLM\\...\\Run";

json approval(const char* hex) { return {{"type", "REG_BINARY"}, {"hex", hex}}; }

// The Run and approval keys of one root, with the values given.
json windows_keys(json run_values, json approval_values) {
  json current = {
      {"subkeys",
       {{"Run", {{"values", std::move(run_values)}}},
        {"Explorer",
         {{"subkeys", {{"StartupApproved", {{"subkeys", {{"Run", {{"values", std::move(approval_values)}}}}}}}}}}}}}};
  return {
      {"subkeys",
       {{"Software",
         {{"subkeys", {{"Microsoft", {{"subkeys", {{"Windows", {{"subkeys", {{"CurrentVersion", current}}}}}}}}}}}}}}}};
}

json named(const char* name, json value) {
  value["name"] = name;
  return value;
}

void seed_hive(const TestMachine& machine, const json& hive) { machine.write_file("registry.json", hive.dump(2)); }

platform::Registry hive_of(const TestMachine& machine) { return platform::Registry(machine.root() / "registry.json"); }

// The application registers its own autostart value when it starts; the lists are compared
// without it.
json without_autostart(json answer) {
  if (!answer.contains("ok") || !answer["ok"].is_object()) return answer;
  auto& user = answer["ok"]["user"];
  json kept = json::array();
  for (const auto& e : user)
    if (e["name"] != "MyKestrix") kept.push_back(e);
  user = kept;
  return answer;
}

json entry(const char* name, const char* command, const char* location, bool enabled) {
  return {{"name", name}, {"command", command}, {"location", location}, {"enabled", enabled}};
}

TEST(StartupEntries, ValuesRenderByTypeAndApprovalsMatchTheirOwnRootExactly) {
  TestMachine machine;
  const json user_run = json::array(
      {named("Tool", {{"type", "REG_EXPAND_SZ"}, {"value", "%ProgramFiles%\\App\\app.exe"}}),
       named("Lines", {{"type", "REG_MULTI_SZ"}, {"value", {"a", "b"}}}),
       named("One", {{"type", "REG_DWORD"}, {"value", 1}}),
       named("Big", {{"type", "REG_QWORD"}, {"value", 1099511627776ULL}}),
       named("Blob", {{"type", "REG_BINARY"}, {"hex", "0102ff"}}),
       named("Short", {{"type", "REG_DWORD"}, {"hex", "0102"}}),
       named("Off3", {{"type", "REG_SZ"}, {"value", "a.exe"}}), named("Off7", {{"type", "REG_SZ"}, {"value", "b.exe"}}),
       named("On2", {{"type", "REG_SZ"}, {"value", "c.exe"}}), named("On6", {{"type", "REG_SZ"}, {"value", "d.exe"}}),
       named("Empty", {{"type", "REG_SZ"}, {"value", "e.exe"}}),
       named("Case", {{"type", "REG_SZ"}, {"value", "f.exe"}}),
       named("Shared", {{"type", "REG_SZ"}, {"value", "user.exe"}})});
  const json user_approvals =
      json::array({named("Off3", approval("030000000000000000000000")), named("Off7", approval("07")),
                   named("On2", approval("020000000000000000000000")), named("On6", approval("06")),
                   named("Empty", approval("")), named("case", approval("03")), named("Ghost", approval("03"))});
  const json machine_run = json::array({named("Shared", {{"type", "REG_SZ"}, {"value", "machine.exe"}})});
  const json machine_approvals = json::array();
  // The machine's "Shared" is switched off only by the user's approval key: it stays enabled.
  seed_hive(machine, {{"HKEY_CURRENT_USER", windows_keys(user_run, user_approvals)},
                      {"HKEY_LOCAL_MACHINE", windows_keys(machine_run, machine_approvals)}});
  auto run = invoke({{"get_startup_entries", "{}"}});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  const json expected = {{"user",
                          {entry("Tool", "%ProgramFiles%\\App\\app.exe", USER_RUN, true),
                           entry("Lines", "a\nb", USER_RUN, true), entry("One", "1", USER_RUN, true),
                           entry("Big", "1099511627776", USER_RUN, true), entry("Blob", "[1, 2, 255]", USER_RUN, true),
                           entry("Short", "[1, 2]", USER_RUN, true), entry("Off3", "a.exe", USER_RUN, false),
                           entry("Off7", "b.exe", USER_RUN, false), entry("On2", "c.exe", USER_RUN, true),
                           entry("On6", "d.exe", USER_RUN, true), entry("Empty", "e.exe", USER_RUN, true),
                           entry("Case", "f.exe", USER_RUN, true), entry("Shared", "user.exe", USER_RUN, true)}},
                         {"machine", {entry("Shared", "machine.exe", MACHINE_RUN, true)}}};
  EXPECT_EQ(without_autostart(run.answers[0]), ok(expected));
}

TEST(StartupEntries, ChangesReachTheUsersKeysAndAreReadBackByAnotherProcess) {
  TestMachine machine;  // the shipped hive: all four keys present and empty
  auto run = invoke({{"get_startup_entries", "{}"},
                     {"add_startup_entry", R"({"name":"my app","command":"\"C:\\Tools\\my app.exe\""})"},
                     {"add_startup_entry", R"({"name":"my app","command":"C:\\Tools\\v2.exe"})"},
                     {"toggle_startup_entry", R"({"name":"my app","enable":false})"},
                     {"get_startup_entries", "{}"},
                     {"toggle_startup_entry", R"({"name":"Machine Only","enable":true})"},
                     {"remove_startup_entry", R"({"name":"not there"})"},
                     {"toggle_startup_entry", R"({"name":"my app"})"}});
  ASSERT_EQ(run.answers.size(), 8u) << run.err;
  EXPECT_EQ(without_autostart(run.answers[0]), ok({{"user", json::array()}, {"machine", json::array()}}));
  EXPECT_EQ(run.answers[1], ok(nullptr));
  EXPECT_EQ(run.answers[2], ok(nullptr));
  EXPECT_EQ(run.answers[3], ok(false));
  EXPECT_EQ(without_autostart(run.answers[4]),
            ok({{"user", {entry("my app", "C:\\Tools\\v2.exe", USER_RUN, false)}}, {"machine", json::array()}}));
  EXPECT_EQ(run.answers[5], ok(true));
  EXPECT_EQ(run.answers[6],
            err("Failed to remove startup entry: The system cannot find the file specified. (os error 2)"));
  EXPECT_NE(run.answers[7].value("err", "").find("enable"), std::string::npos) << run.answers[7];

  const auto hive = hive_of(machine);
  const auto approvals =
      *platform::parse_key_path("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
  const auto runs = *platform::parse_key_path("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  auto command = hive.query(runs, "my app");
  ASSERT_TRUE(command);
  EXPECT_EQ(*command, platform::RegValue::sz("C:\\Tools\\v2.exe"));
  std::vector<std::uint8_t> off(12, 0);
  off[0] = 0x03;
  EXPECT_EQ(*hive.query(approvals, "my app"), platform::RegValue::binary(off));
  std::vector<std::uint8_t> on(12, 0);
  on[0] = 0x02;
  EXPECT_EQ(*hive.query(approvals, "Machine Only"), platform::RegValue::binary(on));

  auto removed = invoke({{"remove_startup_entry", R"({"name":"my app"})"}, {"get_startup_entries", "{}"}});
  ASSERT_EQ(removed.answers.size(), 2u) << removed.err;
  EXPECT_EQ(removed.answers[0], ok(nullptr));
  EXPECT_EQ(without_autostart(removed.answers[1]), ok({{"user", json::array()}, {"machine", json::array()}}));
  EXPECT_FALSE(hive.query(approvals, "my app"));
  EXPECT_FALSE(hive.query(runs, "my app"));
}

TEST(StartupEntries, WithoutTheApprovalKeyAddWorksAndToggleSaysWhy) {
  TestMachine machine;
  seed_hive(machine, json::parse(R"({"HKEY_CURRENT_USER": {"subkeys": {"Software": {"subkeys": {"Microsoft":
      {"subkeys": {"Windows": {"subkeys": {"CurrentVersion": {"subkeys": {"Run": {}}}}}}}}}}}})"));
  auto run = invoke({{"add_startup_entry", R"({"name":"x","command":"x.exe"})"},
                     {"toggle_startup_entry", R"({"name":"x","enable":false})"},
                     {"get_startup_entries", "{}"}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[0], ok(nullptr));
  EXPECT_EQ(run.answers[1],
            err("Failed to open StartupApproved key: The system cannot find the file specified. (os error 2)"));
  EXPECT_EQ(without_autostart(run.answers[2]),
            ok({{"user", {entry("x", "x.exe", USER_RUN, true)}}, {"machine", json::array()}}));
}

TEST(StartupEntries, ANameHoldingANulIsRefusedAndTouchesNoOtherValue) {
  TestMachine machine;
  // The registry would cut "a\0b" at the NUL and so change the value "a".
  seed_hive(machine,
            {{"HKEY_CURRENT_USER", windows_keys(json::array({named("a", {{"type", "REG_SZ"}, {"value", "a.exe"}})}),
                                                json::array({named("a", approval("030000000000000000000000"))}))}});
  const std::string refused = "Invalid input for name: a startup entry name cannot contain U+0000";
  struct Case {
    const char* command;
    const char* args;
    json answer;
  };
  const Case cases[] = {
      {"add_startup_entry", R"({"name":"a\u0000b","command":"other.exe"})", err(refused)},
      {"remove_startup_entry", R"({"name":"a\u0000b"})", err(refused)},
      {"toggle_startup_entry", R"({"name":"a\u0000b","enable":true})", err(refused)},
      // The empty name is the key's default value, and allowed.
      {"add_startup_entry", R"({"name":"","command":"default.exe"})", ok(nullptr)},
  };
  std::vector<std::pair<std::string, std::string>> commands;
  for (const Case& c : cases) commands.emplace_back(c.command, c.args);
  commands.emplace_back("get_startup_entries", "{}");
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(run.answers[i], cases[i].answer) << cases[i].command << " " << cases[i].args;
  EXPECT_EQ(without_autostart(run.answers.back()),
            ok({{"user", {entry("a", "a.exe", USER_RUN, false), entry("", "default.exe", USER_RUN, true)}},
                {"machine", json::array()}}));
}

}  // namespace
}  // namespace mykestrix::test
