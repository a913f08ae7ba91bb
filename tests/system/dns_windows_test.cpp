// The DNS changes through mykestrix-invoke.exe and the product's helper on Windows, each a
// PowerShell run from where Windows keeps PowerShell (a stand-in there, decoys in the helper's
// folder and on PATH), argument for argument, with the answers made of what the scripts print.
#include <gtest/gtest.h>

#include "tests/privileged_windows/helper_tool_rig.h"
#include "tests/system/dns_cases.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(std::string text) { return {{"err", std::move(text)}}; }

std::string apply_args(const std::string& provider, const std::string& primary, const std::string& secondary) {
  return json{{"providerId", provider}, {"primary", primary}, {"secondary", secondary}}.dump();
}

// How the helper runs every script: hidden, no profile, no prompt, no policy in the way.
std::vector<std::string> hidden_powershell(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script};
}

TEST(WindowsDns, EveryAddressThatPassesTheCheckReachesTheHelpersScriptAsItStands) {
  HelperToolRig rig({"powershell.exe"});
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"dns"})"}};
  std::vector<std::string> scripts;  // in the order they must run
  for (const DnsAddressCase& c : DNS_ADDRESS_CASES) {
    commands.emplace_back("apply_dns", apply_args(c.provider, c.primary, c.secondary));
    if (c.check == DnsCheck::Passes)
      scripts.push_back(c.provider == "automatic" ? RESET_SCRIPT : set_dns_script(c.primary, c.secondary));
  }
  auto run = rig.run(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  const json bad_primary = err("Invalid input for primary DNS address: Invalid primary DNS address");
  const json bad_secondary = err("Invalid input for secondary DNS address: Invalid secondary DNS address");
  for (std::size_t i = 0; i < DNS_ADDRESS_CASES.size(); ++i) {
    const DnsAddressCase& c = DNS_ADDRESS_CASES[i];
    const json& answer = run.answers[1 + i];
    if (c.check == DnsCheck::Passes)
      EXPECT_EQ(answer, ok("")) << c.name << ": the stand-in printed nothing";
    else
      EXPECT_EQ(answer, c.check == DnsCheck::BadPrimary ? bad_primary : bad_secondary) << c.name;
  }
  const auto calls = rig.calls("powershell.exe");
  ASSERT_EQ(calls.size(), scripts.size()) << "a refused address reached a script";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(arguments_of(calls[i]), hidden_powershell(scripts[i])) << i;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << i << ": no console window";
  }
  rig.expect_only_system_tools();
}

TEST(WindowsDns, TheHelperAnswersWhatTheScriptsPrintAndTheirFailures) {
  struct Case {
    const char* name;
    std::string command, args;
    json answer;  // the stand-in's, matched by a text of the script
    json expected;
  };
  const std::vector<Case> cases = {
      {"reset",
       "apply_dns",
       apply_args("automatic", "", ""),
       {{"match", "-ResetServerAddresses"}, {"stdout", "Reset DNS for Wi-Fi\r\nDNS reset to automatic (DHCP)\r\n"}},
       ok("Reset DNS for Wi-Fi\r\nDNS reset to automatic (DHCP)")},
      {"set on two adapters",
       "apply_dns",
       apply_args("cloudflare", "1.1.1.1", "1.0.0.1"),
       {{"match", "1.0.0.1"},
        {"stdout",
         "Set DNS for Wi-Fi to 1.1.1.1, 1.0.0.1\r\nSet DNS for Ethernet to 1.1.1.1, 1.0.0.1\r\n"
         "DNS applied successfully\r\n"}},
       ok("Set DNS for Wi-Fi to 1.1.1.1, 1.0.0.1\r\nSet DNS for Ethernet to 1.1.1.1, 1.0.0.1\r\n"
          "DNS applied successfully")},
      {"a refused change is a failure, not its success line",
       "apply_dns",
       apply_args("quad9", "9.9.9.9", "149.112.112.112"),
       {{"match", "9.9.9.9"},
        {"stdout", "DNS applied successfully\r\n"},
        {"stderr", "Set-DnsClientServerAddress : Access is denied.\r\n"},
        {"exit_code", 1}},
       err("PRIVILEGED_OPERATION_FAILED: Set-DnsClientServerAddress : Access is denied.")},
      {"a failure without text names its status",
       "apply_dns",
       apply_args("custom", "8.8.8.8", "8.8.4.4"),
       {{"match", "8.8.4.4"}, {"exit_code", 3}},
       err("PRIVILEGED_OPERATION_FAILED: PowerShell command failed with status exit code: 3")},
      {"flush",
       "flush_dns",
       "{}",
       {{"match", "/flushdns"}, {"stdout", "\r\nWindows IP Configuration\r\n\r\nSuccessfully flushed.\r\n"}},
       ok("Windows IP Configuration\r\n\r\nSuccessfully flushed.")},
  };
  HelperToolRig rig({"powershell.exe"});
  json answers = json::array();
  for (const Case& c : cases) answers.push_back(c.answer);
  rig.tools().script_tool("powershell.exe", {{"answers", answers}});
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"dns"})"}};
  for (const Case& c : cases) commands.emplace_back(c.command, c.args);
  auto run = rig.run(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[1 + i], cases[i].expected) << cases[i].name;
  const auto calls = rig.calls("powershell.exe");
  ASSERT_EQ(calls.size(), cases.size());
  EXPECT_EQ(arguments_of(calls.back()), hidden_powershell(FLUSH_SCRIPT));
  rig.expect_only_system_tools();
}

}  // namespace
}  // namespace mykestrix::test
