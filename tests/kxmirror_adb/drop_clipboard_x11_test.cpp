// Files dropped on the real kxmirror's X window by a drag source of the test's own (the XDND
// protocol over Xlib, as a file manager speaks it), and the clipboard both ways through xclip.
// Run under xvfb-run.

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child.h"
#include "test_support.h"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using kxtest::fake_phone;
namespace kt = kxmirror::testing;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string run_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return out;
  }
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) {
    out += buffer;
  }
  pclose(pipe);
  return out;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Probe>
bool eventually(Probe probe, int timeout_ms) {
  const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
  while (steady_clock::now() < deadline) {
    if (probe()) {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  return probe();
}

// The real client in a window titled "kxdrop" at the top left corner of the screen.
struct mirror {
  kt::running_child child;
  std::string out;

  mirror(const fake_phone& phone, const std::vector<std::string>& extra_args = {}) {
    std::vector<std::string> argv = {KXMIRROR_BIN,          "--time-limit=30", "--no-audio",   "--window-title=kxdrop",
                                     "--window-borderless", "--window-x=0",    "--window-y=0", "--window-width=640",
                                     "--window-height=480"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    child = kt::start_child(argv, {std::string("ADB=") + FAKE_ADB_PATH, "FAKE_ADB_STATE=" + phone.state().string(),
                                   "KXMIRROR_SERVER_PATH=" + phone.server_file().string(), "SDL_AUDIODRIVER=dummy"});
    out = kt::read_until(child.out_fd, "INFO: Texture: 640x480", 15000);
  }

  bool started() const { return out.find("INFO: Texture: 640x480") != std::string::npos; }

  // Interrupts the client; answers its exit code, or nullopt when it did not end in time.
  std::optional<int> stop(int timeout_ms = 10000) {
    kill(child.pid, SIGINT);
    out += kt::read_until(child.out_fd, "\x01never", timeout_ms);
    int code = -1;
    if (kt::wait_child(child.pid, timeout_ms, &code)) {
      return code;
    }
    kill(child.pid, SIGKILL);
    kt::wait_child(child.pid, 5000, &code);
    return std::nullopt;
  }

  ~mirror() {
    if (child.pid > 0 && kill(child.pid, 0) == 0) {
      kill(child.pid, SIGKILL);
      int code = -1;
      kt::wait_child(child.pid, 5000, &code);
    }
    close(child.in_fd);
    close(child.out_fd);
  }
};

// A drag source: owns XdndSelection and offers `uris` (text/uri-list) to the target window,
// dropping at (x, y) of the root window. Answers once the target said it finished, or with
// what went wrong.
class drag_source {
 public:
  drag_source() : display_(XOpenDisplay(nullptr)) {
    if (!display_) {
      return;
    }
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    for (auto [atom, name] : {std::pair{&xdnd_aware_, "XdndAware"},
                              {&xdnd_enter_, "XdndEnter"},
                              {&xdnd_position_, "XdndPosition"},
                              {&xdnd_status_, "XdndStatus"},
                              {&xdnd_drop_, "XdndDrop"},
                              {&xdnd_finished_, "XdndFinished"},
                              {&xdnd_selection_, "XdndSelection"},
                              {&action_copy_, "XdndActionCopy"},
                              {&uri_list_, "text/uri-list"}}) {
      *atom = XInternAtom(display_, name, False);
    }
  }
  ~drag_source() {
    if (display_) {
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
  }
  drag_source(const drag_source&) = delete;
  drag_source& operator=(const drag_source&) = delete;

  bool connected() const { return display_ != nullptr; }

  std::string drop(Window target, const std::vector<fs::path>& files, int x, int y) {
    std::string uris;
    for (const auto& f : files) {
      uris += "file://" + f.string() + "\r\n";
    }
    if (!is_aware(target)) {
      return "the target window has no XdndAware property";
    }
    XSetSelectionOwner(display_, xdnd_selection_, window_, CurrentTime);
    send(target, xdnd_enter_, {static_cast<long>(window_), 5L << 24, static_cast<long>(uri_list_), 0, 0});
    send(target, xdnd_position_,
         {static_cast<long>(window_), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
          static_cast<long>(action_copy_)});
    bool accepted = false;
    bool dropped = false;
    const auto deadline = steady_clock::now() + milliseconds(10000);
    while (steady_clock::now() < deadline) {
      if (!XPending(display_)) {
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        poll(&p, 1, 100);
        continue;
      }
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == xdnd_status_) {
        accepted = (ev.xclient.data.l[1] & 1) != 0;
        if (!accepted) {
          return "the target refused the offer";
        }
        if (!dropped) {
          send(target, xdnd_drop_, {static_cast<long>(window_), 0, CurrentTime, 0, 0});
          dropped = true;
        }
      } else if (ev.type == SelectionRequest) {
        answer_request(ev.xselectionrequest, uris);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == xdnd_finished_) {
        return {};
      }
    }
    return accepted ? "no XdndFinished within 10 s" : "no XdndStatus within 10 s";
  }

 private:
  bool is_aware(Window target) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display_, target, xdnd_aware_, 0, 1, False, AnyPropertyType, &type, &format,
                                      &count, &after, &data);
    if (data) {
      XFree(data);
    }
    return rc == Success && type != None;
  }

  void send(Window target, Atom message, std::vector<long> data) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = display_;
    ev.xclient.window = target;
    ev.xclient.message_type = message;
    ev.xclient.format = 32;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) {
      ev.xclient.data.l[i] = data[i];
    }
    XSendEvent(display_, target, False, NoEventMask, &ev);
    XFlush(display_);
  }

  void answer_request(const XSelectionRequestEvent& req, const std::string& uris) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    if (req.selection == xdnd_selection_ && req.target == uri_list_) {
      XChangeProperty(display_, req.requestor, req.property, uri_list_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
      reply.xselection.property = req.property;
    }
    XSendEvent(display_, req.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  Display* display_;
  Window window_ = 0;
  Atom xdnd_aware_ = 0, xdnd_enter_ = 0, xdnd_position_ = 0, xdnd_status_ = 0, xdnd_drop_ = 0, xdnd_finished_ = 0,
       xdnd_selection_ = 0, action_copy_ = 0, uri_list_ = 0;
};

Window window_named(const std::string& title) {
  const std::string found = run_output("timeout 5 xdotool search --name '^" + title + "$' 2>/dev/null");
  return found.empty() ? 0 : static_cast<Window>(std::stoul(found));
}

std::vector<std::string> adb_calls(const fake_phone& phone, const std::string& word) {
  std::vector<std::string> calls;
  std::ifstream in(phone.state() / "calls.log");
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"" + word + "\"") != std::string::npos) {
      calls.push_back(line);
    }
  }
  return calls;
}

