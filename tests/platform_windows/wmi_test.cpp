// WMI through COM against the system's own WMI (wine's here): what it says of the computer,
// the system, the processors and the processes, checked against the Win32 calls that say the
// same; the failures of bad queries and namespaces; COM on threads of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/windows/wide.h"
#include "platform/windows/win32.h"
#include "platform/wmi.h"
#include "tests/platform_windows/child.h"

namespace mykestrix::platform::wmi {
namespace {

using namespace std::chrono_literals;
using K = Variant::Kind;

constexpr std::string_view kCimv2 = "ROOT\\CIMV2";
constexpr std::string_view kStorage = "ROOT\\Microsoft\\Windows\\Storage";

// Every row of one query, or the first failure: of COM, the connection, the query or a row.
std::expected<std::vector<Row>, WmiError> query(std::string_view wmi_namespace, std::string_view wql) {
  if (auto com = initialize_com(); !com) return std::unexpected(com.error());
  auto connection = Connection::connect(wmi_namespace);
  if (!connection) return std::unexpected(connection.error());
  auto rows = connection->exec_query(wql);
  if (!rows) return std::unexpected(rows.error());
  std::vector<Row> out;
  for (;;) {
    auto row = rows->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    out.push_back(std::move(**row));
  }
}

// The one row a query must give.
Row single_row(std::string_view wql) {
  auto rows = query(kCimv2, wql);
  if (!rows) ADD_FAILURE() << wql << ": " << rows.error().to_string();
  if (!rows || rows->size() != 1) {
    ADD_FAILURE() << wql << ": " << (rows ? rows->size() : 0) << " rows, one expected";
    return Row({});
  }
  return std::move(rows->front());
}

std::string text(const Row& row, std::string_view name) {
  auto property = row.get(name);
  if (!property) return "<" + property.error().to_string() + ">";
  if (property->value.kind != K::String) return "<not a text: kind " + std::to_string(static_cast<int>(property->value.kind)) + ">";
  return property->value.text;
}

// An integer property of 8 to 32 bits, or a 64-bit one in its text form.
std::optional<std::uint64_t> number(const Row& row, std::string_view name) {
  auto property = row.get(name);
  if (!property) return std::nullopt;
  const Variant& v = property->value;
  switch (v.kind) {
    case K::I1:
    case K::I2:
    case K::I4:
    case K::I8:
      return v.integer < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(v.integer));
    case K::UI1:
    case K::UI2:
    case K::UI4:
    case K::UI8:
      return v.unsigned_;
    case K::String:
      if (v.text.empty() || v.text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      return std::stoull(v.text);
    default:
      return std::nullopt;
  }
}

// Starts a body on a thread of its own; the thread is not joined, so a body that hangs fails
// the waiting test instead of blocking it.
template <class F>
auto start_thread(F body) -> std::future<decltype(body())> {
  auto promise = std::make_shared<std::promise<decltype(body())>>();
  auto result = promise->get_future();
  std::thread([promise, body]() mutable { promise->set_value(body()); }).detach();
  return result;
}

// The thread's result, or nothing when it has not ended within the bound.
template <class T>
std::optional<T> result_of(std::future<T>& thread) {
  if (thread.wait_for(30s) != std::future_status::ready) return std::nullopt;
  return thread.get();
}

TEST(WindowsWmi, ComputerSystemNameIsTheComputerName) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(::GetComputerNameW(name, &size));
  const Row row = single_row("SELECT Name FROM Win32_ComputerSystem");
  EXPECT_EQ(text(row, "Name"), windows::from_wide(std::wstring_view(name, size)));
  EXPECT_EQ(text(row, "name"), text(row, "NAME")) << "property names compare without letter case";
  const auto missing = row.get("Manufacturer");
  ASSERT_FALSE(missing) << "only the selected properties come back";
  EXPECT_EQ(missing.error().hresult, WBEM_E_NOT_FOUND);
}

TEST(WindowsWmi, OperatingSystemFieldsAreThoseOfTheSystem) {
  const Row row = single_row(
      "SELECT Caption, Version, BuildNumber, OSArchitecture, TotalVisibleMemorySize, FreePhysicalMemory, "
      "RegisteredUser FROM Win32_OperatingSystem");
  // The system's own version, which RtlGetVersion reports unaltered by compatibility shims.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(rtl_get_version, nullptr);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_EQ(rtl_get_version(&version), 0);
  EXPECT_EQ(text(row, "BuildNumber"), std::to_string(version.dwBuildNumber));
  EXPECT_TRUE(text(row, "Version").starts_with(std::to_string(version.dwMajorVersion) + "." +
                                               std::to_string(version.dwMinorVersion) + "."))
      << text(row, "Version");
  EXPECT_FALSE(text(row, "Caption").empty());
  EXPECT_EQ(text(row, "OSArchitecture"), "64-bit");
  ASSERT_TRUE(row.get("RegisteredUser")) << "selected, so present, even when empty";

  // The memory sizes are in KiB, 64-bit, so they travel as text.
  const auto total = number(row, "TotalVisibleMemorySize");
  const auto free = number(row, "FreePhysicalMemory");
  ASSERT_TRUE(total && free) << text(row, "TotalVisibleMemorySize") << " / " << text(row, "FreePhysicalMemory");
  EXPECT_EQ(row.get("TotalVisibleMemorySize")->cim_type, CimType::UInt64);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  ASSERT_TRUE(::GlobalMemoryStatusEx(&memory));
  const double system_kib = static_cast<double>(memory.ullTotalPhys) / 1024.0;
  EXPECT_NEAR(static_cast<double>(*total), system_kib, system_kib / 100.0);
  EXPECT_LE(*free, *total);
}

TEST(WindowsWmi, ProcessorRowsCountTheLogicalProcessors) {
  auto rows = query(kCimv2, "SELECT Name, NumberOfCores, NumberOfLogicalProcessors, MaxClockSpeed FROM Win32_Processor");
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_FALSE(rows->empty());
  std::uint64_t logical = 0;
  for (const Row& row : *rows) {
    EXPECT_FALSE(text(row, "Name").empty());
    const auto cores = number(row, "NumberOfCores");
    const auto threads = number(row, "NumberOfLogicalProcessors");
    ASSERT_TRUE(cores && threads);
    EXPECT_GE(*threads, *cores);
    logical += *threads;
    EXPECT_GT(number(row, "MaxClockSpeed").value_or(0), 0u);
  }
  EXPECT_EQ(logical, ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

TEST(WindowsWmi, ProcessesListThisTestAndItsChildWithItsParent) {
  const DWORD self = ::GetCurrentProcessId();
  const Row me = single_row("SELECT ProcessId, ParentProcessId, Name FROM Win32_Process WHERE ProcessId = " +
                            std::to_string(self));
  EXPECT_EQ(text(me, "Name"), "mk_platform_windows_tests.exe");
  EXPECT_EQ(number(me, "ProcessId"), self);
  EXPECT_TRUE(number(me, "ParentProcessId").has_value());

  test::RunningChild child(test::quoted(test::program_folder() / L"mk_platform_windows_process_peer.exe") +
                           L" sleep");
  ASSERT_TRUE(child.started());
  const Row row = single_row("SELECT ProcessId, ParentProcessId, Name FROM Win32_Process WHERE ProcessId = " +
                             std::to_string(child.pid()));
  EXPECT_EQ(text(row, "Name"), "mk_platform_windows_process_peer.exe");
  EXPECT_EQ(number(row, "ParentProcessId"), self);
}

TEST(WindowsWmi, BadQueriesGiveInvalidQuery) {
  for (const std::string_view wql :
       {"SELECT FROM WHERE", "SELEKT * FROM Win32_Process", "SELECT Name FROM Win32_ComputerSystem WHERE"}) {
    SCOPED_TRACE(wql);
    auto rows = query(kCimv2, wql);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().hresult, WBEM_E_INVALID_QUERY);
    EXPECT_EQ(rows.error().to_string(), "Invalid query (HRESULT 0x80041017)");
  }
}

TEST(WindowsWmi, UnknownClassGivesInvalidClass_WineAnswersItWithNoRows) {
  auto rows = query(kCimv2, "SELECT Name FROM Win32_NoSuchClassOfMyKestrix");
  if (rows && rows->empty()) {
    GTEST_SKIP() << "wine 8 answers a query of a class it does not know with an empty result, not "
                    "WBEM_E_INVALID_CLASS; the error's text form is checked with the namespace case";
  }
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().hresult, WBEM_E_INVALID_CLASS);
  EXPECT_EQ(rows.error().to_string(), "Invalid class (HRESULT 0x80041010)");
}

TEST(WindowsWmi, NamespacesTheInventoriesUseConnectAndUnknownOnesAreRefused) {
  ASSERT_TRUE(initialize_com());
  for (const std::string_view name : {kCimv2, kStorage}) {
    auto connection = Connection::connect(name);
    EXPECT_TRUE(connection) << name << ": " << connection.error().to_string();
  }
  for (const std::string_view name : {"ROOT\\NoSuchNamespaceOfMyKestrix", "ROOT\\CIMV2\\NoSuchChild"}) {
    SCOPED_TRACE(name);
    auto connection = Connection::connect(name);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().hresult, WBEM_E_INVALID_NAMESPACE);
    EXPECT_EQ(connection.error().to_string(), "Invalid namespace (HRESULT 0x8004100E)");
  }
}

