// The desktop host with the real core, under a virtual display: pages served from an
// embedded table load their module scripts, call commands through the script-message
// bridge and get answers and events back; closing a window goes through its page; a
// global shortcut pressed on the display reaches the back end.
#include "platform/shell/gtk/gtk_host.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/shell/app.h"
#include "platform/shell/grants.h"
#include "platform/shell/invoke.h"
#include "platform/shell/plugins/event_plugin.h"
#include "platform/shell/plugins/global_shortcut.h"
#include "platform/shell/plugins/window_plugin.h"

namespace mykestrix::shell::gtk {
namespace {

using namespace std::chrono_literals;

// Every page loads the same module: it answers "ping" events with a report, then calls
// "echo" and reports the answer, so the test knows the page is up.
constexpr std::string_view kPage =
    R"(<!doctype html><html><head><meta charset="utf-8"><script type="module" crossorigin src="/assets/page.js"></script></head><body><p id="p">page</p></body></html>)";
constexpr std::string_view kScript = R"(
const ipc = window.__MK_IPC__;
const report = (what, value) => ipc.invoke('report', { what, value });
ipc.listen('ping', (message) => report('ping', message.payload));
ipc.invoke('echo', { value: document.getElementById('p').textContent })
  .then((v) => report('echo', v), (e) => report('echo-failed', e));
ipc.invoke('fail', {}).then((v) => report('fail-resolved', v), (e) => report('fail', e));
)";

struct OwnedAsset {
  std::string path;
  std::vector<std::uint8_t> brotli;
  std::string mime;
};

class TestAssets {
 public:
  TestAssets() {
    add("/index.html", kPage, "text/html");
    add("/osd.html", kPage, "text/html");
    add("/assets/page.js", kScript, "text/javascript");
    for (const auto& a : owned_) views_.push_back({a.path, a.brotli, a.mime});
  }
  AssetTable table() const { return {views_, {}}; }

 private:
  void add(std::string path, std::string_view text, std::string mime) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    owned_.push_back({std::move(path), brotli_encode(bytes), std::move(mime)});
  }
  std::vector<OwnedAsset> owned_;
  std::vector<EmbeddedAsset> views_;
};

struct Report {
  std::string window;
  std::string what;
  nlohmann::json value;
};

// What the pages reported, for the driving thread to wait on.
class Reports {
 public:
  void add(Report r) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(r));
    cv_.notify_all();
  }
  // Waits until a report `what` from `window` arrives; answers its value.
  std::optional<nlohmann::json> wait(const std::string& window, const std::string& what,
                                     std::chrono::milliseconds timeout = 15s) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    cv_.wait_for(lock, timeout, [&] {
      for (const auto& r : reports_) {
        if (r.window == window && r.what == what) found = r.value;
      }
      return found.has_value();
    });
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Report> reports_;
};

WindowConfig window_config(std::string label, std::string url, bool visible) {
  WindowConfig config;
  config.label = std::move(label);
  config.url = std::move(url);
  config.title = config.label;
  config.size = {640, 480};
  config.min_size = Size{400, 300};
  config.visible = visible;
  return config;
}

class GtkHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto host = GtkHost::create({});
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
  }

  // Builds the app with the test commands, runs it on this (the main) thread and `drive`
  // on another; the app ends when `drive` returns (or when its windows go away).
  int run(const std::vector<WindowConfig>& windows, const std::function<void(App&)>& drive,
          global_shortcut::Handler on_shortcut = {}) {
    Context context;
    context.config.product_name = "MyKestrix";
    context.config.windows = windows;
    context.assets = assets_.table();
    // The pages' bridge destroys a window through the window plugin, which needs a grant.
    Capability grants{"test", "window control for the test pages", {}, {}};
    for (const auto& w : windows) grants.windows.push_back(w.label);
    grants.permissions.push_back({"window:allow-destroy", {}, {}});
    context.grants.capabilities.push_back(grants);
    auto commands = std::make_shared<CommandTable>();
    using Mode = CommandTable::Mode;
    (void)commands->add("echo", Mode::Sync, [](Invoke& call) { call.resolve({{"echo", call.args["value"]}}); });
    (void)commands->add("fail", Mode::Async, [](Invoke& call) { call.reject("failed on purpose"); });
    (void)commands->add("report", Mode::Sync, [this](Invoke& call) {
      reports_.add({call.window_label, call.args.value("what", ""), call.args.value("value", nlohmann::json())});
      call.resolve(nullptr);
    });
    Builder builder;
    builder.plugin(std::make_unique<event_plugin::EventPlugin>())
        .plugin(std::make_unique<window_plugin::WindowPlugin>())
        .plugin(std::make_unique<global_shortcut::GlobalShortcutPlugin>(std::move(on_shortcut)))
        .invoke_handler([commands](Invoke& call) { return commands->dispatch(call); });
    auto app = builder.build(std::move(context), *host_);
    EXPECT_TRUE(app) << (app ? "" : app.error());
    if (!app) return -1;

    std::thread driver;
    auto handler = [&](App& a, RunEvent& event) {
      if (event.kind() != RunEvent::Kind::Ready) return;
      driver = std::thread([&drive, a]() mutable {
        drive(a);
        a.exit(0);
      });
    };
    const int code = app->run(handler);
    if (driver.joinable()) driver.join();
    return code;
  }

  TestAssets assets_;
  Reports reports_;
  std::unique_ptr<GtkHost> host_;
};