class DropAndClipboardX11 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run"; }

  // Three files in a folder of their own: a text, a ".APK" (only ".apk" exactly is installed;
  // the rest is pushed) and an APK.
  std::vector<fs::path> files() {
    std::vector<fs::path> paths = {dir.path() / "notes.txt", dir.path() / "game.APK", dir.path() / "app.apk"};
    for (const auto& p : paths) {
      std::ofstream(p) << p.filename().string();
    }
    return paths;
  }

  kxtest::temp_dir dir{"kxmirror-adb"};
};

TEST_F(DropAndClipboardX11, ThreeDroppedFilesAreServedInOrderAndOnlyDotApkIsInstalled) {
  fake_phone phone;
  phone.scenario("server_mode size=640x480,fps=30");
  mirror m(phone);
  ASSERT_TRUE(m.started()) << m.out;
  const Window target = window_named("kxdrop");
  ASSERT_NE(target, 0u) << "no window titled kxdrop";
  drag_source source;
  ASSERT_TRUE(source.connected());
  const auto paths = files();
  EXPECT_EQ(source.drop(target, paths, 200, 200), "");

  const fs::path download = phone.state() / "device" / "sdcard" / "Download";
  EXPECT_TRUE(eventually(
      [&] { return fs::exists(download / "game.APK") && !read_text(phone.state() / "installed").empty(); }, 10000));
  const auto code = m.stop();
  EXPECT_EQ(code, std::optional<int>(0)) << m.out;

  EXPECT_EQ(read_text(download / "notes.txt"), "notes.txt");
  EXPECT_EQ(read_text(download / "game.APK"), "game.APK");
  EXPECT_FALSE(fs::exists(download / "app.apk")) << "an APK is installed, not pushed";
  EXPECT_EQ(read_text(phone.state() / "installed"), paths[2].string() + "\n");
  // One file at a time, in the order dropped (the session's own push of its server comes first).
  std::vector<std::string> pushes;
  for (const auto& call : adb_calls(phone, "push")) {
    if (call.find(dir.path().string()) != std::string::npos) {
      pushes.push_back(call);
    }
  }
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_NE(pushes[0].find("notes.txt"), std::string::npos) << pushes[0];
  EXPECT_NE(pushes[1].find("game.APK"), std::string::npos) << pushes[1];
  EXPECT_NE(m.out.find(paths[2].string() + " successfully installed"), std::string::npos) << m.out;
}

