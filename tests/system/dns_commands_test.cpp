// The DNS commands as the page calls them: reading with the user's rights, the address check,
// and the changes carried out by the real helper over the real pipe.
#include <gtest/gtest.h>

#include "tests/support/invoke_run.h"
#include "tests/support/test_machine.h"
#include "tests/system/dns_cases.h"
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
  const auto& cases = DNS_ADDRESS_CASES;
  const auto expected = [](DnsCheck check) {
    return check == DnsCheck::Passes ? NOT_RUNNING : check == DnsCheck::BadPrimary ? BAD_PRIMARY : BAD_SECONDARY;
  };
  TestMachine machine;
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : cases) commands.emplace_back("apply_dns", apply_args(c.provider, c.primary, c.secondary));
  commands.emplace_back("flush_dns", "{}");
  commands.emplace_back("apply_dns", R"({"providerId":"automatic","primary":""})");
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size() + 2) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], expected(cases[i].check)) << cases[i].name;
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
  EXPECT_EQ(script_of(calls[0]), set_dns_script("1.1.1.1", "1.0.0.1"));
  EXPECT_EQ(script_of(calls[1]), RESET_SCRIPT);
  EXPECT_EQ(script_of(calls[3]), FLUSH_SCRIPT);
  for (const auto& call : calls) {
    const auto argv = call["argv"].get<std::vector<std::string>>();
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"}));
    EXPECT_EQ(call["creation_flags"], "0x08000000");
  }
}

}  // namespace
}  // namespace mykestrix::test
