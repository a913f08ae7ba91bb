// mykestrix-service.exe as the application meets it on Windows: a plain Win32 client pings it
// over its named pipe, the session token and the parent-only rule decide who is served, the
// instance limit, the second-instance and idle rules, the parent watchdog, a tweak's registry
// write read back by reg.exe, and the hardware-monitor DLL loaded from the folder named.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/windows/win32.h"
#include "tests/platform_windows/child.h"
#include "tests/privileged_windows/service_client.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOk = R"({"type":"ok"})";
constexpr const char* kDenied =
    R"({"type":"error","code":"PRIVILEGED_HELPER_DENIED","message":"MyKestrix service token mismatch"})";

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot write " << file;
}

std::wstring own_pid() { return std::to_wstring(::GetCurrentProcessId()); }

// A helper with a pipe name and token of its own.
struct Session {
  std::string pipe = unique_name("mk-service-test");
  std::string token = unique_name("token-7f3c");

  std::vector<std::wstring> args(std::vector<std::wstring> extra = {}) const {
    std::vector<std::wstring> all = {L"--pipe", wide(pipe), L"--token", wide(token)};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
  std::optional<std::string> send(const std::string& request_json) const {
    return exchange_line(pipe, request_line(token, request_json));
  }
};

// Asks the helper to end and expects it to.
void shut_down(const Session& session, ServiceProcess& service) {
  EXPECT_EQ(session.send(R"({"type":"shutdown"})"), kOk);
  EXPECT_EQ(service.wait_for_exit(15s), 0u) << service.output();
}

TEST(WindowsService, APlainWin32ClientWithTheTokenIsAnsweredAndAWrongTokenIsRefused) {
  Session session;
  ServiceProcess service(session.args({L"--parent-pid", own_pid()}));
  ASSERT_TRUE(service.started());
  EXPECT_EQ(session.send(R"({"type":"ping"})"), kOk) << service.output();

  const struct {
    const char* name;
    std::string token;
  } wrong[] = {{"another token", "other"}, {"empty token", ""}, {"token with one more byte", session.token + "x"}};
  for (const auto& c : wrong) {
    EXPECT_EQ(exchange_line(session.pipe, request_line(c.token, R"({"type":"ping"})")), kDenied) << c.name;
  }
  // The refusals stopped nothing.
  EXPECT_EQ(session.send(R"({"type":"ping"})"), kOk);
  shut_down(session, service);
}

TEST(WindowsService, EightClientsAtOnceAndTheNinthGetsPipeBusy) {
  Session session;
  ServiceProcess service(session.args({L"--parent-pid", own_pid()}));
  ASSERT_TRUE(service.started());
  ASSERT_EQ(session.send(R"({"type":"ping"})"), kOk) << service.output();
  std::vector<RawPipe> held;
  for (int i = 0; i < 8; ++i) {
    auto pipe = RawPipe::open(session.pipe);
    ASSERT_TRUE(pipe.has_value()) << "client " << i;
    held.push_back(std::move(*pipe));
  }
  std::uint32_t error = 0;
  EXPECT_FALSE(RawPipe::open_once(session.pipe, error).has_value());
  EXPECT_EQ(error, 231u) << "ERROR_PIPE_BUSY";
  // Each held client is still served.
  for (auto& pipe : held) {
    ASSERT_TRUE(pipe.write(request_line(session.token, R"({"type":"ping"})")));
    EXPECT_EQ(pipe.read_line(), kOk);
  }
  held.clear();
  shut_down(session, service);
}

TEST(WindowsService, ARequestFromAProcessOtherThanTheParentIsRefusedAndTheHelperEndsWithItsParent) {
  Session session;
  RunningChild parent(quoted(program_folder() / MK_PARENT_STAND_IN));
  ASSERT_TRUE(parent.started());
  ServiceProcess service(session.args({L"--parent-pid", std::to_wstring(parent.pid())}));
  ASSERT_TRUE(service.started());
  // This test is not the helper's parent: refused with the right token, and before the request
  // is read, so the shutdown it asks for has no effect.
  auto pipe = RawPipe::open(session.pipe);
  ASSERT_TRUE(pipe.has_value()) << service.output();
  const auto refused = pipe->read_line();
  ASSERT_TRUE(refused.has_value()) << service.output();
  EXPECT_EQ(nlohmann::json::parse(*refused).value("code", ""), "PRIVILEGED_HELPER_DENIED") << *refused;
  const auto shutdown = session.send(R"({"type":"shutdown"})");
  ASSERT_TRUE(shutdown.has_value());
  EXPECT_EQ(nlohmann::json::parse(*shutdown).value("code", ""), "PRIVILEGED_HELPER_DENIED") << *shutdown;
  EXPECT_FALSE(service.wait_for_exit(500ms).has_value()) << service.output();

  // The parent ends as a crash would; the watchdog notices within three checks.
  parent.kill();
  EXPECT_EQ(service.wait_for_exit(30s), 0u) << service.output();
  // Standard error is in text mode, so the line ends as Windows lines do.
  EXPECT_EQ(service.output(), "MyKestrix service parent process " + std::to_string(parent.pid()) +
                                  " was absent for 3 checks; exiting\r\n");
}

TEST(WindowsService, ASecondInstanceExitsFiveWhileTheFirstServes) {
  Session session;
  ServiceProcess first(session.args({L"--parent-pid", own_pid()}));
  ASSERT_TRUE(first.started());
  ASSERT_EQ(session.send(R"({"type":"ping"})"), kOk) << first.output();
  Session other;
  ServiceProcess second(other.args({L"--parent-pid", own_pid()}));
  EXPECT_EQ(second.wait_for_exit(30s), 5u);
  EXPECT_EQ(second.output(), "another MyKestrix service instance is already running\r\n");
  EXPECT_EQ(session.send(R"({"type":"ping"})"), kOk);
  shut_down(session, first);
}

TEST(WindowsService, WithoutAParentItEndsAfterThirtySecondsWithNothingToDo) {
  Session session;
  ServiceProcess service(session.args());
  ASSERT_TRUE(service.started());
  ASSERT_EQ(session.send(R"({"type":"ping"})"), kOk) << service.output();
  const auto last_activity = std::chrono::steady_clock::now();
  const auto code = service.wait_for_exit(90s);
  ASSERT_TRUE(code.has_value()) << "still running 90 s after the last request";
  EXPECT_EQ(*code, 0u) << service.output();
  // The rule waits out its 30 s (checked every 2 s): it does not end early.
  EXPECT_GE(std::chrono::steady_clock::now() - last_activity, 29s);
}

TEST(WindowsService, AWindowlessProgramWhoseManifestAsksForNoElevation) {
  HMODULE image = ::LoadLibraryExW(service_program().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr) << "error " << ::GetLastError();
  // The module handle of a data-file load points (with its low bits set) at the file's image.
  const auto* base = reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(image) & ~std::uintptr_t{3});
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  ASSERT_NE(found, nullptr) << "no manifest";
  const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(image, found)));
  const std::string manifest(bytes, ::SizeofResource(image, found));
  EXPECT_NE(manifest.find(R"(requestedExecutionLevel level="asInvoker")"), std::string::npos) << manifest;
  ::FreeLibrary(image);
}

