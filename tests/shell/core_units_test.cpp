// The core's small parts: the wire format and the page side of the bridge (run for real in
// Node), embedded assets, shortcuts, the dialog queue, the file dialogs' paths and the context
// thread.
#include <array>
#include <cstdio>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/shell/assets.h"
#include "platform/shell/big_stack_thread.h"
#include "platform/shell/dialog.h"
#include "platform/json_limit/json_limit.h"
#include "platform/shell/plugins/prevent_default.h"
#include "platform/shell/shortcut.h"
#include "platform/shell/wire.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace mykestrix::shell::test {
namespace {

TEST(Wire, CallsRoundTripAndBadMessagesSayWhatIsWrong) {
  auto call = parse_wire_call(R"({"id":7,"cmd":"plugin:store|get","args":{"path":"settings.json"}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->cmd, "plugin:store|get");
  EXPECT_EQ(parse_wire_call(write_wire_call(*call))->args, call->args);
  EXPECT_EQ(parse_wire_call(R"({"id":1,"cmd":"x","args":null})")->args, nlohmann::json::object());
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"nope", "message is not JSON"},
      {"[1]", "message is not a JSON object"},
      {R"({"cmd":"x"})", "message has no non-negative integer id"},
      {R"({"id":1.5,"cmd":"x"})", "message has no non-negative integer id"},
      {R"({"id":1})", "message has no text cmd"},
      {R"({"id":1,"cmd":"x","args":"a"})", "message args is not an object"},
  };
  for (const auto& c : cases) {
    auto r = parse_wire_call(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Wire, NestingIsMeasuredWithoutRecursionAndDeepArgumentsAreRefusedByName) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  const std::vector<Case> cases{
      {"1", 0},
      {"[]", 1},
      {"{}", 1},
      {R"([[], [[]], 2])", 3},
      {R"({"a": {"b": [1]}, "c": []})", 3},
      // Deeper than any stack would take a recursive walk.
      {std::string(200000, '[') + std::string(200000, ']'), 200000},
  };
  for (const auto& c : cases) {
    auto value = nlohmann::json::parse(c.text);
    EXPECT_EQ(json_limit::nesting_depth(value), c.depth) << c.text.substr(0, 40);
    EXPECT_EQ(json_limit::within_nesting_limit(value), c.depth <= 127) << c.text.substr(0, 40);
  }
  // The arguments object is the first level: an argument may nest 126 levels.
  const auto call_with = [](std::size_t levels) {
    return parse_wire_call(R"({"id":1,"cmd":"plugin:event|emit","args":{"event":"e","payload":)" +
                           std::string(levels, '[') + std::string(levels, ']') + "}}");
  };
  auto at_limit = call_with(126);
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(nesting_refusal(*at_limit), std::nullopt);
  for (std::size_t levels : {127, 5000}) {
    auto past = call_with(levels);
    ASSERT_TRUE(past) << past.error();
    EXPECT_EQ(nesting_refusal(*past),
              "invalid args `payload` for command `plugin:event|emit`: recursion limit exceeded");
  }
}

TEST(Wire, PluginNamesSplitOnlyWhenWellFormed) {
  auto pc = split_plugin_command("plugin:global-shortcut|register");
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->plugin, "global-shortcut");
  EXPECT_EQ(pc->command, "register");
  for (const char* not_plugin :
       {"get_system_stats", "plugin:", "plugin:|x", "plugin:store|", "plugin:store", "Plugin:a|b"})
    EXPECT_FALSE(split_plugin_command(not_plugin)) << not_plugin;
}

