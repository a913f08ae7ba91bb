// The application's grants, as compiled in, against a folder of cases: allowed/, denied/
// and out_of_scope/, one JSON file per case {window, command, args}; and the full table of
// plugin commands each window may call.
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "platform/shell/base_dirs.h"
#include "platform/shell/grants.h"
#include "platform/shell/wire.h"
#include "tests/support/test_machine.h"

namespace mykestrix::config {
namespace {

const std::filesystem::path CASES = MK_GRANT_CASES_DIR;

shell::Grants compiled_grants() {
  auto g = grants_from_texts(embedded_capabilities());
  EXPECT_TRUE(g) << g.error();
  return g.value_or(shell::Grants{});
}

shell::AccessDecision decide(const shell::Grants& grants, const shell::ScopeVariables& vars, const std::string& window,
                             const std::string& command, const nlohmann::json& args) {
  auto pc = shell::split_plugin_command(command);
  EXPECT_TRUE(pc) << command;
  if (!pc) return {};
  return shell::check_access(grants, vars, window, pc->plugin, pc->command, args);
}

TEST(GrantCases, EveryCaseOfTheFolderGetsTheDecisionItsFolderNames) {
  mykestrix::test::TestMachine machine("tester");
  const auto grants = compiled_grants();
  const auto vars = shell::base_directories();
  const std::pair<const char*, shell::Access> folders[] = {{"allowed", shell::Access::Allowed},
                                                           {"denied", shell::Access::Denied},
                                                           {"out_of_scope", shell::Access::OutOfScope}};
  int seen = 0;
  for (const auto& [folder, expected] : folders) {
    int in_folder = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CASES / folder)) {
      std::ifstream in(entry.path());
      auto c = nlohmann::json::parse(in, nullptr, false);
      ASSERT_FALSE(c.is_discarded()) << entry.path();
      auto d = decide(grants, vars, c.at("window"), c.at("command"), c.value("args", nlohmann::json::object()));
      EXPECT_EQ(d.access, expected) << entry.path().filename() << ": " << d.message;
      EXPECT_EQ(d.message.empty(), expected == shell::Access::Allowed) << entry.path().filename();
      ++in_folder;
    }
    EXPECT_GT(in_folder, 0) << folder << " has no cases";
    seen += in_folder;
  }
  EXPECT_GT(seen, 0);
}

TEST(GrantTable, MainMayCallEveryListedCommandAndOsdAllButPositioning) {
  mykestrix::test::TestMachine machine("tester");
  const auto grants = compiled_grants();
  const auto vars = shell::base_directories();
  std::ifstream in(std::filesystem::path(MK_GRANT_TABLE));
  std::set<std::string> listed;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) listed.insert(line);
  ASSERT_FALSE(listed.empty());
  for (const auto& entry : listed) {
    const auto bar = entry.find('|');
    const std::string plugin = entry.substr(0, bar), command = entry.substr(bar + 1);
    // No path or URL: only the command grant is decided here.
    EXPECT_EQ(shell::check_access(grants, vars, "main", plugin, command, nlohmann::json::object()).access,
              shell::Access::Allowed)
        << "main " << entry;
    const bool positioning = plugin == "positioner";
    EXPECT_EQ(shell::check_access(grants, vars, "osd", plugin, command, nlohmann::json::object()).access,
              positioning ? shell::Access::Denied : shell::Access::Allowed)
        << "osd " << entry;
  }
  // And nothing beyond the list: every allow permission of the files is a listed command.
  for (const auto& cap : grants.capabilities)
    for (const auto& p : cap.permissions) {
      auto colon = p.identifier.find(':');
      auto rest = p.identifier.substr(colon + 1);
      if (rest == "scope") continue;
      ASSERT_TRUE(rest.starts_with("allow-")) << p.identifier;
      EXPECT_TRUE(listed.contains(p.identifier.substr(0, colon) + "|" + rest.substr(6))) << p.identifier;
    }
}

TEST(GrantFiles, BadGrantFilesAreRefusedWithTheirName) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{", "bad.json: not JSON"},
      {R"({"windows":["main"],"permissions":[]})", "bad.json: a grant set needs a text identifier"},
      {R"({"identifier":"x","windows":"main","permissions":[]})",
       "bad.json: grant set x: windows must be a list of labels"},
      {R"({"identifier":"x","windows":["main"],"permissions":["store:get"]})",
       "bad.json: grant set x: unknown permission \"store:get\""},
      {R"({"identifier":"x","windows":["main"],"permissions":[{"identifier":"fs:scope","allow":[{"glob":"*"}]}]})",
       "bad.json: grant set x: fs:scope allow: each entry is {\"path\": text} or {\"url\": text}"},
  };
  for (const auto& c : cases) {
    auto g = grants_from_texts({{"bad.json", c.text}});
    ASSERT_FALSE(g) << c.text;
    EXPECT_EQ(g.error(), c.error);
  }
}

TEST(GrantFiles, CapabilitiesRoundTripThroughTheirWriter) {
  for (const auto& cap : compiled_grants().capabilities) {
    auto again = shell::capability_from_json(shell::capability_to_json(cap));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(shell::capability_to_json(*again), shell::capability_to_json(cap));
  }
}

TEST(ScopePatterns, SegmentsStarsAndDotsMatchAsPathsAndUrlsShould) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool url;
    bool matches;
  } cases[] = {
      {"C:\\Users\\t\\AppData\\Roaming\\X/*", "C:\\Users\\t\\AppData\\Roaming\\X\\settings.json", false, true},
      {"C:\\Users\\t\\AppData\\Roaming\\X/*", "C:\\Users\\t\\AppData\\Roaming\\X\\a\\b.json", false, false},
      {"C:\\Users\\t/**", "C:\\Users\\t", false, true},
      {"C:\\Users\\t/**", "c:/users/T/Documents/x", false, true},
      {"C:\\Users\\t/**", "C:\\Users\\t\\..\\u\\x", false, false},
      {"C:\\Users\\t/**", "C:\\Users\\t\\.\\a\\..\\b", false, true},
      {"C:\\Users\\t/**", "C:\\..\\..\\Users\\t\\x", false, false},
      {"C:\\Users\\t/**", "\\\\?\\C:\\Users\\t\\x", false, true},
      {"C:\\Users\\t/**", "Users\\t\\x", false, false},
      {"https://*.kestrixworks.com/**", "https://a.b.kestrixworks.com/x/y", true, true},
      {"https://*.kestrixworks.com/**", "https://kestrixworks.com.evil.net/", true, false},
      {"https://*.kestrixworks.com/**", "HTTPS://WWW.KESTRIXWORKS.COM", true, true},
      // ".." above the root is refused rather than clamped as a browser would.
      {"https://*.kestrixworks.com/**", "https://www.kestrixworks.com/../../x", true, false},
      {"https://*.kestrixworks.com/a/*", "https://www.kestrixworks.com/a/b/../c", true, true},
      {"http://apps.itcompany.com/*", "http://apps.itcompany.com/tool", true, true},
      {"http://apps.itcompany.com/*", "http://apps.itcompany.com/a/b", true, false},
      {"https://*", "https://anything.example/at/all?q", true, true},
      {"https://*", "https:///nohost", true, false},
      {"mailto:*", "mailto:a@b.c", true, true},
      {"mailto:*", "https://a", true, false},
  };
  for (const auto& c : cases) {
    bool got = c.url ? shell::url_matches(c.pattern, c.subject) : shell::path_matches(c.pattern, c.subject);
    EXPECT_EQ(got, c.matches) << c.pattern << " ~ " << c.subject;
  }
}

}  // namespace
}  // namespace mykestrix::config
