// The desktop host with the real core, under a virtual display: pages served from an
// embedded table load their module scripts, call commands through the script-message
// bridge and get answers and events back; closing a window goes through its page; a
// global shortcut pressed on the display reaches the back end.
#include "platform/shell/gtk/gtk_host.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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
document.addEventListener('mousedown', (e) => report('click', { x: e.clientX, y: e.clientY }));
ipc.invoke('plugin:window|title', {}).then((v) => report('title', v), (e) => report('title-refused', e));
requestAnimationFrame(() => report('frame', null));
report('webgl', !!document.createElement('canvas').getContext('webgl'));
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
  std::size_t count(const std::string& window, const std::string& what) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        reports_.begin(), reports_.end(), [&](const Report& r) { return r.window == window && r.what == what; }));
  }
  // Waits until more than `seen` reports `what` from `window` have arrived; answers the last one's value.
  std::optional<nlohmann::json> wait_next(const std::string& window, const std::string& what, std::size_t seen,
                                          std::chrono::milliseconds timeout = 15s) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    cv_.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (const auto& r : reports_) {
        if (r.window == window && r.what == what && ++n > seen) found = r.value;
      }
      return found.has_value();
    });
    return found;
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

// Every host of this binary runs on a machine profile of its own in a temp folder, so no
// test creates the default profile in the user's data folder.
class TempMachineProfile : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/mykestrix-gtk-host-XXXXXX";
    const char* dir = g_mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_setenv("MYKESTRIX_MACHINE", dir, TRUE);
  }
  void TearDown() override {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

 private:
  std::filesystem::path root_;
};
const auto* const temp_machine_profile = ::testing::AddGlobalTestEnvironment(new TempMachineProfile);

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
    // Reading the title is the main window's alone.
    context.grants.capabilities.push_back(
        Capability{"main-only", "the main window's own commands", {"main"}, {{"window:allow-title", {}, {}}}});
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
  const int code =
      run({window_config("main", "index.html", true), window_config("osd", "osd.html", false)}, [&](App& app) {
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

// The ids of the web processes this test program has started (Linux keeps 15 characters of
// the name).
std::vector<std::string> web_process_ids() {
  std::vector<std::string> ids;
  const std::string parent = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == parent && line.substr(open + 1, close - open - 1) == "WebKitWebProces")
      ids.push_back(entry.path().filename().string());
  }
  return ids;
}
std::size_t web_processes() { return web_process_ids().size(); }