// The threads query one after the other: wine's in-process WMI provider refills its class
// tables without a lock, and two queries at the same time there corrupt each other (seen as
// wrong values and hangs). Windows answers from its own service.
TEST(WindowsWmi, EachThreadJoinsComOfItsOwn) {
  const Row here = single_row("SELECT Name FROM Win32_ComputerSystem");
  for (int i = 0; i < 2; ++i) {
    auto thread = start_thread([]() -> std::string {
      // Asking twice on one thread passes: the thread stays in its apartment.
      if (auto com = initialize_com(); !com) return "<" + com.error().to_string() + ">";
      auto rows = query(kCimv2, "SELECT Name FROM Win32_ComputerSystem");
      if (!rows) return "<" + rows.error().to_string() + ">";
      return rows->size() == 1 ? text(rows->front(), "Name") : "<" + std::to_string(rows->size()) + " rows>";
    });
    const auto name = result_of(thread);
    ASSERT_TRUE(name) << "the thread's query did not end within 30 s";
    EXPECT_EQ(*name, text(here, "Name"));
  }
}

TEST(WindowsWmi, AThreadInASingleThreadedApartmentIsRefused) {
  auto thread = start_thread([]() -> std::optional<std::uint32_t> {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 0;
    auto com = initialize_com();
    ::CoUninitialize();
    if (com) return std::nullopt;
    return com.error().hresult;
  });
  const auto answer = result_of(thread);
  ASSERT_TRUE(answer) << "the thread did not end within 30 s";
  ASSERT_TRUE(*answer) << "a thread in another apartment must not pass";
  EXPECT_EQ(**answer, static_cast<std::uint32_t>(RPC_E_CHANGED_MODE));
}

