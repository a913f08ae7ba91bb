// The hardware-monitor DLL of ours on Windows, loaded by LoadLibraryExW through the platform's
// dynamic_library facility as the helper loads it: the product build reads no sensors and no
// settings; the test build serves fixture reports, scripted key texts and injected WMI events
// from the folder MYKESTRIX_HWMON_TEST_FOLDER names, and fails on purpose where told.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/environment.h"
#include "platform/hwmon/exports.h"
#include "tests/platform_windows/child.h"
#include "tests/privileged_windows/service_client.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDll = "ManagedxCulmoraHardwareMonitorWrapper.dll";

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot write " << file;
}

// The entry points of one loaded build.
struct Wrapper {
  explicit Wrapper(const std::filesystem::path& file) {
    auto opened = platform::DynamicLibrary::open(file);
    if (!opened) {
      ADD_FAILURE() << "cannot load " << file << ": " << opened.error().display();
      return;
    }
    library.emplace(std::move(*opened));
    create = must<hwmon::CreateHardwareMonitorFn>("CreateHardwareMonitor");
    update = must<hwmon::UpdateHardwareMonitorFn>("UpdateHardwareMonitor");
    get_report = must<hwmon::GetReportFn>("GetReport");
    destroy = must<hwmon::DestroyHardwareMonitorFn>("DestroyHardwareMonitor");
    set_callback = must<hwmon::SetWmiEventCallbackFn>("SetWmiEventCallback");
    start_wmi = must<hwmon::StartWmiEventListenerFn>("StartWmiEventListener");
    stop_wmi = must<hwmon::StopWmiEventListenerFn>("StopWmiEventListener");
    get_key_status = must<hwmon::GetKeyStatusFn>("GetKeyStatus");
  }

  template <class Fn>
  Fn* must(const char* name) {
    auto found = library->symbol<Fn>(name);
    if (!found) {
      ADD_FAILURE() << "no export " << name << ": " << found.error().display();
      return nullptr;
    }
    return *found;
  }

  // GetReport into a buffer of the helper's size.
  std::string report(void* monitor) const {
    std::vector<char> buffer(131073, '\0');
    get_report(monitor, buffer.data(), 131072);
    return std::string(buffer.data());
  }
  std::string key_status(void* monitor) const {
    std::vector<char> buffer(513, '\0');
    get_key_status(monitor, buffer.data(), 512);
    return std::string(buffer.data());
  }

  std::optional<platform::DynamicLibrary> library;
  hwmon::CreateHardwareMonitorFn* create = nullptr;
  hwmon::UpdateHardwareMonitorFn* update = nullptr;
  hwmon::GetReportFn* get_report = nullptr;
  hwmon::DestroyHardwareMonitorFn* destroy = nullptr;
  hwmon::SetWmiEventCallbackFn* set_callback = nullptr;
  hwmon::StartWmiEventListenerFn* start_wmi = nullptr;
  hwmon::StopWmiEventListenerFn* stop_wmi = nullptr;
  hwmon::GetKeyStatusFn* get_key_status = nullptr;
};

// The settings folder of the test build for one test.
class TestFolder {
 public:
  TestFolder() { platform::set_env("MYKESTRIX_HWMON_TEST_FOLDER", dir_.path().string()); }
  ~TestFolder() { platform::unset_env("MYKESTRIX_HWMON_TEST_FOLDER"); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_{"mk-hwmon-dll"};
};

std::filesystem::path test_build() { return program_folder() / MK_HWMON_TEST_FOLDER / kDll; }
std::filesystem::path product_build() { return service_program().parent_path() / "hwmon" / "v1" / kDll; }

TEST(WindowsMonitorDll, TheProductBuildReadsNoSensorsAndNoSettings) {
  TestFolder folder;  // set, and ignored by the product build
  write_file(folder.path() / "config.json", R"({"calls":{"CreateHardwareMonitor":{"fail":true}}})");
  Wrapper wrapper(product_build());
  ASSERT_TRUE(wrapper.library && wrapper.create && wrapper.get_report && wrapper.get_key_status);
  void* monitor = wrapper.create();
  ASSERT_NE(monitor, nullptr);
  wrapper.update(monitor);
  EXPECT_EQ(wrapper.report(monitor), "[]");
  // The lock keys from the keyboard's own state, with the time of the call.
  EXPECT_TRUE(std::regex_match(wrapper.key_status(monitor),
                               std::regex(R"(\{"caps_lock":(true|false),"num_lock":(true|false),)"
                                          R"("timestamp":"20\d\d-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"\})")))
      << wrapper.key_status(monitor);
  wrapper.destroy(monitor);
}

TEST(WindowsMonitorDll, TheTestBuildServesItsFixtureReportsInTurnAndScriptedKeyTexts) {
  TestFolder folder;
  write_file(folder.path() / "a.json", R"([{"Name":"first","HardwareType":0,"Sensors":[]}])");
  write_file(folder.path() / "b.json", R"([{"Name":"second","HardwareType":2,"Sensors":[]}])");
  write_file(folder.path() / "config.json",
             R"({"mode":"fixture","reports":["a.json","b.json"],"key_status":["{\"caps_lock\":true}","last"]})");
  Wrapper wrapper(test_build());
  ASSERT_TRUE(wrapper.library && wrapper.create && wrapper.get_report && wrapper.get_key_status);
  void* monitor = wrapper.create();
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(wrapper.report(monitor), R"([{"Name":"first","HardwareType":0,"Sensors":[]}])");
  wrapper.update(monitor);
  wrapper.update(monitor);  // stays on the last one
  wrapper.update(monitor);
  EXPECT_EQ(wrapper.report(monitor), R"([{"Name":"second","HardwareType":2,"Sensors":[]}])");
  EXPECT_EQ(wrapper.key_status(monitor), R"({"caps_lock":true})");
  EXPECT_EQ(wrapper.key_status(monitor), "last");
  EXPECT_EQ(wrapper.key_status(monitor), "last");
  wrapper.destroy(monitor);
}

