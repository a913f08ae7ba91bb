// The DNS commands as the page calls them: reading with the user's rights, the address check,
// and the changes carried out by the real helper over the real pipe.
#include <gtest/gtest.h>

#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"
#include "tests/system/powershell_cases.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(json value) { return {{"err", std::move(value)}}; }

const json NOT_RUNNING = err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running");
const json BAD_PRIMARY = err("Invalid input for primary DNS address: Invalid primary DNS address");
const json BAD_SECONDARY = err("Invalid input for secondary DNS address: Invalid secondary DNS address");

using powershell_cases::CURRENT_DNS_SCRIPT;

const std::string SET_SCRIPT =
    "$adapters = Get-NetAdapter | Where-Object { $_.Status -eq \"Up\" }; foreach ($adapter in $adapters) { "
    "Set-DnsClientServerAddress -InterfaceIndex $adapter.ifIndex -ErrorAction Stop -ServerAddresses "
    "@(\"1.1.1.1\", \"1.0.0.1\"); Write-Host \"Set DNS for $($adapter.Name) to 1.1.1.1, 1.0.0.1\" }; "
    "ipconfig /flushdns | Out-Null; Write-Host \"DNS applied successfully\"";

const std::string RESET_SCRIPT =
    "$adapters = Get-NetAdapter | Where-Object { $_.Status -eq \"Up\" }; foreach ($adapter in $adapters) { "
    "Set-DnsClientServerAddress -InterfaceIndex $adapter.ifIndex -ResetServerAddresses -ErrorAction Stop; "
    "Write-Host \"Reset DNS for $($adapter.Name)\" }; ipconfig /flushdns | Out-Null; "
    "Write-Host \"DNS reset to automatic (DHCP)\"";

std::string script_of(const json& call) { return call["argv"].back().get<std::string>(); }

std::string apply_args(const std::string& provider, const std::string& primary, const std::string& secondary) {
  return json{{"providerId", provider}, {"primary", primary}, {"secondary", secondary}}.dump();
}

TEST(CurrentDns, PassesTheScriptedLinesThroughTrimmed) {
  const auto& cases = powershell_cases::CURRENT_DNS_CASES;
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  json answers = json::array();
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : cases) {
    answers.push_back({{"stdout", c.stdout_text}, {"times", 1}});
    commands.emplace_back("get_current_dns", "{}");
  }
  machine.script_tool("powershell.exe", {{"answers", answers}});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], ok(cases[i].expected)) << cases[i].name;
  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), cases.size());
  EXPECT_EQ(script_of(calls[0]), CURRENT_DNS_SCRIPT);
}

// Without a helper session an address that passes the check reaches the client, which refuses
// at once; one that fails is refused before anything is sent.
TEST(ApplyDns, OnlyWholeAddressesPassTheCheck) {
  struct Case {
    const char* name;
    std::string provider, primary, secondary;
    json expected;
  };
  const std::vector<Case> cases = {
      {"two IPv4 addresses", "cloudflare", "1.1.1.1", "1.0.0.1", NOT_RUNNING},
      {"four zeros", "custom", "0.0.0.0", "0.0.0.0", NOT_RUNNING},
      {"IPv6 shortened with ::", "custom", "2606:4700:4700::1111", "::", NOT_RUNNING},
      {"IPv6 in full", "custom", "2001:0db8:0000:0000:0000:ff00:0042:8329", "::1", NOT_RUNNING},
      {"IPv6 ending in IPv4", "custom", "::ffff:192.0.2.128", "64:ff9b::8.8.8.8", NOT_RUNNING},
      {"IPv4 primary, IPv6 secondary, same twice", "custom", "9.9.9.9", "9.9.9.9", NOT_RUNNING},
      {"blank before", "custom", " 1.1.1.1", "1.0.0.1", BAD_PRIMARY},
      {"blank after", "custom", "1.1.1.1 ", "1.0.0.1", BAD_PRIMARY},
      {"three numbers", "custom", "1.1.1", "1.0.0.1", BAD_PRIMARY},
      {"five numbers", "custom", "1.1.1.1.1", "1.0.0.1", BAD_PRIMARY},
      {"number above 255", "custom", "1.1.1.256", "1.0.0.1", BAD_PRIMARY},
      {"leading zero", "custom", "1.1.1.01", "1.0.0.1", BAD_PRIMARY},
      {"IPv4 with a tail", "custom", "1.1.1.1:53", "1.0.0.1", BAD_PRIMARY},
      {"zone index", "custom", "fe80::1%3", "1.0.0.1", BAD_PRIMARY},
      {"brackets", "custom", "[::1]", "1.0.0.1", BAD_PRIMARY},
      {"two ::", "custom", "1::2::3", "1.0.0.1", BAD_PRIMARY},
      {"nine groups", "custom", "1:2:3:4:5:6:7:8:9", "1.0.0.1", BAD_PRIMARY},
      {"group of five digits", "custom", "12345::1", "1.0.0.1", BAD_PRIMARY},
      {"seven groups without ::", "custom", "1:2:3:4:5:6:7", "1.0.0.1", BAD_PRIMARY},
      {"IPv4 inside, not at the end", "custom", "::1.2.3.4:5", "1.0.0.1", BAD_PRIMARY},
      {"empty secondary", "custom", "1.1.1.1", "", BAD_SECONDARY},
      {"bad secondary", "custom", "1.1.1.1", "1.0.0", BAD_SECONDARY},
      {"both wrong answers the primary", "custom", "x", "y", BAD_PRIMARY},
      {"automatic with empty addresses", "automatic", "", "", NOT_RUNNING},
      {"automatic ignores what it gets", "automatic", "junk", "", NOT_RUNNING},
      {"Automatic is no reset", "Automatic", "", "", BAD_PRIMARY},
  };
  TestMachine machine;
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : cases) commands.emplace_back("apply_dns", apply_args(c.provider, c.primary, c.secondary));
  commands.emplace_back("flush_dns", "{}");
  commands.emplace_back("apply_dns", R"({"providerId":"automatic","primary":""})");
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size() + 2) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], cases[i].expected) << cases[i].name;
  EXPECT_EQ(run.answers[cases.size()], NOT_RUNNING);
  EXPECT_NE(run.answers.back().value("err", "").find("missing required key secondary"), std::string::npos)
      << run.answers.back();
}