// A window made after the main one (as the OSD is) runs its page in the main view's web
// process, and still calls under its own label: what the main window may do stays refused.
TEST_F(GtkHostTest, ALaterWindowSharesTheMainWebProcessButNotItsGrants) {
  run({window_config("main", "index.html", false)}, [&](App& app) {
    ASSERT_TRUE(reports_.wait("main", "echo"));
    // The processes of the tests before this one end in their own time.
    for (int i = 0; i < 300 && web_processes() != 1; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(web_processes(), 1u) << "the main window's page runs in one web process";
    auto later = app.create_window(window_config("osd", "osd.html", false));
    ASSERT_TRUE(later) << later.error();
    ASSERT_TRUE(reports_.wait("osd", "echo")) << "the later window's page never called";

    auto main_title = reports_.wait("main", "title");
    ASSERT_TRUE(main_title) << "the main window may read its title";
    EXPECT_EQ(*main_title, "main");
    auto refused = reports_.wait("osd", "title-refused");
    ASSERT_TRUE(refused) << "the later window read the title without the grant";
    const std::string why = refused->is_string() ? refused->get<std::string>() : refused->dump();
    EXPECT_NE(why.find("not allowed for window \"osd\""), std::string::npos) << why;
    EXPECT_EQ(reports_.count("osd", "title"), 0u);

    EXPECT_EQ(web_processes(), 1u) << "each window started a web process of its own";
    // Both pages draw frames once shown.
    ASSERT_TRUE(app.get_window("main")->show());
    ASSERT_TRUE(later->show());
    EXPECT_TRUE(reports_.wait("main", "frame")) << "the main page never drew a frame";
    EXPECT_TRUE(reports_.wait("osd", "frame")) << "the later page never drew a frame";
  });
}

// The environment of the process `pid` as NAME=value lines.
std::vector<std::string> environment_of(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/environ", std::ios::binary);
  std::vector<std::string> entries;
  for (std::string entry; std::getline(file, entry, '\0');) entries.push_back(entry);
  return entries;
}

// The web processes paint on the CPU (a GPU copy of every painted surface costs more memory
// than these pages gain), while the compositor and WebGL stay on the GPU.
TEST_F(GtkHostTest, PagesArePaintedOnTheCpuAndKeepWebGl) {
  run({window_config("main", "index.html", true)}, [&](App&) {
    auto webgl = reports_.wait("main", "webgl");
    ASSERT_TRUE(webgl) << "the page never said whether it has WebGL";
    EXPECT_EQ(*webgl, true) << "the page lost WebGL";
    EXPECT_TRUE(reports_.wait("main", "frame")) << "the page never drew a frame";
    const auto ids = web_process_ids();
    ASSERT_FALSE(ids.empty()) << "no web process of this program was found";
    for (const auto& pid : ids) {
      const auto env = environment_of(pid);
      EXPECT_NE(std::find(env.begin(), env.end(), "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"), env.end())
          << "web process " << pid << " paints on the GPU";
    }
  });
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
    for (int i = 0; i < 200; ++i) {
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

// A file dropped on a web view makes WebKit load it in place of the page, as a navigation
// from outside the page; the host refuses it.
TEST_F(GtkHostTest, APageIsNotReplacedByALocalFile) {
  run({window_config("main", "index.html", false)}, [&](App& app) {
    ASSERT_TRUE(reports_.wait("main", "echo"));
    auto view_uri = [&](const char* load) {
      std::string uri;
      app.run_on_main_thread_sync([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* it = toplevels; it; it = it->next) {
          GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
          if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
          if (load) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(child), load);
          const char* now = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
          uri = now ? now : "";
        }
        g_list_free(toplevels);
      });
      return uri;
    };
    view_uri("file:///");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(view_uri(nullptr), "mykestrix://localhost/index.html");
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
    for (int i = 0; i < 200 && app.get_window("main"); ++i) std::this_thread::sleep_for(50ms);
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
        // The grab is an X request like any other: sync with the display so the server has
        // it before the key is pressed, or a busy machine delivers the press to nobody.
        app.run_on_main_thread_sync([&] {
          registered = plugin->register_shortcut(show);
          gdk_display_sync(gdk_display_get_default());
        });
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

// A program the test needs on the display (a tray, a window manager), ended with the test.
class DisplayChild {
 public:
  explicit DisplayChild(std::vector<std::string> args) {
    std::vector<gchar*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                       &pid_, &error)) {
      error_ = error ? error->message : "cannot start " + args.front();
      if (error) g_error_free(error);
      pid_ = 0;
    }
  }
  ~DisplayChild() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  DisplayChild(const DisplayChild&) = delete;
  DisplayChild& operator=(const DisplayChild&) = delete;
  const std::string& error() const { return error_; }
  bool started() const { return pid_ > 0; }

 private:
  GPid pid_ = 0;
  std::string error_;
};

// An XEmbed tray, as a desktop panel offers: trayer, docked at the top left corner, where
// the first icon it takes in sits.
DisplayChild start_trayer() {
  return DisplayChild({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "64",
                       "--heighttype", "pixel", "--height", "32"});
}

Icon red_square() {
  Icon icon;
  icon.width = icon.height = 16;
  for (int i = 0; i < 16 * 16; ++i) icon.rgba.insert(icon.rgba.end(), {0xd0, 0x20, 0x20, 0xff});
  return icon;
}

TEST_F(GtkHostTest, TheTrayIconReportsLeftButtonUpAndItsMenuItems) {
  const char* xdotool = std::getenv("MYKESTRIX_XDOTOOL");
  ASSERT_NE(xdotool, nullptr) << "MYKESTRIX_XDOTOOL names the xdotool program";
  DisplayChild trayer = start_trayer();
  ASSERT_TRUE(trayer.started()) << trayer.error();

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<TrayIconEvent> clicks;
  std::vector<std::string> items;
  run({window_config("main", "index.html", false)}, [&](App& app) {
    TrayConfig config;
    config.id = "main-tray";
    config.icon = red_square();
    config.tooltip = "MyKestrix";
    config.menu = {{"show", "Show", true, false}, {"quit", "Quit", true, false}};
    config.menu_on_left_click = false;
    auto tray = app.create_tray(
        config,
        [&](App&, const TrayIconEvent& event) {
          std::lock_guard lock(mutex);
          clicks.push_back(event);
          cv.notify_all();
        },
        [&](App&, const std::string& item) {
          std::lock_guard lock(mutex);
          items.push_back(item);
          cv.notify_all();
        });
    ASSERT_TRUE(tray) << tray.error();

    // The tray takes the icon in a moment after it appears; click until it reports.
    auto left_up = [&] {
      for (const auto& c : clicks) {
        if (c.button == MouseButton::Left && c.state == MouseButtonState::Up && c.id == "main-tray") return true;
      }
      return false;
    };
    bool clicked = false;
    for (int attempt = 0; attempt < 40 && !clicked; ++attempt) {
      ASSERT_EQ(std::system(fmt::format("{} mousemove 16 16 click 1", xdotool).c_str()), 0);
      std::unique_lock lock(mutex);
      clicked = cv.wait_for(lock, 250ms, left_up);
    }
    ASSERT_TRUE(clicked) << "no left-button-up from the tray icon";
    {
      std::lock_guard lock(mutex);
      ASSERT_GE(clicks.size(), 2u);
      EXPECT_EQ(clicks[clicks.size() - 2].state, MouseButtonState::Down) << "the press comes before the release";
      EXPECT_EQ(clicks.back().kind, TrayIconEvent::Kind::Click);
    }

    // The right button opens the menu; the keyboard picks its second item.
    ASSERT_EQ(std::system(fmt::format("{} click 3 sleep 0.3 key Down Down Return", xdotool).c_str()), 0);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return !items.empty(); })) << "no menu item was activated";
    EXPECT_EQ(items, std::vector<std::string>{"quit"});
  });
}