// reg.exe's answer for one value of the TCP/IP parameters key.
ChildResult query_tcpip(const std::string& value) {
  return run_child(L"reg.exe query \"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\" /v " +
                   wide(value));
}

TEST(WindowsService, AGameBoostTweakIsWrittenToTheRegistryAndReverted) {
  // The revert deletes the tweak's values; a run ended half-way may have left them.
  for (const char* value : {"TCPNoDelay", "TcpDelAckTicks"}) {
    (void)run_child(L"reg.exe delete \"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\" /v " +
                    wide(value) + L" /f");
    ASSERT_NE(query_tcpip(value).exit_code, 0u) << value << " is set before the test";
  }
  Session session;
  ServiceProcess service(session.args({L"--parent-pid", own_pid()}));
  ASSERT_TRUE(service.started());
  const auto applied = session.send(R"({"type":"apply_game_boost_tweak","tweak_id":"tcp-no-delay"})");
  ASSERT_TRUE(applied.has_value()) << service.output();
  EXPECT_EQ(*applied, R"({"type":"text","value":"TCP Nagle's algorithm disabled"})");
  for (const auto& [value, shown] : {std::pair{"TCPNoDelay", "REG_DWORD    0x1"}, {"TcpDelAckTicks", "REG_DWORD    0x0"}}) {
    const auto query = query_tcpip(value);
    EXPECT_EQ(query.exit_code, 0u) << value << ": " << query.output;
    EXPECT_NE(query.output.find(std::string(value) + "    " + shown), std::string::npos) << query.output;
  }
  const auto reverted = session.send(R"({"type":"revert_game_boost_tweak","tweak_id":"tcp-no-delay"})");
  EXPECT_EQ(reverted, R"({"type":"text","value":"TCP settings restored to default"})");
  for (const char* value : {"TCPNoDelay", "TcpDelAckTicks"}) {
    EXPECT_NE(query_tcpip(value).exit_code, 0u) << value << " is still set after the revert";
  }
  shut_down(session, service);
}

// The raw report the helper reads from the library in `hwmon_dir`.
std::optional<std::string> raw_report(const std::wstring& hwmon_dir, const std::vector<std::wstring>& environment) {
  Session session;
  ServiceProcess service(session.args({L"--parent-pid", own_pid(), L"--hwmon-dir", hwmon_dir}), environment);
  if (!service.started()) return std::nullopt;
  auto reply = session.send(R"({"type":"get_raw_hardware_report"})");
  if (!reply) {
    ADD_FAILURE() << "no reply; the helper wrote: " << service.output();
    return std::nullopt;
  }
  shut_down(session, service);
  const auto parsed = nlohmann::json::parse(*reply);
  if (parsed.value("type", "") != "text") {
    ADD_FAILURE() << *reply << "\n" << service.output();
    return std::nullopt;
  }
  return parsed.at("value").get<std::string>();
}

TEST(WindowsService, TheTestBuildOfTheMonitorDllServesItsFixtureReportFromAFolderNamedOutsideTheCodePage) {
  // The library in a folder whose name the local code page cannot spell, as a user folder's
  // may be: the helper must take its command line as Unicode text.
  TempDir place("mk-hwmon-dll");
  const std::filesystem::path folder = place.path() / L"J\u00F6rg \u03A9\u4E2D";
  std::filesystem::create_directories(folder);
  const auto built = program_folder() / MK_HWMON_TEST_FOLDER / "ManagedxCulmoraHardwareMonitorWrapper.dll";
  std::filesystem::copy_file(built, folder / built.filename());

  TempDir profile("mk-hwmon-profile");
  const std::string fixture = read_file(program_folder() / MK_LAPTOP_REPORT);
  ASSERT_FALSE(fixture.empty());
  write_file(profile.path() / "report.json", fixture);
  write_file(profile.path() / "config.json", R"({"mode":"fixture","report":"report.json"})");
  const auto report = raw_report(folder.wstring(), {L"MYKESTRIX_HWMON_TEST_FOLDER=" + profile.path().wstring()});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(nlohmann::json::parse(*report), nlohmann::json::parse(fixture));
}

TEST(WindowsService, TheProductMonitorDllReadsNoSensorsAndIgnoresTheTestFolder) {
  TempDir profile("mk-hwmon-profile");
  write_file(profile.path() / "report.json", R"([{"Name":"fixture","HardwareType":0,"Sensors":[]}])");
  write_file(profile.path() / "config.json", R"({"mode":"fixture","report":"report.json"})");
  // The library beside the helper, as the product has it; the test folder means nothing to it.
  const auto report = raw_report((service_program().parent_path() / "hwmon" / "v1").wstring(),
                                 {L"MYKESTRIX_HWMON_TEST_FOLDER=" + profile.path().wstring()});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, "[]");
}

}  // namespace
}  // namespace mykestrix::test