TEST(WindowsMonitorDll, TheTestBuildFailsWhereItsSettingsSay) {
  TestFolder folder;
  write_file(folder.path() / "config.json", R"({"calls":{"CreateHardwareMonitor":{"fail":true}}})");
  Wrapper wrapper(test_build());
  ASSERT_TRUE(wrapper.library && wrapper.create);
  EXPECT_EQ(wrapper.create(), nullptr);
  // Settings it cannot read: no handle either.
  write_file(folder.path() / "config.json", R"({"mode":"no such mode"})");
  EXPECT_EQ(wrapper.create(), nullptr);
  // A live handle picks up changed settings at its next call.
  write_file(folder.path() / "config.json", R"({"mode":"fixture","report":"r.json"})");
  write_file(folder.path() / "r.json", "[1]");
  void* monitor = wrapper.create();
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(wrapper.report(monitor), "[1]");
  write_file(folder.path() / "config.json", R"({"mode":"fixture","report":"r.json","calls":{"GetReport":{"fail":true}}})");
  EXPECT_EQ(wrapper.report(monitor), "");
  wrapper.destroy(monitor);
}

// The WMI events the test build's own thread delivers.
std::mutex g_events_mutex;
std::condition_variable g_events_arrived;
std::vector<std::string> g_events;

void on_event(const char* text) {
  std::lock_guard lock(g_events_mutex);
  g_events.emplace_back(text);
  g_events_arrived.notify_all();
}

TEST(WindowsMonitorDll, InjectedWmiEventsArriveThroughTheCallbackFromTheLibrarysThread) {
  TestFolder folder;
  write_file(folder.path() / "config.json", R"({"mode":"fixture","report":"r.json"})");
  std::filesystem::create_directories(folder.path() / "events");
  Wrapper wrapper(test_build());
  ASSERT_TRUE(wrapper.library && wrapper.create && wrapper.set_callback && wrapper.start_wmi);
  void* monitor = wrapper.create();
  ASSERT_NE(monitor, nullptr);
  EXPECT_FALSE(wrapper.start_wmi(monitor)) << "started without a callback";
  ASSERT_TRUE(wrapper.set_callback(monitor, &on_event));
  ASSERT_TRUE(wrapper.start_wmi(monitor));
  // Written as a dot-file and renamed into place, so the library never takes half of it.
  write_file(folder.path() / "events" / ".e1", R"({"type":"BATTERY","data":1})");
  std::filesystem::rename(folder.path() / "events" / ".e1", folder.path() / "events" / "e1");
  {
    std::unique_lock lock(g_events_mutex);
    ASSERT_TRUE(g_events_arrived.wait_for(lock, 15s, [] { return g_events.size() >= 2; }))
        << g_events.size() << " events within 15 s";
    EXPECT_EQ(g_events[0], R"({"type":"WMI_START","data":null,"message":"WMI Event Listener Started","details":null})");
    EXPECT_EQ(g_events[1], R"({"type":"BATTERY","data":1})");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "events" / "e1")) << "a delivered event stays";
  wrapper.stop_wmi(monitor);
  // Destroy ends the library's thread: no callback after it returns.
  wrapper.destroy(monitor);
}

}  // namespace
}  // namespace mykestrix::test