TEST_F(DropAndClipboardX11, StopDuringASlowInstallEndsTheClientInTime) {
  fake_phone phone;
  phone.scenario("server_mode size=640x480,fps=30\nslow install");
  mirror m(phone);
  ASSERT_TRUE(m.started()) << m.out;
  const Window target = window_named("kxdrop");
  ASSERT_NE(target, 0u);
  drag_source source;
  const auto paths = files();
  // The APK first: its install takes the fake 20 s, the push behind it never starts.
  EXPECT_EQ(source.drop(target, {paths[2], paths[0]}, 200, 200), "");
  ASSERT_TRUE(eventually([&] { return !adb_calls(phone, "install").empty(); }, 10000));
  const auto begin = steady_clock::now();
  const auto code = m.stop(15000);
  EXPECT_TRUE(code.has_value()) << "the client did not end after the interrupt: " << m.out;
  EXPECT_LT(steady_clock::now() - begin, std::chrono::seconds(10));
  for (const auto& call : adb_calls(phone, "push")) {
    EXPECT_EQ(call.find(dir.path().string()), std::string::npos) << "pushed after the stop: " << call;
  }
}

TEST_F(DropAndClipboardX11, TheClipboardGoesBothWaysThroughTheXSelection) {
  fake_phone phone;
  // The device sends its clipboard half a second after the start.
  phone.scenario("server_mode size=640x480,fps=30,device-msg=clipboard");
  mirror m(phone);
  ASSERT_TRUE(m.started()) << m.out;
  EXPECT_TRUE(eventually(
      [] { return run_output("timeout 5 xclip -o -selection clipboard 2>/dev/null") == "from the device"; }, 10000))
      << "the device's clipboard did not reach the X clipboard";

  // The computer's clipboard, pasted with Ctrl+V into the window, reaches the device.
  ASSERT_EQ(std::system("printf 'from the computer' | timeout 5 xclip -selection clipboard -loops 3"), 0);
  ASSERT_EQ(std::system("timeout 10 xdotool mousemove 100 200 sleep 0.2 key ctrl+v"), 0);
  const fs::path decoded = phone.state() / "control_decoded.log";
  EXPECT_TRUE(eventually([&] { return read_text(decoded).find("\"from the computer\"") != std::string::npos; }, 10000))
      << read_text(decoded);
  m.stop();
  EXPECT_NE(read_text(decoded).find("SET_CLIPBOARD"), std::string::npos) << read_text(decoded);
}

}  // namespace
