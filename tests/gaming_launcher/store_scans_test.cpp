// The nine detections through mykestrix-invoke, one small fixture profile per store: the
// exact JSON text each answers (key order, nulls, backslashes).
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "tests/support/invoke_run.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using mykestrix::test::TestMachine;
using nlohmann::json;

namespace {

// A registry hive for the fixture, written as the profile's registry.json.
class Hive {
 public:
  Hive& sz(const std::string& root, const std::string& key, const std::string& name, const std::string& value) {
    node(root, key)["values"].push_back({{"name", name}, {"type", "REG_SZ"}, {"value", value}});
    return *this;
  }
  Hive& key(const std::string& root, const std::string& key) {
    node(root, key);
    return *this;
  }
  Hive& fault(const std::string& root, const std::string& key, const json& fault) {
    node(root, key)["fault"] = fault;
    return *this;
  }
  void write(const TestMachine& machine) const { machine.write_file("registry.json", hive_.dump(2)); }

 private:
  json& node(const std::string& root, const std::string& key) {
    json* at = &hive_[root];
    std::size_t start = 0;
    while (start <= key.size()) {
      auto end = key.find('\\', start);
      if (end == std::string::npos) end = key.size();
      at = &(*at)["subkeys"][key.substr(start, end - start)];
      if (at->is_null()) *at = json::object();
      start = end + 1;
    }
    return *at;
  }
  json hive_ = json::object();
};

const std::string HKLM = "HKEY_LOCAL_MACHINE";
const std::string HKCU = "HKEY_CURRENT_USER";
const std::string UNINSTALL = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Each answer line of one mykestrix-invoke run, as printed.
std::vector<std::string> invoke(const std::vector<std::string>& args) {
  auto run = mykestrix::test::run_invoke({.args = args});
  EXPECT_EQ(run.code, 0u) << run.err;
  EXPECT_TRUE(run.events.empty() && run.stray.empty()) << "standard output holds only answers: " << run.out;
  return run.answer_texts;
}

void touch(const TestMachine& machine, const std::string& path) { machine.write_file(path, ""); }

struct StoreCase {
  const char* label;
  std::function<void(TestMachine&)> build;
  std::vector<std::pair<std::string, std::string>> answers;  // command, exact answer line
};

TEST(StoreScans, EachDetectionAnswersItsExactJson) {
  const StoreCase cases[] = {
      {"steam_libraries_and_manifests",
       [](TestMachine& m) {
         Hive().sz(HKCU, "Software\\Valve\\Steam", "SteamPath", "c:/program files (x86)/steam").write(m);
         const std::string apps = "drives/c/Program Files (x86)/Steam/steamapps/";
         m.write_file(apps + "libraryfolders.vdf",
                      "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\r\n\t}\r\n"
                      "\t\"1\"\r\n\t{\r\n\t\t\"path\"\t\t\"E:\\\\Gone\"\r\n\t}\r\n}\r\n");
         m.write_file(
             apps + "appmanifest_10.acf",
             "\"AppState\"\n{\n\t\"appid\"\t\t\"10\"\n\t\"name\"\t\t\"Cool Game\"\n\t\"installdir\"\t\t\"Cool\"\n}\n");
         touch(m, apps + "common/Cool/CoolGame.exe");
         touch(m, apps + "common/Cool/unins000.exe");
         m.write_file(apps + "appmanifest_20.acf", "\"name\" \"Proton 8.0\"\n\"installdir\" \"Proton\"\n");
         touch(m, apps + "common/Proton/proton.exe");
         m.write_file(apps + "appmanifest_1.ACF", "\"name\" \"Upper\"\n\"installdir\" \"Upper\"\n");
         touch(m, apps + "common/Upper/upper.exe");
         m.write_file("drives/d/SteamLibrary/steamapps/appmanifest_30.acf",
                      "\"name\" \"Quiet\"\n\"installdir\" \"Quiet\"\n");
         touch(m, "drives/d/SteamLibrary/steamapps/common/Quiet/bin/quiet.exe");
       },
       {{"detect_steam_games",
         R"({"ok":[{"name":"Cool Game","executablePath":"c:\\program files (x86)\\steam\\steamapps\\common\\Cool\\CoolGame.exe","platform":"steam","platformGameId":"10","installPath":"c:\\program files (x86)\\steam\\steamapps\\common\\Cool"},)"
         R"({"name":"Quiet","executablePath":"D:\\SteamLibrary\\steamapps\\common\\Quiet\\bin\\quiet.exe","platform":"steam","platformGameId":"","installPath":"D:\\SteamLibrary\\steamapps\\common\\Quiet"}]})"}}},
      {"epic_manifests_with_program_data_unset",
       [](TestMachine& m) {
         m.set_setting("environment", {{"ProgramData", nullptr}});
         const std::string dir = "drives/c/ProgramData/Epic/EpicGamesLauncher/Data/Manifests/";
         m.write_file(
             dir + "A.item",
             R"({"DisplayName":"Fortnite","InstallLocation":"C:/Epic/Fortnite","LaunchExecutable":"Bin/Fort.exe","AppName":"Fortnite","Extra":1})");
         touch(m, "drives/c/Epic/Fortnite/Bin/Fort.exe");
         m.write_file(
             dir + "B.ITEM",
             R"({"DisplayName":"Upper","InstallLocation":"C:/Epic/Fortnite","LaunchExecutable":"Bin/Fort.exe","AppName":"Upper"})");
         m.write_file(
             dir + "C.item",
             R"({"DisplayName":"Num","InstallLocation":"C:/Epic/Fortnite","LaunchExecutable":"Bin/Fort.exe","AppName":5})");
         m.write_file(
             dir + "D.item",
             R"({"DisplayName":"Gone","InstallLocation":"C:/Epic/Gone","LaunchExecutable":"gone.exe","AppName":"Gone"})");
         m.write_file(dir + "E.item", "not json");
       },
       {{"detect_epic_games",
         R"({"ok":[{"name":"Fortnite","executablePath":"C:\\Epic\\Fortnite\\Bin\\Fort.exe","platform":"epic","platformGameId":"Fortnite","installPath":"C:\\Epic\\Fortnite"}]})"}}},
      {"xbox_roots_c_to_e_only",
       [](TestMachine& m) {
         touch(m, "drives/c/XboxGames/Halo Infinite/Content/HaloInfinite.exe");
         touch(m, "drives/c/XboxGames/loose.exe");
         touch(m, "drives/d/XboxGames/NoContent/game.exe");
         touch(m, "drives/e/XboxGames/Forza/Content/forza.exe");
         touch(m, "drives/f/XboxGames/Far/Content/far.exe");
       },
       {{"detect_xbox_games",
         R"({"ok":[{"name":"Halo Infinite","executablePath":"C:\\XboxGames\\Halo Infinite\\Content\\HaloInfinite.exe","platform":"xbox","platformGameId":null,"installPath":"C:\\XboxGames\\Halo Infinite"},)"
         R"({"name":"Forza","executablePath":"E:\\XboxGames\\Forza\\Content\\forza.exe","platform":"xbox","platformGameId":null,"installPath":"E:\\XboxGames\\Forza"}]})"}}},
      {"itch_three_roots",
       [](TestMachine& m) {
         touch(m, "drives/c/Users/tester/AppData/Roaming/itch/apps/Celeste/Celeste.exe");
         touch(m, "drives/c/Users/tester/itch/Baba/baba.exe");
         touch(m, "drives/c/Games/itch/Empty/readme.txt");
       },
       {{"detect_itch_games",
         R"({"ok":[{"name":"Celeste","executablePath":"C:\\Users\\tester\\AppData\\Roaming\\itch\\apps\\Celeste\\Celeste.exe","platform":"itch","platformGameId":null,"installPath":"C:\\Users\\tester\\AppData\\Roaming\\itch\\apps\\Celeste"},)"
         R"({"name":"Baba","executablePath":"C:\\Users\\tester\\itch\\Baba\\baba.exe","platform":"itch","platformGameId":null,"installPath":"C:\\Users\\tester\\itch\\Baba"}]})"}}},
      {"gog_both_views_and_letter_case",
       [](TestMachine& m) {
         Hive()
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1207", "gameName", "Witcher")
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1207", "exe", "C:/GOG Games/Witcher/witcher.exe")
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1207", "path", "C:/GOG Games/Witcher")
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1300", "gameName", "Deleted")
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1300", "exe", "C:\\GOG Games\\Deleted\\d.exe")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\1207", "gameName", "Witcher")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\1207", "exe", "C:/GOG Games/Witcher/witcher.exe")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\1400", "gameName", "\xC3\x89lan")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\1400", "exe", "C:\\GOG Games\\\xC3\x89lan\\\xC3\x89lan.exe")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\1401", "gameName", "\xC3\xA9lan")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\1401", "exe", "C:\\GOG Games\\\xC3\x89lan\\\xC3\xA9lan.exe")
             .write(m);
         touch(m, "drives/c/GOG Games/Witcher/witcher.exe");
         touch(m, "drives/c/GOG Games/\xC3\x89lan/\xC3\x89lan.exe");
         touch(m, "drives/c/GOG Games/\xC3\x89lan/\xC3\xA9lan.exe");
       },
       {{"detect_gog_games",
         R"({"ok":[{"name":"Witcher","executablePath":"C:\\GOG Games\\Witcher\\witcher.exe","platform":"gog","platformGameId":"1207","installPath":"C:\\GOG Games\\Witcher"},)"
         R"({"name":"Witcher","executablePath":"C:\\GOG Games\\Witcher\\witcher.exe","platform":"gog","platformGameId":"1207","installPath":""},)"
         R"({"name":"Élan","executablePath":"C:\\GOG Games\\Élan\\Élan.exe","platform":"gog","platformGameId":"1400","installPath":""},)"
         R"({"name":"élan","executablePath":"C:\\GOG Games\\Élan\\élan.exe","platform":"gog","platformGameId":"1401","installPath":""}]})"},
        {"detect_all_games",
         R"({"ok":[{"name":"Witcher","executablePath":"C:\\GOG Games\\Witcher\\witcher.exe","platform":"gog","platformGameId":"1207","installPath":"C:\\GOG Games\\Witcher"},)"
         R"({"name":"Élan","executablePath":"C:\\GOG Games\\Élan\\Élan.exe","platform":"gog","platformGameId":"1400","installPath":""}]})"}}},
      {"ubisoft_forward_slashes_and_trailing_slash",
       [](TestMachine& m) {
         Hive()
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\5595", "InstallDir", "D:/Games/Far Cry 5/")
             .sz(HKLM, "SOFTWARE\\Ubisoft\\Launcher\\Installs\\720", "InstallDir", "D:/Games/Gone/")
             .write(m);
         touch(m, "drives/d/Games/Far Cry 5/bin/FarCry5.exe");
         touch(m, "drives/d/Games/Far Cry 5/uplay_helper.exe");
       },
       {{"detect_ubisoft_games",
         R"({"ok":[{"name":"Far Cry 5","executablePath":"D:\\Games\\Far Cry 5\\bin\\FarCry5.exe","platform":"ubisoft","platformGameId":"5595","installPath":"D:\\Games\\Far Cry 5\\"}]})"}}},
      {"battlenet_by_publisher",
       [](TestMachine& m) {
         Hive()
             .sz(HKLM, UNINSTALL + "\\Overwatch", "Publisher", "Blizzard Entertainment")
             .sz(HKLM, UNINSTALL + "\\Overwatch", "DisplayName", "Overwatch")
             .sz(HKLM, UNINSTALL + "\\Overwatch", "InstallLocation", "C:\\Program Files (x86)\\Overwatch")
             .sz(HKLM, UNINSTALL + "\\Lower", "Publisher", "blizzard entertainment")
             .sz(HKLM, UNINSTALL + "\\Lower", "DisplayName", "Lower")
             .sz(HKLM, UNINSTALL + "\\Lower", "InstallLocation", "C:\\Program Files (x86)\\Overwatch")
             .write(m);
         touch(m, "drives/c/Program Files (x86)/Overwatch/Overwatch.exe");
       },
       {{"detect_battlenet_games",
         R"({"ok":[{"name":"Overwatch","executablePath":"C:\\Program Files (x86)\\Overwatch\\Overwatch.exe","platform":"battlenet","platformGameId":"Overwatch","installPath":"C:\\Program Files (x86)\\Overwatch"}]})"}}},
      {"ea_install_data_then_uninstall_entries",
       [](TestMachine& m) {
         const std::string data = "drives/c/ProgramData/EA Desktop/InstallData/";
         m.write_file(data + "BF1/installerdata.xml",
                      "<game>\n  <gameTitle>\n  <gameTitle>Battlefield 1</gameTitle>\n"
                      "  <filePath>[HKEY_LOCAL_MACHINE\\SOFTWARE\\EA\\BF1]\\bf1.exe</filePath>\n</game>\n");
         touch(m, data + "BF1/bf1.exe");
         m.write_file(data + "Sims/installerdata.xml",
                      "<gameTitle>The Sims</gameTitle>\n<gameTitle></gameTitle>\n<filePath>Game/TS4.exe</filePath>\n"
                      "<filePath>Game/TS4.EXE.bak</filePath>\n");
         touch(m, data + "Sims/Game/TS4.exe");
         Hive()
             .sz(HKLM, UNINSTALL + "\\{BF1}", "Publisher", "Electronic Arts")
             .sz(HKLM, UNINSTALL + "\\{BF1}", "DisplayName", "Battlefield 1")
             .sz(HKLM, UNINSTALL + "\\{BF1}", "InstallLocation", "C:\\ProgramData\\EA Desktop\\InstallData\\BF1")
             .sz(HKLM, UNINSTALL + "\\Origin Games 77", "Publisher", "EA Swiss Sarl")
             .sz(HKLM, UNINSTALL + "\\Origin Games 77", "DisplayName", "Titanfall")
             .sz(HKLM, UNINSTALL + "\\Origin Games 77", "InstallLocation", "C:\\Games\\Titanfall")
             .sz(HKLM, UNINSTALL + "\\PlainName", "Publisher", "Electronic Arts")
             .sz(HKLM, UNINSTALL + "\\PlainName", "DisplayName", "Plain")
             .sz(HKLM, UNINSTALL + "\\PlainName", "InstallLocation", "C:\\Games\\Titanfall")
             .sz(HKLM, UNINSTALL + "\\{END}", "Publisher", "Published by EA")
             .sz(HKLM, UNINSTALL + "\\{END}", "DisplayName", "End")
             .sz(HKLM, UNINSTALL + "\\{END}", "InstallLocation", "C:\\Games\\Titanfall")
             .write(m);
         touch(m, "drives/c/Games/Titanfall/Titanfall.exe");
       },
       {{"detect_ea_games",
         R"({"ok":[{"name":"Battlefield 1","executablePath":"C:\\ProgramData\\EA Desktop\\InstallData\\BF1\\bf1.exe","platform":"ea","platformGameId":null,"installPath":"C:\\ProgramData\\EA Desktop\\InstallData\\BF1"},)"
         R"({"name":"Sims","executablePath":"C:\\ProgramData\\EA Desktop\\InstallData\\Sims\\Game\\TS4.exe","platform":"ea","platformGameId":null,"installPath":"C:\\ProgramData\\EA Desktop\\InstallData\\Sims"},)"
         R"({"name":"Titanfall","executablePath":"C:\\Games\\Titanfall\\Titanfall.exe","platform":"ea","platformGameId":"Origin Games 77","installPath":"C:\\Games\\Titanfall"}]})"}}},
      {"registry_faults_drop_whole_keys",
       [](TestMachine& m) {
         Hive()
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1", "gameName", "First")
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1", "exe", "C:\\G\\first.exe")
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\2", "gameName", "Second")
             .sz(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\2", "exe", "C:\\G\\second.exe")
             .fault(HKLM, "SOFTWARE\\WOW6432Node\\GOG.com\\Games", {{"enumerate", 1009}, {"after", 1}})
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\3", "gameName", "Third")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\3", "exe", "C:\\G\\third.exe")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\4", "gameName", "Locked")
             .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\4", "exe", "C:\\G\\first.exe")
             .fault(HKLM, "SOFTWARE\\GOG.com\\Games\\4", {{"open", 5}})
             .sz(HKLM, UNINSTALL + "\\{X}", "Publisher", "Blizzard")
             .sz(HKLM, UNINSTALL + "\\{X}", "DisplayName", "X")
             .sz(HKLM, UNINSTALL + "\\{X}", "InstallLocation", "C:\\G")
             .fault(HKLM, UNINSTALL, {{"open", 5}})
             .write(m);
         for (const char* exe : {"first", "second", "third"}) touch(m, std::string("drives/c/G/") + exe + ".exe");
       },
       {{"detect_gog_games",
         R"({"ok":[{"name":"Third","executablePath":"C:\\G\\third.exe","platform":"gog","platformGameId":"3","installPath":""}]})"},
        {"detect_battlenet_games", R"({"ok":[]})"}}},
  };
  for (const StoreCase& c : cases) {
    TestMachine machine;
    c.build(machine);
    std::vector<std::string> args;
    for (const auto& [command, _] : c.answers) {
      args.push_back(command);
      args.push_back("{}");
    }
    const auto lines = invoke(args);
    ASSERT_EQ(lines.size(), c.answers.size()) << c.label;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.answers[i].second) << c.label;
  }
}