TEST_F(GtkHostTest, PagesGetAnswersErrorsAndEventsThroughTheBridge) {
  const int code = run({window_config("main", "index.html", true), window_config("osd", "osd.html", false)},
                       [&](App& app) {
                         for (const char* label : {"main", "osd"}) {
                           auto echo = reports_.wait(label, "echo");
                           ASSERT_TRUE(echo) << label << " never answered";
                           EXPECT_EQ(*echo, (nlohmann::json{{"echo", "page"}})) << label;
                           auto fail = reports_.wait(label, "fail");
                           ASSERT_TRUE(fail) << label;
                           EXPECT_EQ(*fail, "failed on purpose") << label;
                         }
                         // From a thread that is not the main one, as back-end events are.
                         app.emit("ping", {{"n", 1}});
                         for (const char* label : {"main", "osd"}) {
                           auto ping = reports_.wait(label, "ping");
                           ASSERT_TRUE(ping) << label << " got no event";
                           EXPECT_EQ(*ping, (nlohmann::json{{"n", 1}})) << label;
                         }
                       });
  EXPECT_EQ(code, 0);
}

TEST_F(GtkHostTest, WindowsFollowTheirModel) {
  run({window_config("main", "index.html", false)}, [&](App& app) {
    ASSERT_TRUE(reports_.wait("main", "echo")) << "a hidden window's page loads too";
    auto main = app.get_window("main");
    ASSERT_TRUE(main);
    auto state = main->state();
    ASSERT_TRUE(state) << state.error();
    EXPECT_FALSE(state->visible);
    EXPECT_EQ(state->title, "main");

    ASSERT_TRUE(main->show());
    ASSERT_TRUE(main->set_size({200, 100}));
    ASSERT_TRUE(main->set_title("renamed"));
    // Sizes settle once the display has configured the window.
    for (int i = 0; i < 50; ++i) {
      state = main->state();
      if (state && state->inner_size == Size{400, 300}) break;
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->visible);
    EXPECT_EQ(state->title, "renamed");
    EXPECT_EQ(state->inner_size, (Size{400, 300})) << "the minimum size holds";

    ASSERT_TRUE(main->hide());
    state = main->state();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->visible);
  });
}

TEST_F(GtkHostTest, ClosingTheLastWindowGoesThroughThePageAndEndsTheLoop) {
  std::atomic<bool> exited_by_itself = true;
  const int code = run({window_config("main", "index.html", true)}, [&](App& app) {
    ASSERT_TRUE(reports_.wait("main", "echo"));
    auto main = app.get_window("main");
    ASSERT_TRUE(main);
    // The user's close button: the page has no close handler, so its bridge destroys the
    // window, the last one, and the loop ends without the driver asking.
    app.run_on_main_thread([] {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* it = toplevels; it; it = it->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(it->data))) gtk_window_close(GTK_WINDOW(it->data));
      }
      g_list_free(toplevels);
    });
    for (int i = 0; i < 100 && app.get_window("main"); ++i) std::this_thread::sleep_for(50ms);
    exited_by_itself = !app.get_window("main");
  });
  EXPECT_TRUE(exited_by_itself) << "window main still exists after the close request";
  EXPECT_EQ(code, 0);
}

TEST_F(GtkHostTest, AGlobalShortcutPressedOnTheDisplayReachesTheBackEnd) {
  const char* xdotool = std::getenv("MYKESTRIX_XDOTOOL");
  ASSERT_NE(xdotool, nullptr) << "MYKESTRIX_XDOTOOL names the xdotool program";
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<std::string, ShortcutState>> seen;
  auto on_shortcut = [&](App&, const Shortcut& shortcut, ShortcutState state) {
    std::lock_guard lock(mutex);
    seen.emplace_back(shortcut_text(shortcut), state);
    cv.notify_all();
  };
  run(
      {window_config("main", "index.html", false)},
      [&](App& app) {
        auto* plugin = app.plugin_as<global_shortcut::GlobalShortcutPlugin>("global-shortcut");
        ASSERT_NE(plugin, nullptr);
        const Shortcut show{MOD_CONTROL | MOD_SHIFT, "BracketRight"};
        ShellResult registered;
        app.run_on_main_thread_sync([&] { registered = plugin->register_shortcut(show); });
        ASSERT_TRUE(registered) << registered.error();

        ASSERT_EQ(std::system(fmt::format("{} key ctrl+shift+bracketright", xdotool).c_str()), 0);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return !seen.empty(); })) << "the press never arrived";
        EXPECT_EQ(seen.front().first, shortcut_text(show));
        EXPECT_EQ(seen.front().second, ShortcutState::Pressed);
        lock.unlock();

        // A second registration of the same keys is refused by the host.
        ShellResult again;
        app.run_on_main_thread_sync([&] { again = app.shortcut_backend().register_shortcut(show); });
        EXPECT_FALSE(again);
      },
      on_shortcut);
}

}  // namespace
}  // namespace mykestrix::shell::gtk
