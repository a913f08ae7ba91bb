// The nine game detections through mykestrix-invoke.exe on Windows itself: each store's files
// where Windows keeps them in the C: drive (Steam's libraries and app manifests, Epic's
// manifests, Xbox's and itch's folders, EA's install data) and its registry values written
// with the system's reg tool, 32-bit installers' values in the 32-bit view. The answers are
// compared as exact texts (member order, nulls, backslashes).
//
// The places are the machine's own, so the test holds a lock on them, refuses to run over a
// store that is already there, and removes every folder and key it made.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/windows/wide.h"
#include "platform/windows/win32.h"
#include "tests/support/invoke_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::gaming {
namespace {

using mykestrix::test::utf8_text;

namespace fs = std::filesystem;
using nlohmann::ordered_json;

fs::path native(const std::string& utf8) { return fs::path(platform::windows::to_wide(utf8)); }

enum class View { Native, Bits32 };

struct Hive {
  HKEY root;
  const char* name;  // as reg takes it
};
const Hive HKLM{HKEY_LOCAL_MACHINE, "HKLM"};
const Hive HKCU{HKEY_CURRENT_USER, "HKCU"};

bool key_exists(const Hive& hive, const std::string& path, View view) {
  HKEY key = nullptr;
  const REGSAM sam = KEY_READ | (view == View::Bits32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
  if (::RegOpenKeyExW(hive.root, platform::windows::to_wide(path).c_str(), 0, sam, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// What the test puts on the machine, each place removed at the end from its highest level
// that was not there before.
class MadePlaces {
 public:
  MadePlaces() = default;
  MadePlaces(const MadePlaces&) = delete;
  MadePlaces& operator=(const MadePlaces&) = delete;
  ~MadePlaces() {
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
      std::vector<std::string> args{"delete", std::string(it->hive->name) + "\\" + it->path, "/f"};
      if (it->view == View::Bits32) args.push_back("/reg:32");
      const auto ran = reg(args);
      EXPECT_TRUE(ran && ran->exit_code == 0) << "reg delete " << it->path;
    }
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      std::error_code ec;
      fs::remove_all(*it, ec);
      EXPECT_FALSE(ec) << utf8_text(*it) << ": " << ec.message();
    }
  }

  void file(const std::string& path, const std::string& content = "") {
    const fs::path file = native(path);
    fs::path top = file;
    while (top.has_parent_path() && top.parent_path() != top && !fs::exists(top.parent_path())) top = top.parent_path();
    ASSERT_FALSE(fs::exists(file)) << path << " is there already: a store of this machine's own, or left by a run";
    if (std::find(folders_.begin(), folders_.end(), top) == folders_.end()) folders_.push_back(top);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

  void value(const Hive& hive, const std::string& key, const std::string& name, const std::string& data,
             View view = View::Native) {
    std::string top;
    std::size_t at = 0;
    while (true) {
      const auto end = key.find('\\', at);
      const std::string prefix = key.substr(0, end);
      if (!key_exists(hive, prefix, view)) {
        top = prefix;
        break;
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
    const bool listed = std::any_of(keys_.begin(), keys_.end(), [&](const Key& k) {
      return k.hive == &hive && k.view == view && (key == k.path || key.starts_with(k.path + "\\"));
    });
    ASSERT_TRUE(listed || !top.empty()) << key << " is there already: a store of this machine's own, or left by a run";
    if (!top.empty()) keys_.push_back({&hive, top, view});
    std::vector<std::string> args{"add", std::string(hive.name) + "\\" + key, "/v", name, "/t", "REG_SZ", "/d", data, "/f"};
    if (view == View::Bits32) args.push_back("/reg:32");
    const auto ran = reg(args);
    ASSERT_TRUE(ran) << ran.error().display();
    ASSERT_EQ(ran->exit_code, 0u) << "reg add " << key << " " << name << ": " << ran->stdout_text << ran->stderr_text;
  }

 private:
  struct Key {
    const Hive* hive;
    std::string path;
    View view;
  };
  static std::expected<platform::ProcessOutput, platform::SysError> reg(const std::vector<std::string>& args) {
    platform::ProcessOptions options;
    options.program = "reg";
    options.args = args;
    options.time_limit = std::chrono::seconds(30);
    return platform::run_process(options);
  }
  std::vector<fs::path> folders_;
  std::vector<Key> keys_;
};

ordered_json game(const std::string& name, const std::string& exe, const std::string& store, ordered_json id,
                  const std::string& install) {
  ordered_json g = ordered_json::object();
  g["name"] = name;
  g["executablePath"] = exe;
  g["platform"] = store;
  g["platformGameId"] = std::move(id);
  g["installPath"] = install;
  return g;
}

std::string answer(const std::vector<ordered_json>& games) {
  ordered_json list = ordered_json::array();
  for (const auto& g : games) list.push_back(g);
  ordered_json line = ordered_json::object();
  line["ok"] = list;
  return line.dump();
}

const std::string UNINSTALL = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

TEST(StoreScansWindows, EachStoreIsFoundWhereWindowsKeepsIt) {
  test::TempDir dir("mk-stores");
  const std::string t = utf8_text(dir.path());
  std::string doubled;
  for (char c : t) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string app_data = platform::get_env("APPDATA").value_or("");
  const std::string profile = platform::known_folder(platform::KnownFolder::Profile);
  ASSERT_FALSE(app_data.empty());
  ASSERT_FALSE(profile.empty());
  std::vector<std::pair<std::string, std::vector<ordered_json>>> expected;
  {
    MadePlaces m;
    // Steam: its path as Steam writes it, a second library in the test's folder, tools and a
    // manifest whose extension is in capitals left out.
    m.value(HKCU, "Software\\Valve\\Steam", "SteamPath", "c:/program files (x86)/steam");
    const std::string apps = "C:\\Program Files (x86)\\Steam\\steamapps\\";
    m.file(apps + "libraryfolders.vdf",
           "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"" + doubled +
               "\\\\SteamLibrary\"\r\n\t}\r\n\t\"1\"\r\n\t{\r\n\t\t\"path\"\t\t\"Q:\\\\Gone\"\r\n\t}\r\n}\r\n");
    m.file(apps + "appmanifest_10.acf",
           "\"AppState\"\n{\n\t\"appid\"\t\t\"10\"\n\t\"name\"\t\t\"Cool Game\"\n\t\"installdir\"\t\t\"Cool\"\n}\n");
    m.file(apps + "common\\Cool\\CoolGame.exe");
    m.file(apps + "common\\Cool\\unins000.exe");
    m.file(apps + "appmanifest_20.acf", "\"name\" \"Proton 8.0\"\n\"installdir\" \"Proton\"\n");
    m.file(apps + "common\\Proton\\proton.exe");
    m.file(apps + "appmanifest_1.ACF", "\"name\" \"Upper\"\n\"installdir\" \"Upper\"\n");
    m.file(apps + "common\\Upper\\upper.exe");
    m.file(t + "\\SteamLibrary\\steamapps\\appmanifest_30.acf", "\"name\" \"Quiet\"\n\"installdir\" \"Quiet\"\n");
    m.file(t + "\\SteamLibrary\\steamapps\\common\\Quiet\\bin\\quiet.exe");
    const std::string steam = "c:\\program files (x86)\\steam\\steamapps\\common\\Cool";
    const std::string quiet = t + "\\SteamLibrary\\steamapps\\common\\Quiet";
    expected.push_back({"detect_steam_games",
                        {game("Cool Game", steam + "\\CoolGame.exe", "steam", "10", steam),
                         game("Quiet", quiet + "\\bin\\quiet.exe", "steam", "", quiet)}});

    // Epic: the launcher's manifests; another extension's letter case, a non-text id, a
    // missing program and a file that is not JSON are left out.
    const std::string manifests = "C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests\\";
    std::string slashed = t;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    m.file(manifests + "A.item", R"({"DisplayName":"Fortnite","InstallLocation":")" + slashed +
                                     R"(/Epic/Fortnite","LaunchExecutable":"Bin/Fort.exe","AppName":"Fortnite","Extra":1})");
    m.file(t + "\\Epic\\Fortnite\\Bin\\Fort.exe");
    m.file(manifests + "B.ITEM", R"({"DisplayName":"Upper","InstallLocation":")" + slashed +
                                     R"(/Epic/Fortnite","LaunchExecutable":"Bin/Fort.exe","AppName":"Upper"})");
    m.file(manifests + "C.item", R"({"DisplayName":"Num","InstallLocation":")" + slashed +
                                     R"(/Epic/Fortnite","LaunchExecutable":"Bin/Fort.exe","AppName":5})");
    m.file(manifests + "D.item", R"({"DisplayName":"Gone","InstallLocation":")" + slashed +
                                     R"(/Epic/Gone","LaunchExecutable":"gone.exe","AppName":"Gone"})");
    m.file(manifests + "E.item", "not json");
    expected.push_back({"detect_epic_games",
                        {game("Fortnite", t + "\\Epic\\Fortnite\\Bin\\Fort.exe", "epic", "Fortnite",
                              t + "\\Epic\\Fortnite")}});

    // Xbox: a game's folder with its Content; a loose file and a folder without Content are not games.
    m.file("C:\\XboxGames\\Halo Infinite\\Content\\HaloInfinite.exe");
    m.file("C:\\XboxGames\\loose.exe");
    m.file("C:\\XboxGames\\NoContent\\game.exe");
    expected.push_back({"detect_xbox_games",
                        {game("Halo Infinite", "C:\\XboxGames\\Halo Infinite\\Content\\HaloInfinite.exe", "xbox",
                              nullptr, "C:\\XboxGames\\Halo Infinite")}});

    // GOG: the 32-bit view (where GOG's installer writes), then the native one; a game whose
    // program is gone is left out; names outside ASCII pass through reg and back.
    const std::string gog = t + "\\GOG Games";
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1207", "gameName", "Witcher", View::Bits32);
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1207", "exe", slashed + "/GOG Games/Witcher/witcher.exe", View::Bits32);
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1207", "path", slashed + "/GOG Games/Witcher", View::Bits32);
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1300", "gameName", "Deleted", View::Bits32);
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1300", "exe", gog + "\\Deleted\\d.exe", View::Bits32);
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1207", "gameName", "Witcher");
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1207", "exe", slashed + "/GOG Games/Witcher/witcher.exe");
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1400", "gameName", "\xC3\x89lan");
    m.value(HKLM, "SOFTWARE\\GOG.com\\Games\\1400", "exe", gog + "\\\xC3\x89lan\\\xC3\x89lan.exe");
    m.file(gog + "\\Witcher\\witcher.exe");
    m.file(gog + "\\\xC3\x89lan\\\xC3\x89lan.exe");
    const ordered_json witcher = game("Witcher", gog + "\\Witcher\\witcher.exe", "gog", "1207", gog + "\\Witcher");
    expected.push_back({"detect_gog_games",
                        {witcher, game("Witcher", gog + "\\Witcher\\witcher.exe", "gog", "1207", ""),
                         game("\xC3\x89lan", gog + "\\\xC3\x89lan\\\xC3\x89lan.exe", "gog", "1400", "")}});

    // Ubisoft: the install folder names the game; one whose folder is gone is left out.
    m.value(HKLM, "SOFTWARE\\Ubisoft\\Launcher\\Installs\\5595", "InstallDir", slashed + "/Games/Far Cry 5/",
            View::Bits32);
    m.value(HKLM, "SOFTWARE\\Ubisoft\\Launcher\\Installs\\720", "InstallDir", slashed + "/Games/Gone/");
    m.file(t + "\\Games\\Far Cry 5\\bin\\FarCry5.exe");
    m.file(t + "\\Games\\Far Cry 5\\uplay_helper.exe");
    expected.push_back({"detect_ubisoft_games",
                        {game("Far Cry 5", t + "\\Games\\Far Cry 5\\bin\\FarCry5.exe", "ubisoft", "5595",
                              t + "\\Games\\Far Cry 5\\")}});

    // EA: its install data, then its uninstall entries (a program listed once); Battle.net: the
    // uninstall entries Blizzard published, the publisher's letter case as written.
    const std::string data = "C:\\ProgramData\\EA Desktop\\InstallData\\";
    m.file(data + "BF1\\installerdata.xml",
           "<game>\n  <gameTitle>\n  <gameTitle>Battlefield 1</gameTitle>\n"
           "  <filePath>[HKEY_LOCAL_MACHINE\\SOFTWARE\\EA\\BF1]\\bf1.exe</filePath>\n</game>\n");
    m.file(data + "BF1\\bf1.exe");
    // The last title line wins, and an empty one leaves the folder's name.
    m.file(data + "Sims\\installerdata.xml",
           "<gameTitle>The Sims</gameTitle>\n<gameTitle></gameTitle>\n<filePath>Game/TS4.exe</filePath>\n");
    m.file(data + "Sims\\Game\\TS4.exe");
    const std::string titanfall = t + "\\Titanfall";
    m.value(HKLM, UNINSTALL + "\\{BF1}", "Publisher", "Electronic Arts", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\{BF1}", "DisplayName", "Battlefield 1", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\{BF1}", "InstallLocation", data + "BF1", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\Origin Games 77", "Publisher", "EA Swiss Sarl", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\Origin Games 77", "DisplayName", "Titanfall", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\Origin Games 77", "InstallLocation", titanfall, View::Bits32);
    m.value(HKLM, UNINSTALL + "\\PlainName", "Publisher", "Electronic Arts", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\PlainName", "DisplayName", "Plain", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\PlainName", "InstallLocation", titanfall, View::Bits32);
    m.file(titanfall + "\\Titanfall.exe");
    const std::string overwatch = t + "\\Overwatch";
    m.value(HKLM, UNINSTALL + "\\Overwatch", "Publisher", "Blizzard Entertainment", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\Overwatch", "DisplayName", "Overwatch", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\Overwatch", "InstallLocation", overwatch, View::Bits32);
    m.value(HKLM, UNINSTALL + "\\Lower", "Publisher", "blizzard entertainment", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\Lower", "DisplayName", "Lower", View::Bits32);
    m.value(HKLM, UNINSTALL + "\\Lower", "InstallLocation", overwatch, View::Bits32);
    m.file(overwatch + "\\Overwatch.exe");
    expected.push_back(
        {"detect_ea_games",
         {game("Battlefield 1", data + "BF1\\bf1.exe", "ea", nullptr, data + "BF1"),
          game("Sims", data + "Sims\\Game\\TS4.exe", "ea", nullptr, data + "Sims"),
          game("Titanfall", titanfall + "\\Titanfall.exe", "ea", "Origin Games 77", titanfall)}});
    expected.push_back({"detect_battlenet_games",
                        {game("Overwatch", overwatch + "\\Overwatch.exe", "battlenet", "Overwatch", overwatch)}});

    // itch: its app folder in the roaming profile, the profile's own folder and C:\Games.
    m.file(app_data + "\\itch\\apps\\Celeste\\Celeste.exe");
    m.file(profile + "\\itch\\Baba\\baba.exe");
    m.file("C:\\Games\\itch\\Empty\\readme.txt");
    expected.push_back(
        {"detect_itch_games",
         {game("Celeste", app_data + "\\itch\\apps\\Celeste\\Celeste.exe", "itch", nullptr,
               app_data + "\\itch\\apps\\Celeste"),
          game("Baba", profile + "\\itch\\Baba\\baba.exe", "itch", nullptr, profile + "\\itch\\Baba")}});

    // All stores in their order, each program once (the first store's entry).
    std::vector<ordered_json> all;
    std::set<std::string> seen;
    for (const char* store : {"detect_steam_games", "detect_epic_games", "detect_xbox_games", "detect_gog_games",
                              "detect_ubisoft_games", "detect_ea_games", "detect_battlenet_games", "detect_itch_games"}) {
      const auto it = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == store; });
      ASSERT_NE(it, expected.end()) << store;
      for (const auto& g : it->second) {
        std::string key = g["executablePath"].get<std::string>();
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (seen.insert(key).second) all.push_back(g);
      }
    }
    expected.push_back({"detect_all_games", all});
    if (HasFatalFailure()) return;

    test::InvokeOptions options;
    options.time_limit = std::chrono::seconds(90);
    for (const auto& [command, games] : expected) {
      options.args.push_back(command);
      options.args.push_back("{}");
    }
    const auto run = test::run_invoke(options);
    EXPECT_EQ(run.code, 0u) << run.err;
    ASSERT_EQ(run.answer_texts.size(), expected.size()) << run.out << run.err;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The harness writes its lines in the console's text mode, which ends them with "\r\n" here.
      std::string line = run.answer_texts[i];
      if (line.ends_with('\r')) line.pop_back();
      EXPECT_EQ(line, answer(expected[i].second)) << expected[i].first;
    }
  }
  // Everything made is gone again.
  for (const char* place : {"C:\\Program Files (x86)\\Steam", "C:\\ProgramData\\Epic", "C:\\XboxGames",
                            "C:\\ProgramData\\EA Desktop", "C:\\Games"})
    EXPECT_FALSE(fs::exists(native(place))) << place;
  EXPECT_FALSE(fs::exists(native(app_data + "\\itch")));
  EXPECT_FALSE(fs::exists(native(profile + "\\itch")));
  EXPECT_FALSE(key_exists(HKCU, "Software\\Valve", View::Native));
  EXPECT_FALSE(key_exists(HKLM, "SOFTWARE\\GOG.com", View::Bits32));
  EXPECT_FALSE(key_exists(HKLM, "SOFTWARE\\GOG.com", View::Native));
  EXPECT_FALSE(key_exists(HKLM, UNINSTALL + "\\Overwatch", View::Bits32));
}

}  // namespace
}  // namespace mykestrix::gaming
