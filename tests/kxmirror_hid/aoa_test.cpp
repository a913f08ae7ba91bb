// The USB device choice and the accessory channel through the USB seam, with the recording fake
// of the USB library in place of libusb: the exact control transfers, the acknowledgement wait,
// the queue limit and the disconnection report.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "events.h"
#include "fake_usb.h"
#include "hid/hid_gamepad.h"
#include "hid/hid_keyboard.h"
#include "hid/hid_mouse.h"
#include "support/log_capture.h"
#include "usb/aoa_hid.h"
#include "input/gamepad_hid.h"
#include "input/mouse_hid.h"
#include "usb/aoa_keyboard.h"
#include "usb/aoa_sink.h"
#include "usb/usb.h"
#include "util/acksync.h"
#include "util/log.h"

namespace kxmirror {
namespace {

using hidtest::fake_device_spec;
using hidtest::fake_usb;

std::string priority_name(int p) {
  switch (p) {
    case 2:
      return "VERBOSE";
    case 3:
      return "DEBUG";
    case 4:
      return "INFO";
    case 5:
      return "WARN";
    case 6:
      return "ERROR";
    default:
      return "?";
  }
}

// "LEVEL: text" for the lines at least as important as min.
std::vector<std::string> lines_from(testing::log_capture& logs, int min = 3) {
  std::vector<std::string> out;
  for (const auto& l : logs.lines()) {
    if (l.priority >= min) {
      out.push_back(priority_name(l.priority) + ": " + l.text);
    }
  }
  return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Waits (bounded) for a log line.
bool wait_line(testing::log_capture& logs, const std::string& line, int timeout_ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (contains(lines_from(logs, 2), line)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

fake_device_spec pixel() { return {0x18D1, 0x4EE7, "AAAA0001", "Google", "Pixel 7", 0}; }
fake_device_spec phone() { return {0x04E8, 0x6860, "BBBB0002", "Samsung", "Galaxy", 0}; }

// ---- device choice --------------------------------------------------------------------------

struct select_case {
  const char* name;
  std::vector<fake_device_spec> devices;
  const char* serial;
  const char* found;  // the serial chosen, null for a failure
  std::vector<std::string> lines;
};

TEST(UsbSelect, ChoosesExactlyOneCandidate) {
  fake_device_spec no_serial = pixel();
  no_serial.serial.reset();
  fake_device_spec locked = pixel();
  locked.open_error = -3;
  fake_device_spec anonymous = phone();
  anonymous.manufacturer.reset();
  const select_case cases[] = {
      {"no device", {}, nullptr, nullptr, {"ERROR: Could not find any USB device"}},
      {"two devices and no serial",
       {pixel(), phone()},
       nullptr,
       nullptr,
       {"ERROR: Multiple (2) USB devices:", "ERROR:     --> AAAA0001           (18d1:4ee7)  Google Pixel 7",
        "ERROR:     --> BBBB0002           (04e8:6860)  Samsung Galaxy", "ERROR: Select a device via -s (--serial)"}},
      {"the serial of one",
       {pixel(), phone()},
       "BBBB0002",
       "BBBB0002",
       {"INFO: USB device found:", "INFO:         AAAA0001           (18d1:4ee7)  Google Pixel 7",
        "INFO:     --> BBBB0002           (04e8:6860)  Samsung Galaxy"}},
      {"a serial nobody has",
       {pixel()},
       "CCCC0003",
       nullptr,
       {"ERROR: Could not find USB device CCCC0003", "ERROR:         AAAA0001           (18d1:4ee7)  Google Pixel 7"}},
      {"a device without a serial is never a candidate",
       {no_serial},
       nullptr,
       nullptr,
       {"ERROR: Could not find any USB device"}},
      {"a device without a serial beside one with",
       {no_serial, phone()},
       nullptr,
       "BBBB0002",
       {"INFO: USB device found:", "INFO:     --> BBBB0002           (04e8:6860)  Samsung Galaxy"}},
      {"a device that cannot be opened is skipped",
       {locked, phone()},
       nullptr,
       "BBBB0002",
       {"DEBUG: Open USB device 18d1:4ee7: libusb error: Other error",
        "INFO: USB device found:", "INFO:     --> BBBB0002           (04e8:6860)  Samsung Galaxy"}},
      {"an absent string prints as null",
       {anonymous},
       nullptr,
       "BBBB0002",
       {"INFO: USB device found:", "INFO:     --> BBBB0002           (04e8:6860)  (null) Galaxy"}},
  };
  for (const select_case& c : cases) {
    fake_usb fake;
    for (const fake_device_spec& d : c.devices) {
      fake.add_device(d);
    }
    testing::log_capture logs(VL_LOG_LEVEL_DEBUG);
    vl_usb usb;
    ASSERT_TRUE(vl_usb_init(&usb, &fake));
    vl_usb_device device;
    bool ok = vl_usb_select_device(&usb, c.serial, &device);
    EXPECT_EQ(ok, c.found != nullptr) << c.name;
    if (ok && c.found) {
      EXPECT_STREQ(device.serial, c.found) << c.name;
      EXPECT_EQ(fake.references_held(), 1) << c.name;
      vl_usb_device_destroy(&usb, &device);
    }
    EXPECT_EQ(lines_from(logs), c.lines) << c.name;
    EXPECT_EQ(fake.references_held(), 0) << c.name << ": a device reference was not released";
    EXPECT_EQ(fake.open_handles(), 0) << c.name;
    vl_usb_destroy(&usb);
  }
}

// ---- the accessory channel ------------------------------------------------------------------

// USB connected to one fake device, without callbacks (as in a mirroring session).
struct channel {
  fake_usb fake;
  vl_usb usb;
  vl_acksync acksync;
  vl_aoa aoa;
  vl_aoa_sink sink;  // the mouse's and the pads'
  bool started = false;

  explicit channel(bool with_acksync = true) {
    fake.add_device(pixel());
    EXPECT_TRUE(vl_usb_init(&usb, &fake));
    vl_usb_device device;
    EXPECT_TRUE(vl_usb_select_device(&usb, nullptr, &device));
    EXPECT_TRUE(vl_usb_connect(&usb, &device, nullptr, nullptr));
    vl_usb_device_destroy(&usb, &device);
    EXPECT_TRUE(vl_acksync_init(&acksync));
    EXPECT_TRUE(vl_aoa_init(&aoa, &usb, with_acksync ? &acksync : nullptr));
    vl_aoa_sink_init(&sink, &aoa);
  }
  void start() { started = vl_aoa_start(&aoa); }
  // Stops and joins; the time the join took.
  std::chrono::milliseconds finish() {
    auto t0 = std::chrono::steady_clock::now();
    if (started) {
      vl_aoa_stop(&aoa);
      vl_aoa_join(&aoa);
      started = false;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  }
  ~channel() {
    finish();
    vl_aoa_destroy(&aoa);
    vl_acksync_destroy(&acksync);
    vl_usb_disconnect(&usb);
    vl_usb_destroy(&usb);
    EXPECT_EQ(fake.references_held(), 0);
  }
  std::vector<std::string> transfers() {
    std::vector<std::string> out;
    for (const auto& t : fake.transfers()) {
      out.push_back(t.text());
    }
    return out;
  }
};

const std::string KEYBOARD_DESC_HEX =
    "05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 75 08 95 01 81 01 05 08 19 01 29 05 75 01 95 "
    "05 91 02 75 03 95 01 91 01 05 07 19 00 29 65 15 00 25 65 75 08 95 06 81 00 C0";

vl_key_event key_a(bool down) { return {down ? VL_ACTION_DOWN : VL_ACTION_UP, 'a', 4, 0, false}; }

TEST(Aoa, RegistersSendsAndUnregistersWithTheExactTransfers) {
  channel ch;
  vl_keyboard_aoa kb;
  ASSERT_TRUE(vl_keyboard_aoa_init(&kb, &ch.aoa));
  ch.start();
  vl_key_event down = key_a(true);
  kb.key_processor.ops->process_key(&kb.key_processor, &down, 0);
  ASSERT_TRUE(ch.fake.wait_transfers(3));
  ch.finish();
  EXPECT_EQ(ch.transfers(), (std::vector<std::string>{
                                "type=40 req=54 value=1 index=63 timeout=1000 data=",
                                "type=40 req=56 value=1 index=0 timeout=1000 data=" + KEYBOARD_DESC_HEX,
                                "type=40 req=57 value=1 index=0 timeout=1000 data=00 00 04 00 00 00 00 00",
                                "type=40 req=55 value=1 index=0 timeout=1000 data=",
                            }));
}

std::string hex_bytes(const std::uint8_t* data, std::size_t size) {
  std::string out;
  char byte[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof(byte), i ? " %02X" : "%02X", data[i]);
    out += byte;
  }
  return out;
}

// The transfers of one device's registration, its reports and its removal.
std::vector<std::string> device_transfers(const vl_hid_open& open, const std::vector<vl_hid_input>& inputs) {
  const std::string id = std::to_string(open.hid_id);
  std::vector<std::string> out = {
      "type=40 req=54 value=" + id + " index=" + std::to_string(open.report_desc_size) + " timeout=1000 data=",
      "type=40 req=56 value=" + id + " index=0 timeout=1000 data=" + hex_bytes(open.report_desc, open.report_desc_size),
  };
  for (const vl_hid_input& input : inputs) {
    out.push_back("type=40 req=57 value=" + id + " index=0 timeout=1000 data=" + hex_bytes(input.data, input.size));
  }
  out.push_back("type=40 req=55 value=" + id + " index=0 timeout=1000 data=");
  return out;
}

TEST(Aoa, AMouseRegistersAndSendsItsMotionClickAndScroll) {
  channel ch;
  vl_mouse_hid mouse;
  ASSERT_TRUE(vl_mouse_hid_init(&mouse, &ch.sink.sink));
  EXPECT_TRUE(mouse.mouse_processor.relative_mode);
  ch.start();
  const vl_mouse_motion_event motion{{}, 0, 5, -3, 0};
  const vl_mouse_click_event click{{}, VL_ACTION_DOWN, VL_MOUSE_BUTTON_LEFT, 0, VL_MOUSE_BUTTON_LEFT};
  vl_mouse_scroll_event scroll{};
  scroll.vscroll = 1;
  const vl_mouse_processor_ops* ops = mouse.mouse_processor.ops;
  ops->process_mouse_motion(&mouse.mouse_processor, &motion);
  ops->process_mouse_click(&mouse.mouse_processor, &click);
  ops->process_mouse_scroll(&mouse.mouse_processor, &scroll);
  ASSERT_TRUE(ch.fake.wait_transfers(5));
  ch.finish();

  vl_hid_mouse reference;
  vl_hid_mouse_init(&reference);
  vl_hid_open open;
  vl_hid_mouse_generate_open(&open);
  std::vector<vl_hid_input> inputs(3);
  vl_hid_mouse_generate_input_from_motion(&inputs[0], &motion);
  vl_hid_mouse_generate_input_from_click(&inputs[1], &click);
  ASSERT_TRUE(vl_hid_mouse_generate_input_from_scroll(&reference, &inputs[2], &scroll));
  EXPECT_EQ(ch.transfers(), device_transfers(open, inputs));
}

TEST(Aoa, APadRegistersWhenAddedSendsItsAxesAndButtonsAndGoesWhenRemoved) {
  channel ch;
  vl_gamepad_hid pad;
  vl_gamepad_hid_init(&pad, &ch.sink.sink);
  ch.start();
  const vl_gamepad_device_event device{7};
  const vl_gamepad_axis_event axis{7, VL_GAMEPAD_AXIS_LEFTX, 12000};
  const vl_gamepad_button_event button{7, VL_ACTION_DOWN, VL_GAMEPAD_BUTTON_SOUTH};
  const vl_gamepad_processor_ops* ops = pad.gamepad_processor.ops;
  ops->process_gamepad_added(&pad.gamepad_processor, &device);
  ops->process_gamepad_axis(&pad.gamepad_processor, &axis);
  ops->process_gamepad_button(&pad.gamepad_processor, &button);
  ops->process_gamepad_removed(&pad.gamepad_processor, &device);
  ASSERT_TRUE(ch.fake.wait_transfers(5));
  ch.finish();

  vl_hid_gamepad reference;
  vl_hid_gamepad_init(&reference);
  vl_hid_open open;
  ASSERT_TRUE(vl_hid_gamepad_generate_open(&reference, &open, 7));
  std::vector<vl_hid_input> inputs(2);
  ASSERT_TRUE(vl_hid_gamepad_generate_input_from_axis(&reference, &inputs[0], &axis));
  ASSERT_TRUE(vl_hid_gamepad_generate_input_from_button(&reference, &inputs[1], &button));
  EXPECT_EQ(ch.transfers(), device_transfers(open, inputs));
}

// The mouse's registration is needed for the run; a pad that cannot be registered is lost alone.
TEST(Aoa, AMouseThatCannotRegisterEndsTheRunAPadDoesNot) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  struct open_case {
    const char* name;
    bool pad;
    int open_errors;
  };
  for (const open_case& c : {open_case{"the mouse", false, 1}, open_case{"a pad", true, 0}}) {
    SCOPED_TRACE(c.name);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    testing::log_capture logs(VL_LOG_LEVEL_DEBUG);
    {
      channel ch;
      ch.fake.fail_request(VL_ACCESSORY_REGISTER_HID, VL_USB_ERROR_IO, 1);
      vl_mouse_hid mouse;
      vl_gamepad_hid pad;
      const vl_gamepad_device_event device{7};
      if (c.pad) {
        vl_gamepad_hid_init(&pad, &ch.sink.sink);
        pad.gamepad_processor.ops->process_gamepad_added(&pad.gamepad_processor, &device);
      } else {
        ASSERT_TRUE(vl_mouse_hid_init(&mouse, &ch.sink.sink));
      }
      ch.start();
      ASSERT_TRUE(wait_line(logs, "ERROR: REGISTER_HID: libusb error: Input/Output Error"));
    }
    SDL_Event event;
    int open_errors = 0;
    while (SDL_PollEvent(&event)) {
      open_errors += event.type == VL_EVENT_AOA_OPEN_ERROR;
    }
    EXPECT_EQ(open_errors, c.open_errors);
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(Aoa, AKeyboardSynchronisesItsLockKeysOnceFromTheFirstKey) {
  channel ch;
  vl_keyboard_aoa kb;
  ASSERT_TRUE(vl_keyboard_aoa_init(&kb, &ch.aoa));
  ch.start();
  vl_key_event down = {VL_ACTION_DOWN, 'a', 4, VL_KMOD_CAPS | VL_KMOD_NUM, false};
  vl_key_event up = {VL_ACTION_UP, 'a', 4, VL_KMOD_CAPS | VL_KMOD_NUM, false};
  kb.key_processor.ops->process_key(&kb.key_processor, &down, 0);
  kb.key_processor.ops->process_key(&kb.key_processor, &up, 0);
  ASSERT_TRUE(ch.fake.wait_transfers(5));
  ch.finish();
  std::vector<std::string> t = ch.transfers();
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[2], "type=40 req=57 value=1 index=0 timeout=1000 data=00 00 39 53 00 00 00 00");
  EXPECT_EQ(t[3], "type=40 req=57 value=1 index=0 timeout=1000 data=00 00 04 00 00 00 00 00");
  EXPECT_EQ(t[4], "type=40 req=57 value=1 index=0 timeout=1000 data=00 00 00 00 00 00 00 00");
}

TEST(Aoa, AReportWaitsForItsAcknowledgement) {
  testing::log_capture logs(VL_LOG_LEVEL_DEBUG);
  channel ch;
  vl_keyboard_aoa kb;
  ASSERT_TRUE(vl_keyboard_aoa_init(&kb, &ch.aoa));
  ch.start();
  ASSERT_TRUE(ch.fake.wait_transfers(2));
  vl_key_event down = key_a(true);
  kb.key_processor.ops->process_key(&kb.key_processor, &down, 1);
  ASSERT_TRUE(wait_line(logs, "DEBUG: Waiting ack from server sequence=1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ch.fake.transfers().size(), 2u) << "sent before the acknowledgement";
  vl_acksync_ack(&ch.acksync, 1);
  EXPECT_TRUE(ch.fake.wait_transfers(3));
  ch.finish();
  EXPECT_EQ(ch.transfers()[2], "type=40 req=57 value=1 index=0 timeout=1000 data=00 00 04 00 00 00 00 00");
}

TEST(Aoa, AReportWhoseAcknowledgementNeverComesIsDroppedAfter500ms) {
  testing::log_capture logs(VL_LOG_LEVEL_DEBUG);
  channel ch;
  vl_keyboard_aoa kb;
  ASSERT_TRUE(vl_keyboard_aoa_init(&kb, &ch.aoa));
  ch.start();
  ASSERT_TRUE(ch.fake.wait_transfers(2));
  auto t0 = std::chrono::steady_clock::now();
  vl_key_event down = key_a(true);
  kb.key_processor.ops->process_key(&kb.key_processor, &down, 1);
  ASSERT_TRUE(wait_line(logs, "WARN: Ack not received after 500ms, discarding HID event"));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(450));
  // The next report goes through.
  vl_key_event up = key_a(false);
  kb.key_processor.ops->process_key(&kb.key_processor, &up, 0);
  ASSERT_TRUE(ch.fake.wait_transfers(3));
  ch.finish();
  std::vector<std::string> t = ch.transfers();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[2], "type=40 req=57 value=1 index=0 timeout=1000 data=00 00 00 00 00 00 00 00");
}

TEST(Aoa, StoppingWhileWaitingUnregistersEverythingAtOnce) {
  testing::log_capture logs(VL_LOG_LEVEL_DEBUG);
  channel ch;
  vl_keyboard_aoa kb;
  vl_mouse_hid mouse;
  ASSERT_TRUE(vl_keyboard_aoa_init(&kb, &ch.aoa));
  ASSERT_TRUE(vl_mouse_hid_init(&mouse, &ch.sink.sink));
  ch.start();
  ASSERT_TRUE(ch.fake.wait_transfers(4));
  vl_key_event down = key_a(true);
  kb.key_processor.ops->process_key(&kb.key_processor, &down, 1);
  ASSERT_TRUE(wait_line(logs, "DEBUG: Waiting ack from server sequence=1"));
  std::chrono::milliseconds took = ch.finish();
  EXPECT_LT(took, std::chrono::milliseconds(400)) << "the stop waited for the acknowledgement";
  std::vector<std::string> t = ch.transfers();
  EXPECT_EQ(std::vector<std::string>(t.begin() + 4, t.end()),
            (std::vector<std::string>{"type=40 req=55 value=1 index=0 timeout=1000 data=",
                                      "type=40 req=55 value=2 index=0 timeout=1000 data="}));
  std::vector<std::string> lines = lines_from(logs);
  EXPECT_TRUE(contains(lines, "DEBUG: Unregistering AOA device 1..."));
  EXPECT_TRUE(contains(lines, "DEBUG: Unregistering AOA device 2..."));
}

TEST(Aoa, SixtyWaitingRefuseInputButNotOpenOrClose) {
  channel ch;  // not started: nothing leaves the queue
  vl_hid_input input;
  input.hid_id = 2;
  input.size = 5;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(vl_aoa_push_input(&ch.aoa, &input)) << i;
  }
  EXPECT_FALSE(vl_aoa_push_input(&ch.aoa, &input));
  vl_hid_open open;
  vl_hid_keyboard_generate_open(&open);
  EXPECT_TRUE(vl_aoa_push_open(&ch.aoa, &open, true));
  vl_hid_close close{1};
  EXPECT_TRUE(vl_aoa_push_close(&ch.aoa, &close));
  EXPECT_EQ(ch.aoa.queue.size(), 62u);
  EXPECT_FALSE(vl_aoa_push_input(&ch.aoa, &input));
}

TEST(Aoa, VerboseLinesShowTheBytes) {
  testing::log_capture logs(VL_LOG_LEVEL_VERBOSE);
  channel ch;
  vl_hid_open open;
  vl_hid_keyboard_generate_open(&open);
  vl_aoa_push_open(&ch.aoa, &open, true);
  vl_hid_input input;
  input.hid_id = 2;
  input.size = 5;
  input.data[3] = 1;
  vl_aoa_push_input(&ch.aoa, &input);
  vl_hid_close close{2};
  vl_aoa_push_close(&ch.aoa, &close);
  std::vector<std::string> lines = lines_from(logs, 2);
  // The hex text has a space after each byte.
  EXPECT_TRUE(contains(lines, "VERBOSE: HID open: [1] " + KEYBOARD_DESC_HEX + " "));
  EXPECT_TRUE(contains(lines, "VERBOSE: HID input: [2] 00 00 00 01 00 "));
  EXPECT_TRUE(contains(lines, "VERBOSE: HID close: [2]"));
}

// ---- failures -------------------------------------------------------------------------------

struct disconnection_counter {
  std::atomic<int> count{0};
};
void count_disconnection(vl_usb*, void* userdata) { ++static_cast<disconnection_counter*>(userdata)->count; }
const vl_usb_callbacks COUNTING = {count_disconnection};

TEST(Aoa, ADeviceGoneIsReportedOnceAndAnOpenFailurePostsItsEvent) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  testing::log_capture logs(VL_LOG_LEVEL_DEBUG);
  disconnection_counter counter;
  {
    fake_usb fake;
    fake.add_device(pixel());
    fake.set_hotplug(false);
    fake.fail_request(VL_ACCESSORY_REGISTER_HID, VL_USB_ERROR_IO, 1);
    fake.fail_request(VL_ACCESSORY_SEND_HID_EVENT, VL_USB_ERROR_NO_DEVICE);
    vl_usb usb;
    ASSERT_TRUE(vl_usb_init(&usb, &fake));
    vl_usb_device device;
    ASSERT_TRUE(vl_usb_select_device(&usb, nullptr, &device));
    ASSERT_TRUE(vl_usb_connect(&usb, &device, &COUNTING, &counter));
    vl_usb_device_destroy(&usb, &device);
    vl_aoa aoa;
    ASSERT_TRUE(vl_aoa_init(&aoa, &usb, nullptr));
    vl_keyboard_aoa kb;
    vl_aoa_sink sink;
    vl_aoa_sink_init(&sink, &aoa);
    vl_mouse_hid mouse;
    ASSERT_TRUE(vl_keyboard_aoa_init(&kb, &aoa));  // its registration fails
    ASSERT_TRUE(vl_mouse_hid_init(&mouse, &sink.sink));
    ASSERT_TRUE(vl_aoa_start(&aoa));
    ASSERT_TRUE(fake.wait_transfers(3));
    vl_mouse_click_event click{{}, VL_ACTION_DOWN, VL_MOUSE_BUTTON_LEFT, 0, VL_MOUSE_BUTTON_LEFT};
    mouse.mouse_processor.ops->process_mouse_click(&mouse.mouse_processor, &click);
    mouse.mouse_processor.ops->process_mouse_click(&mouse.mouse_processor, &click);
    ASSERT_TRUE(fake.wait_transfers(5));
    vl_aoa_stop(&aoa);
    vl_aoa_join(&aoa);
    vl_aoa_destroy(&aoa);
    vl_usb_stop(&usb);
    vl_usb_join(&usb);
    vl_usb_disconnect(&usb);
    vl_usb_destroy(&usb);
  }
  EXPECT_EQ(counter.count.load(), 1);
  std::vector<std::string> lines = lines_from(logs);
  for (const char* line : {
           "WARN: On this platform, libusb does not have hotplug capability; device disconnection will not be "
           "detected properly",
           "ERROR: REGISTER_HID: libusb error: Input/Output Error",
           "WARN: Could not open AOA device: 1",
           "ERROR: SEND_HID_EVENT: libusb error: No such device (it may have been disconnected)",
           "WARN: Could not send HID event to USB device: 2",
       }) {
    EXPECT_TRUE(contains(lines, line)) << line;
  }
  SDL_Event event;
  int aoa_open_errors = 0;
  while (SDL_PollEvent(&event)) {
    aoa_open_errors += event.type == VL_EVENT_AOA_OPEN_ERROR;
  }
  EXPECT_EQ(aoa_open_errors, 1);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace kxmirror