TEST(StoreScans, AMachineWithoutStoresAnswersEmptyListsAndTheFirstStoreWins) {
  TestMachine machine;
  const auto empty = invoke({"detect_all_games", "{}", "detect_steam_games", "{}", "detect_epic_games", "{}",
                             "detect_xbox_games", "{}", "detect_gog_games", "{}", "detect_ubisoft_games", "{}",
                             "detect_ea_games", "{}", "detect_battlenet_games", "{}", "detect_itch_games", "{}"});
  EXPECT_EQ(empty, std::vector<std::string>(9, R"({"ok":[]})"));

  // The same program from Xbox and itch, with other letter cases: the earlier store wins.
  touch(machine, "drives/c/XboxGames/Shared/Content/shared.exe");
  fs::create_directories(machine.drive_c() / "Games" / "itch");
  fs::create_directory_symlink(machine.drive_c() / "XboxGames" / "Shared" / "Content",
                               machine.drive_c() / "Games" / "itch" / "SHARED");
  Hive()
      .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\9", "gameName", "Shared")
      .sz(HKLM, "SOFTWARE\\GOG.com\\Games\\9", "exe", "c:\\xboxgames\\shared\\content\\SHARED.EXE")
      .write(machine);
  const auto all = invoke({"detect_all_games", "{}"});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(
      all[0],
      R"({"ok":[{"name":"Shared","executablePath":"C:\\XboxGames\\Shared\\Content\\shared.exe","platform":"xbox","platformGameId":null,"installPath":"C:\\XboxGames\\Shared"},)"
      R"({"name":"SHARED","executablePath":"C:\\Games\\itch\\SHARED\\shared.exe","platform":"itch","platformGameId":null,"installPath":"C:\\Games\\itch\\SHARED"}]})");
}

}  // namespace