// The page side of the bridge in a real JavaScript engine, called as a web-view host calls
// it (each body as an async function of the message): a call goes out as one JSON text, its
// answer settles the promise once, events reach listeners until they unlisten, text with the
// line separators JavaScript source may not hold arrives whole, and a close request without a
// listener destroys the window.
TEST(Bridge, ThePageSideWorksInAJavaScriptEngine) {
  mykestrix::test::TempDir dir("mk-bridge");
  const std::string bridge = bridge_script("globalThis.sent.push(message)");
  const std::string driver = R"JS(
globalThis.window = globalThis;
globalThis.sent = [];
eval(BRIDGE);
eval(BRIDGE);  // a second injection keeps the first bridge
const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
const call = (body, message) => new AsyncFunction(ARGUMENT, body)(message);
const ipc = window.__MK_IPC__;
const out = [];
const p1 = ipc.invoke('get_system_stats', { a: 1 });
const p2 = ipc.invoke('plugin:store|get', null);
const m1 = JSON.parse(sent[0]), m2 = JSON.parse(sent[1]);
out.push(['sent', m1.cmd, m1.args, m2.cmd, m2.args, m1.id !== m2.id]);
const seen = [];
const un = ipc.listen('osd-toggled', (m) => seen.push(m.payload));
(async () => {
  await call(EVENT_BODY, EVENT1);
  un();
  await call(EVENT_BODY, EVENT2);
  const to = (message, id) => message.replace('[0,', `[${id},`);
  await call(ANSWER_BODY, to(ANSWER_OK, m1.id));
  await call(ANSWER_BODY, to(ANSWER_OK, m1.id).replace('42', '43'));  // answered already: ignored
  await call(ANSWER_BODY, to(ANSWER_ERR, m2.id));
  await call(EVENT_BODY, CLOSE);
  const r = await Promise.allSettled([p1, p2]);
  out.push(['settled', r[0].status, r[0].value, r[1].status, r[1].reason]);
  out.push(['events', seen]);
  out.push(['close', JSON.parse(sent[2]).cmd]);
  out.push(['frozen', Object.isFrozen(ipc)]);
  console.log(JSON.stringify(out));
})();
)JS";
  const std::string separators = "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c";
  auto literal = [](const std::string& text) { return nlohmann::json(text).dump(); };
  const std::string script = fmt::format(
      "const BRIDGE = {};\nconst ARGUMENT = {};\nconst EVENT_BODY = {};\nconst ANSWER_BODY = {};\n"
      "const EVENT1 = {};\nconst EVENT2 = {};\nconst ANSWER_OK = {};\nconst ANSWER_ERR = {};\nconst CLOSE = {};\n{}",
      literal(bridge), literal(kPageArgument), literal(kEventBody), literal(kAnswerBody),
      literal(event_message("osd-toggled", 1, separators)), literal(event_message("osd-toggled", 2, false)),
      literal(answer_message(0, true, {{"v", 42}})),
      literal(answer_message(0, false, "Command x not found")),
      literal(event_message("mk://close-requested", 3, nullptr)), driver);
  const auto file = dir.path() / "bridge.js";
  std::ofstream(file) << script;
  platform::ProcessOptions options;
  options.program = "node";
  options.args = {file.string()};
  auto run = platform::run_process(options);
  ASSERT_TRUE(run) << run.error().display();
  ASSERT_EQ(run->exit_code, 0u) << run->stderr_text;
  auto out = nlohmann::json::parse(run->stdout_text);
  EXPECT_EQ(out[0], (nlohmann::json{
                        "sent", "get_system_stats", {{"a", 1}}, "plugin:store|get", nlohmann::json::object(), true}));
  EXPECT_EQ(out[1], (nlohmann::json{"settled", "fulfilled", {{"v", 42}}, "rejected", "Command x not found"}));
  EXPECT_EQ(out[2], (nlohmann::json{"events", {separators}}));
  EXPECT_EQ(out[3], (nlohmann::json{"close", "plugin:window|destroy"}));
  EXPECT_EQ(out[4], (nlohmann::json{"frozen", true}));
}

TEST(PreventDefault, TheScriptStopsTheListedKeysAndTheContextMenu) {
  auto keys = prevent_default::blocked_keys(prevent_default::ALL);
  auto has = [&](std::string key, bool ctrl, bool shift) {
    for (auto& k : keys)
      if (k.key == key && k.ctrl == ctrl && k.shift == shift && !k.alt) return true;
    return false;
  };
  EXPECT_TRUE(has("F5", false, false));
  EXPECT_TRUE(has("r", true, false));
  EXPECT_TRUE(has("p", true, false));
  EXPECT_TRUE(has("i", true, true));
  EXPECT_TRUE(has("Tab", false, true));
  EXPECT_FALSE(has("c", true, false)) << "copy stays";
  EXPECT_NE(prevent_default::prevent_script(prevent_default::ALL).find("contextmenu"), std::string::npos);
  EXPECT_EQ(prevent_default::prevent_script(prevent_default::RELOAD).find("contextmenu"), std::string::npos);
  EXPECT_TRUE(prevent_default::blocked_keys(0).empty());
}