TEST_F(GtkHostTest, DialogsAreShownOnTheMainThreadAndAnsweredFromTheKeyboard) {
  const char* xdotool = std::getenv("MYKESTRIX_XDOTOOL");
  ASSERT_NE(xdotool, nullptr) << "MYKESTRIX_XDOTOOL names the xdotool program";
  run({window_config("main", "index.html", false)}, [&](App& app) {
    struct Case {
      DialogRequest::Kind kind;
      const char* keys;
      nlohmann::json answer;
    };
    const Case cases[] = {
        {DialogRequest::Kind::Confirm, "Return", true},
        {DialogRequest::Kind::Ask, "Escape", false},
        {DialogRequest::Kind::Message, "Return", nullptr},
    };
    for (const auto& c : cases) {
      DialogRequest request;
      request.kind = c.kind;
      request.title = "Dialog under test";
      request.message = "Continue?";
      std::atomic<bool> pressed = false;
      // The dialog blocks this (non-main) thread until a key answers it.
      std::thread keys([&] {
        std::this_thread::sleep_for(500ms);
        pressed = true;
        // No window manager gives the dialog the focus: the test does, as a user's click would.
        EXPECT_EQ(
            std::system(
                fmt::format("timeout 20 {} search --sync --onlyvisible --name '^Dialog under test$' windowfocus --sync",
                            xdotool)
                    .c_str()),
            0);
        EXPECT_EQ(std::system(fmt::format("{} key {}", xdotool, c.keys).c_str()), 0);
      });
      auto answer = app.dialogs().show(request);
      const bool answered_after_the_key = pressed;
      keys.join();
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_TRUE(answered_after_the_key) << dialog_kind_name(c.kind) << " returned before it was answered";
      EXPECT_EQ(*answer, c.answer) << dialog_kind_name(c.kind);
    }
  });
}