test::ChildResult run_wmi_peer(const wchar_t* mode) {
  return test::run_child(test::quoted(test::program_folder() / L"mk_platform_windows_wmi_peer.exe") + L" " + mode);
}

TEST(WindowsWmi, SecuritySetByTheHostBeforeIsKept) {
  const auto run = run_wmi_peer(L"host-first");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_EQ(run.output.substr(0, 2), "ok") << run.output;
}

TEST(WindowsWmi, TheFirstInitialisationSetsTheProcessSecurity_NotShownUnderWineWhichAcceptsEveryLaterCall) {
  const auto run = run_wmi_peer(L"facility-first");
  if (run.exit_code == 3) {
    GTEST_SKIP() << "wine 8's CoInitializeSecurity answers S_OK to every call, never RPC_E_TOO_LATE, so "
                    "whether the facility set the security cannot be seen; SecuritySetByTheHostBeforeIsKept "
                    "checks that a security set before passes";
  }
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_EQ(run.output.substr(0, 2), "ok") << run.output;
}

TEST(WindowsWmi, ValuesArriveInTheirVariantForms) {
  struct Case {
    std::string wql;
    std::string property;
    K kind;
    CimType cim;
    bool is_array;
  };
  const Case cases[] = {
      {"SELECT Name FROM Win32_ComputerSystem", "Name", K::String, CimType::String, false},
      {"SELECT TotalPhysicalMemory FROM Win32_ComputerSystem", "TotalPhysicalMemory", K::String, CimType::UInt64,
       false},
      {"SELECT LastBootUpTime FROM Win32_OperatingSystem", "LastBootUpTime", K::String, CimType::DateTime, false},
      {"SELECT Primary FROM Win32_OperatingSystem", "Primary", K::Bool, CimType::Boolean, false},
      {"SELECT CurrentTimeZone FROM Win32_OperatingSystem", "CurrentTimeZone", K::I2, CimType::SInt16, false},
      {"SELECT OSLanguage FROM Win32_OperatingSystem", "OSLanguage", K::I4, CimType::UInt32, false},
      {"SELECT Architecture FROM Win32_Processor", "Architecture", K::I4, CimType::UInt16, false},
      {"SELECT SystemBiosMajorVersion FROM Win32_BIOS", "SystemBiosMajorVersion", K::UI1, CimType::UInt8, false},
      {"SELECT UniqueId FROM Win32_Processor", "UniqueId", K::Null, CimType::String, false},
      {"SELECT ChassisTypes FROM Win32_SystemEnclosure", "ChassisTypes", K::Array, CimType::UInt16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wql);
    auto rows = query(kCimv2, c.wql);
    ASSERT_TRUE(rows) << rows.error().to_string();
    ASSERT_FALSE(rows->empty());
    const auto property = rows->front().get(c.property);
    ASSERT_TRUE(property) << property.error().to_string();
    EXPECT_EQ(property->value.kind, c.kind);
    EXPECT_EQ(property->cim_type, c.cim);
    EXPECT_EQ(property->is_array, c.is_array);
  }

  // What the values say.
  const Row os = single_row("SELECT LastBootUpTime, OSLanguage, Primary FROM Win32_OperatingSystem");
  const std::string boot = text(os, "LastBootUpTime");
  ASSERT_GE(boot.size(), 22u) << boot;  // yyyymmddHHMMSS.mmmmmmsUUU
  EXPECT_EQ(boot[14], '.') << boot;
  EXPECT_EQ(boot.substr(0, 14).find_first_not_of("0123456789"), std::string::npos) << boot;
  EXPECT_EQ(number(os, "OSLanguage"), ::GetSystemDefaultUILanguage());
  EXPECT_TRUE(os.get("Primary")->value.boolean);

  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  const Row cpu = single_row("SELECT Architecture FROM Win32_Processor WHERE DeviceId = 'CPU0'");
  EXPECT_EQ(number(cpu, "Architecture"), system.wProcessorArchitecture);

  const Row enclosure = single_row("SELECT ChassisTypes FROM Win32_SystemEnclosure");
  const Variant chassis = enclosure.get("ChassisTypes")->value;
  ASSERT_FALSE(chassis.array.empty());
  for (const Variant& element : chassis.array) {
    EXPECT_EQ(element.kind, K::I4) << "each element in the form of a single value";
    EXPECT_GE(element.integer, 1);
  }
}

}  // namespace
}  // namespace mykestrix::platform::wmi