TEST(Assets, ServedByExactPathDecodedAndWithoutAPolicy) {
  const std::string html = "<!doctype html><title>MyKestrix</title>";
  const std::string js = "console.log('x')";
  auto html_br = brotli_encode({reinterpret_cast<const std::uint8_t*>(html.data()), html.size()});
  auto js_br = brotli_encode({reinterpret_cast<const std::uint8_t*>(js.data()), js.size()});
  const std::array<std::uint8_t, 4> junk{1, 2, 3, 4};
  const std::array<EmbeddedAsset, 3> assets{{
      {"/index.html", html_br, "text/html"},
      {"/assets/index-1.js", js_br, mime_for_path("/assets/index-1.js")},
      {"/assets/broken.js", junk, "text/javascript"},
  }};
  const std::array<std::string_view, 1> hashes{"sha256-abc="};
  AssetTable table{assets, hashes};
  struct Case {
    const char* path;
    const std::string* body;
    const char* mime;
  } cases[] = {
      {"/index.html", &html, "text/html"},
      {"/", &html, "text/html"},
      {"/assets/index-1.js?v=2", &js, "text/javascript"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(table, c.path);
    ASSERT_TRUE(served) << c.path << ": " << served.error();
    EXPECT_EQ(std::string(served->bytes.begin(), served->bytes.end()), *c.body) << c.path;
    EXPECT_EQ(served->mime, c.mime);
    EXPECT_TRUE(served->content_security_policy.empty());
  }
  EXPECT_EQ(serve_asset(table, "/INDEX.html").error(), "asset not found: /INDEX.html");
  EXPECT_EQ(serve_asset(table, "/assets/../index.html").error(), "asset not found: /assets/../index.html");
  EXPECT_EQ(serve_asset(table, "/assets/broken.js").error(), "asset /assets/broken.js is not a valid brotli stream");
  EXPECT_EQ(table.script_hashes.size(), 1u);
}

TEST(Shortcuts, TextsParseToModifiersAndPhysicalKeys) {
  struct Case {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"Ctrl+Shift+]", "Control+Shift+BracketRight"},
      {"CommandOrControl+Shift+BracketLeft", "Control+Shift+BracketLeft"},
      {"shift+ctrl+[", "Control+Shift+BracketLeft"},
      {"Alt+F4", "Alt+F4"},
      {"Super+k", "Super+KeyK"},
      {"Ctrl+1", "Control+Digit1"},
      {"F13", "F13"},
  };
  for (const auto& c : cases) {
    auto s = parse_shortcut(c.text);
    ASSERT_TRUE(s) << c.text << ": " << s.error();
    EXPECT_EQ(shortcut_text(*s), c.canonical);
  }
  EXPECT_EQ(*parse_shortcut("Ctrl+Shift+]"), *parse_shortcut("Shift+Control+BracketRight"));
  EXPECT_NE(*parse_shortcut("Ctrl+Shift+]"), *parse_shortcut("Ctrl+]"));
  for (const char* bad : {"", "Ctrl+", "Hyper+K", "Ctrl+Shift+F99", "Ctrl+Shift+KeyKK"})
    EXPECT_FALSE(parse_shortcut(bad)) << bad;
}

