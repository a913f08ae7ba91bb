// Deeply nested JSON from a page and in the stored files, and store files that cannot be read,
// against the whole application core on the headless host.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/app/app_session.h"
#include "tests/support/files.h"

namespace mykestrix::app {
namespace {

using test::AppSession;
using namespace std::chrono_literals;

constexpr std::size_t LIMIT = 127;  // the JSON nesting limit, the outermost level counted

std::filesystem::path app_data() { return platform::to_native(platform::known_folder(platform::KnownFolder::AppData)); }

// Arrays nested `levels` deep with a number inside: nested(1) is [7].
nlohmann::json nested(std::size_t levels) {
  nlohmann::json value = 7;
  for (std::size_t i = 0; i < levels; ++i) {
    nlohmann::json outer = nlohmann::json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

// The same as text, for depths that only the parser may ever see.
std::string nested_text(std::size_t levels) { return std::string(levels, '[') + "7" + std::string(levels, ']'); }

void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string refusal(const std::string& command, const std::string& key) {
  return "invalid args `" + key + "` for command `" + command + "`: recursion limit exceeded";
}

struct DeepCall {
  const char* name;
  const char* command;
  const char* key;  // the argument that carries the deep value
  nlohmann::json args;
};

// What the limit applies to: a page's arguments, their object counted, so that one argument
// may nest one level less.
const std::vector<DeepCall>& deep_calls() {
  static const std::vector<DeepCall> calls{
      {"event", "plugin:event|emit", "payload", {{"event", "deep-probe"}}},
      {"event to one window", "plugin:event|emit_to", "payload", {{"event", "deep-probe"}, {"target", "main"}}},
      {"store", "plugin:store|set", "value", {{"path", "deep.json"}, {"key", "k"}}},
  };
  return calls;
}

TEST(NestingLimit, PageCallsAtTheLimitAreTakenAndOnePastIsRefused) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  for (const auto& c : deep_calls()) {
    SCOPED_TRACE(c.name);
    auto at_limit = c.args;
    at_limit[c.key] = nested(LIMIT - 1);
    auto taken = s.call(c.command, at_limit);
    EXPECT_TRUE(taken.ok) << taken.value.dump();
    auto past = c.args;
    past[c.key] = nested(LIMIT);
    auto refused = s.call(c.command, past);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, refusal(c.command, c.key));
  }
  // What was taken arrives whole: the stored value, and the event at the page.
  EXPECT_EQ(s.call("plugin:store|get", {{"path", "deep.json"}, {"key", "k"}}).value,
            nlohmann::json::array({nested(LIMIT - 1), true}));
  std::size_t probes = 0;
  for (const auto& d : s.host().deliveries("main"))
    if (d.kind == shell::headless::Delivery::Kind::Event && d.event == "deep-probe") {
      ++probes;
      EXPECT_EQ(d.value, nested(LIMIT - 1));
    }
  EXPECT_EQ(probes, 2u) << "one event per emit within the limit, none for the refused ones";
}

TEST(NestingLimit, AMessageNestedTensOfThousandsDeepIsAnsweredAndTheAppGoesOn) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  std::uint64_t id = 900000;
  for (const auto& c : deep_calls()) {
    SCOPED_TRACE(c.name);
    ++id;
    // The deep value goes in as text: building it as a value in the test would recurse too.
    std::string args = c.args.dump();
    args.pop_back();
    const std::string text = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + c.command + "\",\"args\":" + args +
                             ",\"" + c.key + "\":" + nested_text(100000) + "}}";
    s.host().send("main", text);
    std::optional<shell::headless::Delivery> answer;
    ASSERT_TRUE(s.host().wait_for(
        "main",
        [&](const std::vector<shell::headless::Delivery>& ds) {
          for (const auto& d : ds)
            if (d.kind == shell::headless::Delivery::Kind::Answer && d.id == id) answer = d;
          return answer.has_value();
        },
        30s))
        << "no answer";
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, refusal(c.command, c.key));
  }
  EXPECT_TRUE(s.call("plugin:store|set", {{"path", "deep.json"}, {"key", "after"}, {"value", 1}}).ok);
  EXPECT_TRUE(s.call("plugin:store|save", {{"path", "deep.json"}}).ok);
}