TEST(ApplyDns, TheRealHelperRunsTheScriptsAndAnswersTheirOutput) {
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.script_tool(
      "powershell.exe",
      {{"answers",
        {{{"match", "-ResetServerAddresses"}, {"stdout", "Reset DNS for Wi-Fi\r\nDNS reset to automatic (DHCP)\r\n"}},
         {{"match", "9.9.9.9"}, {"stderr", "Set-DnsClientServerAddress : Access is denied.\r\n"}, {"exit_code", 1}},
         {{"match", "-ServerAddresses"},
          {"stdout",
           "Set DNS for Wi-Fi to 1.1.1.1, 1.0.0.1\r\nSet DNS for Ethernet to 1.1.1.1, 1.0.0.1\r\n"
           "DNS applied successfully\r\n"}},
         {{"match", "/flushdns"}, {"stdout", "\r\nWindows IP Configuration\r\n\r\nSuccessfully flushed.\r\n"}}}}});
  auto run = invoke({{"start_privileged_helper", R"({"reason":"dns"})"},
                     {"apply_dns", apply_args("cloudflare", "1.1.1.1", "1.0.0.1")},
                     {"apply_dns", apply_args("automatic", "", "")},
                     {"apply_dns", apply_args("quad9", "9.9.9.9", "149.112.112.112")},
                     {"apply_dns", apply_args("custom", "1.1.1", "8.8.8.8")},
                     {"flush_dns", "{}"}});
  ASSERT_EQ(run.answers.size(), 6u) << run.err;
  EXPECT_EQ(run.answers[1], ok("Set DNS for Wi-Fi to 1.1.1.1, 1.0.0.1\r\nSet DNS for Ethernet to 1.1.1.1, 1.0.0.1\r\n"
                               "DNS applied successfully"));
  EXPECT_EQ(run.answers[2], ok("Reset DNS for Wi-Fi\r\nDNS reset to automatic (DHCP)"));
  // A failed change is a failure, not the success line.
  EXPECT_EQ(run.answers[3], err("PRIVILEGED_OPERATION_FAILED: Set-DnsClientServerAddress : Access is denied."));
  EXPECT_EQ(run.answers[4], BAD_PRIMARY);
  EXPECT_EQ(run.answers[5], ok("Windows IP Configuration\r\n\r\nSuccessfully flushed."));

  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), 4u) << "the refused address reached no script";
  EXPECT_EQ(script_of(calls[0]), SET_SCRIPT);
  EXPECT_EQ(script_of(calls[1]), RESET_SCRIPT);
  EXPECT_EQ(script_of(calls[3]), "ipconfig /flushdns");
  for (const auto& call : calls) {
    const auto argv = call["argv"].get<std::vector<std::string>>();
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"}));
    EXPECT_EQ(call["creation_flags"], "0x08000000");
  }
}

}  // namespace
}  // namespace mykestrix::test
