// The real helper against builds of the monitor library that lack entry points or block.
#include <gtest/gtest.h>

#include <fstream>

#include "hwmon_variants.h"
#include "platform/environment.h"
#include "tests/helper_service/helper_harness.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
namespace rq = privileged::request;
namespace rs = privileged::response;
using privileged::PrivilegedResponse;

const std::string kNoMonitor = "Required state unavailable: CreateHardwareMonitor returned a null pointer";

class HelperVariant : public ::testing::Test {
 protected:
  void start(const char* library_dir) {
    helper.emplace(harness.args({"--hwmon-dir", library_dir}), harness.machine().root());
  }
  PrivilegedResponse ask(const privileged::PrivilegedRequest& request) {
    auto reply = exchange(harness.pipe_name(), harness.token(), request);
    EXPECT_TRUE(reply.has_value()) << reply.error();
    return reply.value_or(rs::Error{"test", "no reply"});
  }
  void TearDown() override {
    if (!helper) return;
    EXPECT_EQ(ask(rq::Shutdown{}), PrivilegedResponse(rs::Ok{}));
    EXPECT_EQ(helper->wait_for_exit(10s), 0);
  }

  HelperHarness harness;
  std::optional<HelperChild> helper;
};

TEST_F(HelperVariant, WithoutGetKeyStatusTheKeysReadAsOff) {
  start(kHwmonNoKeyStatusDir);
  json::Object expected;
  expected.emplace("caps_lock", json::Value(false));
  expected.emplace("num_lock", json::Value(false));
  expected.emplace("timestamp", json::Value(std::string()));
  EXPECT_EQ(ask(rq::GetKeyStatus{}), PrivilegedResponse(rs::Json{json::Value(std::move(expected))}));
}

TEST_F(HelperVariant, WithoutGetReportNoMonitorExists) {
  start(kHwmonNoReportDir);
  EXPECT_EQ(ask(rq::StartKeyMonitor{}), PrivilegedResponse(rs::Ok{}));
  EXPECT_EQ(ask(rq::StartWmiEventListener{}), PrivilegedResponse(rs::Bool{false}));
  for (const auto& kind :
       std::vector<privileged::PrivilegedRequest>{rq::GetKeyStatus{}, rq::GetRawHardwareReport{}, rq::GetSystemStats{},
                                                  rq::StopKeyMonitor{}, rq::StopWmiEventListener{}}) {
    EXPECT_EQ(ask(kind), PrivilegedResponse(rs::Error{"PRIVILEGED_OPERATION_FAILED", kNoMonitor}))
        << privileged::request_tag(kind);
  }
}

TEST_F(HelperVariant, AHungCallTimesOutAndHoldsLaterCallsUntilItReturns) {
  harness.configure_hwmon({{"calls", {{"CreateHardwareMonitor", {{"block", false}}}}}});
  start(kHwmonBlockingDir);
  const std::string background = " ms; native monitor call is still serialized and will finish in the background";
  EXPECT_EQ(ask(rq::GetKeyStatus{}), PrivilegedResponse(rs::Error{"PRIVILEGED_OPERATION_FAILED",
                                                                  "key status timed out after 750" + background}));
  // The next call waits for the call lock the first still holds.
  harness.configure_hwmon(
      {{"calls", {{"CreateHardwareMonitor", {{"block", false}}}, {"StopKeyMonitor", {{"block", false}}}}}});
  EXPECT_EQ(ask(rq::StopKeyMonitor{}),
            PrivilegedResponse(
                rs::Error{"PRIVILEGED_OPERATION_FAILED", "key monitor stop timed out after 1000" + background}));
  // Ordinary requests are answered meanwhile.
  EXPECT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  std::ofstream(harness.hwmon_path("release")) << "";
  // Once the hung call has returned, calls go through again.
  PrivilegedResponse status = rs::Ok{};
  for (int i = 0; i < 50; ++i) {
    status = ask(rq::GetKeyStatus{});
    if (std::holds_alternative<rs::Json>(status)) break;
  }
  EXPECT_TRUE(std::holds_alternative<rs::Json>(status)) << privileged::debug_response(status);
}

TEST_F(HelperVariant, AFailedLoadIsNotTriedAgain) {
  const auto empty = harness.machine().root() / "runtime";
  std::filesystem::create_directories(empty);
  platform::set_env("MYKESTRIX_HWMON_DIR", empty.string());
  helper.emplace(harness.args(), harness.machine().root());
  platform::unset_env("MYKESTRIX_HWMON_DIR");
  EXPECT_EQ(ask(rq::GetKeyStatus{}), PrivilegedResponse(rs::Error{"PRIVILEGED_OPERATION_FAILED", kNoMonitor}));
  // The wrapper arriving later changes nothing for this helper.
  std::filesystem::copy_file(kHwmonLibraryFile, empty / "ManagedxCulmoraHardwareMonitorWrapper.dll");
  EXPECT_EQ(ask(rq::GetKeyStatus{}), PrivilegedResponse(rs::Error{"PRIVILEGED_OPERATION_FAILED", kNoMonitor}));
}

TEST_F(HelperVariant, TheConfiguredFolderWinsOverTheVariable) {
  platform::set_env("MYKESTRIX_HWMON_DIR", (harness.machine().root() / "nothing-here").string());
  start(kHwmonNoKeyStatusDir);
  platform::unset_env("MYKESTRIX_HWMON_DIR");
  EXPECT_TRUE(std::holds_alternative<rs::Json>(ask(rq::GetKeyStatus{})));
}

TEST_F(HelperVariant, AWrapperOthersCanReplaceIsNotLoaded) {
  namespace fs = std::filesystem;
  const auto shared = harness.machine().root() / "shared-runtime";
  fs::create_directories(shared);
  fs::copy_file(kHwmonLibraryFile, shared / "ManagedxCulmoraHardwareMonitorWrapper.dll");
  fs::permissions(shared, fs::perms::all);
  start(shared.c_str());
  EXPECT_EQ(ask(rq::GetKeyStatus{}), PrivilegedResponse(rs::Error{"PRIVILEGED_OPERATION_FAILED", kNoMonitor}));
  EXPECT_EQ(ask(rq::StartWmiEventListener{}), PrivilegedResponse(rs::Bool{false}));
}

}  // namespace
}  // namespace mykestrix::test