// The store files the set-up hook reads as the application starts.
struct StartFile {
  const char* name;
  std::string settings;  // the text of settings.json
  bool usable;
};

TEST(NestingLimit, StoredFilesAtTheLimitLoadAndDeeperOnesAreMovedAsideAtStart) {
  const std::vector<StartFile> cases{
      {"at the limit", "{\"deep\":" + nested_text(LIMIT - 1) + "}", true},
      {"one past the limit", "{\"deep\":" + nested_text(LIMIT) + "}", false},
      {"a hundred thousand deep", "{\"deep\":" + nested_text(100000) + "}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppSession s({}, [&](test::TestMachine&) { write_file(app_data() / "settings.json", c.settings); });
    ASSERT_FALSE(s.start_error) << *s.start_error;
    auto deep = s.call("plugin:store|get", {{"path", "settings.json"}, {"key", "deep"}});
    ASSERT_TRUE(deep.ok) << deep.value.dump();
    EXPECT_EQ(deep.value[1], c.usable);
    if (c.usable) {
      EXPECT_EQ(deep.value[0], nested(LIMIT - 1));
    }
    // The first change and its save write a file that reads back.
    ASSERT_TRUE(s.call("plugin:store|set", {{"path", "settings.json"}, {"key", "theme"}, {"value", "dark"}}).ok);
    auto saved = s.call("plugin:store|save", {{"path", "settings.json"}});
    ASSERT_TRUE(saved.ok) << saved.value.dump();
    auto on_disk = nlohmann::json::parse(test::read_file(app_data() / "settings.json"), nullptr, false);
    ASSERT_TRUE(on_disk.is_object());
    EXPECT_EQ(on_disk["theme"], "dark");
    EXPECT_EQ(on_disk.contains("deep"), c.usable);
    std::size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(app_data()))
      if (entry.path().filename().string().starts_with("settings.json.unreadable-")) {
        ++aside;
        EXPECT_EQ(test::read_file(entry.path()), c.settings) << "the file moved aside is kept as it was";
      }
    EXPECT_EQ(aside, c.usable ? 0u : 1u);
    const std::string log = s.log_text();
    EXPECT_EQ(log.find("nests deeper than 127 levels (recursion limit exceeded); it was moved aside as "
                       "settings.json.unreadable-") != std::string::npos,
              !c.usable)
        << log;
  }
}

TEST(StoreFiles, AFolderInPlaceOfTheSettingsNeverStopsTheStart) {
  // What a page's "settings.json/" once made of the settings file.
  AppSession s({}, [](test::TestMachine&) { write_file(app_data() / "settings.json" / "inside.txt", "kept"); });
  ASSERT_FALSE(s.start_error) << *s.start_error;
  const auto folder = app_data() / "settings.json";
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(app_data()))
    if (entry.path().filename().string().starts_with("settings.json.unreadable-")) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test::read_file(aside[0] / "inside.txt"), "kept");
  const std::string log = s.log_text();
  EXPECT_NE(log.find("[WARN] store file "), std::string::npos) << log;
  EXPECT_NE(log.find("settings.json is a folder; it was moved aside as settings.json.unreadable-"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("basic_filebuf"), std::string::npos) << log;
  // The settings start from the defaults and are saved as a file again.
  EXPECT_EQ(s.call("plugin:store|length", {{"path", "settings.json"}}).value, 0);
  ASSERT_TRUE(s.call("plugin:store|set", {{"path", "settings.json"}, {"key", "theme"}, {"value", "dark"}}).ok);
  ASSERT_TRUE(s.call("plugin:store|save", {{"path", "settings.json"}}).ok);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder));
}

}  // namespace
}  // namespace mykestrix::app