// Runs a shell command line (bounded by `timeout`) and answers its standard output.
std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = ::popen(fmt::format("timeout 10 {}", command).c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

TEST_F(GtkHostTest, TheClipboardIsTheDisplaysAndOtherProgramsReadAndFillIt) {
  const char* xclip = std::getenv("MYKESTRIX_XCLIP");
  ASSERT_NE(xclip, nullptr) << "MYKESTRIX_XCLIP names the xclip program";
  run({window_config("main", "index.html", false)}, [&](App& app) {
    for (const std::string& text : {std::string("Copied 12 devices"), std::string("Model: 14 \"Pro\"\nCPU: Ryzen ✓\n")}) {
      // From a thread that is not the main one, as a plugin call may come.
      ASSERT_TRUE(app.clipboard().set_text(text));
      EXPECT_EQ(output_of(fmt::format("{} -o -selection clipboard", xclip)), text) << "another program reads it";
      EXPECT_EQ(app.clipboard().text().value_or("(failed)"), text);
    }
    // Text another program put there; xclip ends after serving one request.
    ASSERT_EQ(std::system(fmt::format("printf 'from xclip' | timeout 10 {} -quiet -i -selection clipboard -loops 1 &", xclip)
                              .c_str()),
              0);
    std::string read;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         read != "from xclip" && std::chrono::steady_clock::now() < deadline;) {
      read = app.clipboard().text().value_or("(failed)");
      if (read != "from xclip") std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(read, "from xclip");
  });
}

TEST(GtkHostDialogQueue, AProfileWithADialogFolderAnswersFromIt) {
  const auto profile = std::filesystem::temp_directory_path() /
                       ("mykestrix-gtk-dialogs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(profile);
  std::filesystem::create_directories(profile / "dialogs");
  std::ofstream(profile / "dialogs" / "001.json") << R"({"kind": "confirm", "answer": true})";
  const char* previous = g_getenv("MYKESTRIX_MACHINE");
  const std::string saved = previous ? previous : "";
  g_setenv("MYKESTRIX_MACHINE", profile.c_str(), TRUE);

  auto host = GtkHost::create({});
  ASSERT_TRUE(host) << host.error();
  DialogRequest request;
  request.kind = DialogRequest::Kind::Confirm;
  auto answer = (*host)->dialogs().show(request);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, true);
  EXPECT_FALSE(std::filesystem::exists(profile / "dialogs" / "001.json")) << "a used answer leaves the queue";

  if (previous) {
    g_setenv("MYKESTRIX_MACHINE", saved.c_str(), TRUE);
  } else {
    g_unsetenv("MYKESTRIX_MACHINE");
  }
  std::filesystem::remove_all(profile);
}

// Maximizing and minimizing are the window manager's business: with one on the display, the
// window's state follows what the back end asked for.
TEST_F(GtkHostTest, WindowStateFollowsTheWindowManager) {
  DisplayChild openbox({"openbox", "--sm-disable"});
  ASSERT_TRUE(openbox.started()) << openbox.error();
  run({window_config("main", "index.html", true)}, [&](App& app) {
    ASSERT_TRUE(reports_.wait("main", "echo"));
    // Openbox takes a moment to start managing the display.
    bool managed = false;
    for (int i = 0; i < 200 && !managed; ++i) {
      app.run_on_main_thread_sync([&] {
        managed = std::string_view(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default())) != "unknown";
      });
      if (!managed) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(managed) << "openbox never took over the display";
    auto main = app.get_window("main");
    ASSERT_TRUE(main);
    auto until = [&](const std::function<bool(const WindowState&)>& pred) {
      for (int i = 0; i < 200; ++i) {
        auto state = main->state();
        if (state && pred(*state)) return true;
        std::this_thread::sleep_for(50ms);
      }
      return false;
    };
    ASSERT_TRUE(main->maximize());
    EXPECT_TRUE(until([](const WindowState& s) { return s.maximized && s.inner_size.width > 640; }));
    ASSERT_TRUE(main->unmaximize());
    EXPECT_TRUE(until([](const WindowState& s) { return !s.maximized; }));
    ASSERT_TRUE(main->minimize());
    EXPECT_TRUE(until([](const WindowState& s) { return s.minimized; }));
    ASSERT_TRUE(main->unminimize());
    ASSERT_TRUE(main->set_focus());
    EXPECT_TRUE(until([](const WindowState& s) { return !s.minimized && s.focused; }));
  });
}

// The on-screen display's kind of window: kept above the others, never focused, and click-
// through (an empty input shape), so the window below gets the mouse.
TEST_F(GtkHostTest, AClickThroughWindowStaysAboveWithoutTakingFocusOrClicks) {
  const char* xdotool = std::getenv("MYKESTRIX_XDOTOOL");
  ASSERT_NE(xdotool, nullptr) << "MYKESTRIX_XDOTOOL names the xdotool program";
  DisplayChild openbox({"openbox", "--sm-disable"});
  ASSERT_TRUE(openbox.started()) << openbox.error();
  WindowConfig main_config = window_config("main", "index.html", true);
  main_config.position = Position{0, 0};
  main_config.decorations = false;
  WindowConfig osd_config = window_config("osd", "osd.html", false);
  osd_config.min_size.reset();
  osd_config.size = {160, 102};
  osd_config.decorations = false;
  osd_config.shadow = false;
  osd_config.resizable = false;
  osd_config.always_on_top = true;
  osd_config.skip_taskbar = true;
  osd_config.transparent = true;
  osd_config.focus = false;
  osd_config.focusable = false;
  run({main_config}, [&](App& app) {
    ASSERT_TRUE(reports_.wait("main", "echo"));
    bool managed = false;
    for (int i = 0; i < 200 && !managed; ++i) {
      app.run_on_main_thread_sync([&] {
        managed = std::string_view(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default())) != "unknown";
      });
      if (!managed) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(managed) << "openbox never took over the display";
    auto main = app.get_window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->set_focus());
    auto until = [](const Window& w, const std::function<bool(const WindowState&)>& pred) {
      for (int i = 0; i < 200; ++i) {
        auto state = w.state();
        if (state && pred(*state)) return true;
        std::this_thread::sleep_for(50ms);
      }
      return false;
    };
    ASSERT_TRUE(until(*main, [](const WindowState& s) { return s.focused; })) << "main never got the focus";

    auto osd = app.create_window(osd_config);
    ASSERT_TRUE(osd) << osd.error();
    ASSERT_TRUE(reports_.wait("osd", "echo")) << "the run-time window's page did not load";
    ASSERT_TRUE(osd->set_ignore_cursor_events(true));
    ASSERT_TRUE(osd->set_physical_size({240, 153}));
    ASSERT_TRUE(osd->set_physical_position({100, 100}));
    ASSERT_TRUE(osd->show());
    ASSERT_TRUE(until(*osd, [](const WindowState& s) {
      return s.visible && s.physical_size == Size{240, 153} && s.physical_position == Position{100, 100};
    })) << "the window never reached its place";
    auto state = osd->state();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->focusable);
    EXPECT_TRUE(state->ignore_cursor_events);
    EXPECT_TRUE(state->transparent);
    EXPECT_TRUE(state->always_on_top);
    EXPECT_TRUE(state->skip_taskbar);
    EXPECT_FALSE(state->decorated);

    // Stacking, bottom to top, as the window manager keeps it.
    auto stack_position = [&](const char* title) {
      int found = -1;
      app.run_on_main_thread_sync([&] {
        GList* toplevels = gtk_window_list_toplevels();
        XID wanted = 0;
        for (GList* it = toplevels; it; it = it->next) {
          GtkWindow* w = GTK_WINDOW(it->data);
          if (gtk_window_get_title(w) && std::string_view(gtk_window_get_title(w)) == title &&
              gtk_widget_get_window(GTK_WIDGET(w)))
            wanted = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w)));
        }
        g_list_free(toplevels);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GList* stack = gdk_screen_get_window_stack(gdk_screen_get_default());
        G_GNUC_END_IGNORE_DEPRECATIONS
        int i = 0;
        for (GList* it = stack; it; it = it->next, ++i) {
          if (gdk_x11_window_get_xid(GDK_WINDOW(it->data)) == wanted) found = i;
          g_object_unref(it->data);
        }
        g_list_free(stack);
      });
      return found;
    };
    ASSERT_TRUE(main->set_focus());  // raising main must not bring it over the display
    std::this_thread::sleep_for(300ms);
    const int main_at = stack_position("main");
    const int osd_at = stack_position("osd");
    ASSERT_GE(main_at, 0);
    ASSERT_GE(osd_at, 0);
    EXPECT_GT(osd_at, main_at) << "the always-on-top window is below main";
    EXPECT_TRUE(until(*main, [](const WindowState& s) { return s.focused; })) << "showing the OSD took the focus";
    EXPECT_FALSE(osd->state()->focused);

    // A click at the OSD's centre reaches the page of main below it.
    ASSERT_EQ(std::system(fmt::format("{} mousemove 220 176 click 1", xdotool).c_str()), 0);
    auto click = reports_.wait_next("main", "click", 0, 5s);
    ASSERT_TRUE(click) << "main's page never got the click";
    EXPECT_EQ(*click, (nlohmann::json{{"x", 220}, {"y", 176}}));
    EXPECT_FALSE(reports_.wait("osd", "click", 300ms)) << "the click-through window caught the click";
    EXPECT_FALSE(osd->state()->focused);
  });
}

}  // namespace
}  // namespace mykestrix::shell::gtk