TEST(DialogQueue, AnswersInNameOrderAndRefusesAnswersOfAnotherKind) {
  mykestrix::test::TempDir dir("mk-dialogs");
  std::ofstream(dir.path() / "01.json") << R"({"kind":"confirm","answer":true})";
  std::ofstream(dir.path() / "02.json") << R"({"kind":"open","answer":"C:\\Users\\tester\\Drivers"})";
  std::ofstream(dir.path() / "03.json") << R"({"kind":"ask","answer":true})";
  DialogQueue queue(dir.path());
  DialogRequest confirm{DialogRequest::Kind::Confirm, "MyKestrix", "This action cannot be reverted.Are you sure?"};
  EXPECT_EQ(queue.show(confirm).value(), true);
  DialogRequest open{DialogRequest::Kind::Open};
  open.directory = true;
  EXPECT_EQ(queue.show(open).value(), "C:\\Users\\tester\\Drivers");
  auto wrong = queue.show(confirm);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "queued dialog answer 03.json is for kind ask, not confirm");
  // An empty queue cancels.
  EXPECT_EQ(queue.show(confirm).value(), false);
  EXPECT_EQ(queue.show(open).value(), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The desktop dialog shows this machine's folders while the pages and the file scopes speak
// Windows paths: the default path maps into the profile's drives and the choice maps back.
TEST(FileDialogPaths, StartInTheProfileAndAnswerTheWindowsForm) {
  mykestrix::test::TestMachine machine("tester");
  const auto documents = machine.drive_c() / "Users" / "tester" / "Documents";
  const auto reports = documents / "Reports";
  std::filesystem::create_directories(reports);
  struct Case {
    const char* what;
    DialogRequest::Kind kind;
    std::string default_path;
    std::filesystem::path folder;
    std::string name;
  } cases[] = {
      {"no default path", DialogRequest::Kind::Save, "", documents, ""},
      {"a bare file name", DialogRequest::Kind::Save, "monitoring_log_x.csv", documents, "monitoring_log_x.csv"},
      {"a relative path", DialogRequest::Kind::Save, "Reports\\cpu.png", reports, "cpu.png"},
      {"a Windows file path", DialogRequest::Kind::Save, "C:\\Users\\tester\\Documents\\Reports\\a.csv", reports,
       "a.csv"},
      {"a Windows folder", DialogRequest::Kind::Open, "c:/users/tester/documents/reports", reports, ""},
      {"a folder that is not there", DialogRequest::Kind::Save, "C:\\Nowhere\\x.png", documents, "x.png"},
      {"a relative folder that is not there", DialogRequest::Kind::Open, "Missing\\y.zip", documents, "y.zip"},
  };
  for (const auto& c : cases) {
    DialogRequest request{c.kind};
    request.default_path = c.default_path;
    const auto start = file_dialog_start(request);
    EXPECT_EQ(start.folder.lexically_normal(), c.folder.lexically_normal()) << c.what;
    EXPECT_EQ(start.name, c.name) << c.what;
  }

  EXPECT_EQ(file_dialog_answer(reports / "cpu.png"), "C:\\Users\\tester\\Documents\\Reports\\cpu.png");
  EXPECT_EQ(file_dialog_answer(machine.root() / "drives" / "d" / "x.csv"), "D:\\x.csv");
  // A path off the machine's drives stays a path of this machine, which no scope admits.
  EXPECT_EQ(file_dialog_answer("/var/tmp/x.csv"), "/var/tmp/x.csv");

  EXPECT_EQ(file_dialog_title(DialogRequest{DialogRequest::Kind::Save}), "Save As");
  EXPECT_EQ(file_dialog_title(DialogRequest{DialogRequest::Kind::Open}), "Open");
  DialogRequest folder{DialogRequest::Kind::Open, "Select Driver Folder"};
  folder.directory = true;
  EXPECT_EQ(file_dialog_title(folder), "Select Driver Folder");
  folder.title.clear();
  EXPECT_EQ(file_dialog_title(folder), "Select Folder");
}

TEST(BigStackThread, RunsDeepWorkAndReportsAPanic) {
  bool ran = false;
  auto ok = run_on_thread_with_stack(8 * 1024 * 1024, "mk-context-test", [&] {
    // About 6 MiB of locals: more than a thread with a 1 MiB stack could hold.
    volatile char big[6 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = 2;
    ran = big[0] + big[sizeof big - 1] == 3;
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(ran);
  auto panic = run_on_thread_with_stack(8 * 1024 * 1024, "mk-panic", [] { throw std::runtime_error("bad config"); });
  ASSERT_FALSE(panic);
  EXPECT_EQ(panic.error().kind, ThreadFailure::Kind::Panicked);
  EXPECT_EQ(panic.error().message, "bad config");
}

}  // namespace
}  // namespace mykestrix::shell::test
