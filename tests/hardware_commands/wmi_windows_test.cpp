// get_wmic_info and get_storage_info through mykestrix-invoke.exe on the system's own WMI
// (wine's here): the values checked against the Win32 calls that say the same. A class the
// system cannot answer with every selected property (wine lacks some) gives its record with
// every field null, or an empty list, and a warning; the command still answers.
#include <algorithm>
#include <cstdint>
#include <set>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/windows/wide.h"
#include "platform/windows/win32.h"
#include "platform/wmi.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::hardware {
namespace {

using nlohmann::ordered_json;

struct ClassQuery {
  std::string member;  // the inventory's key
  std::string wmi_class;
  std::vector<std::string> fields;  // the record's order
  bool single;                      // one record (the first row), else a list
};

const std::vector<ClassQuery>& inventory_classes() {
  static const std::vector<ClassQuery> classes{
      {"system",
       "Win32_ComputerSystem",
       {"Manufacturer", "Model", "Name", "SystemType", "TotalPhysicalMemory", "UserName", "SystemSKUNumber"},
       true},
      {"os",
       "Win32_OperatingSystem",
       {"Caption", "Version", "BuildNumber", "OSArchitecture", "TotalVisibleMemorySize", "FreePhysicalMemory",
        "RegisteredUser"},
       true},
      {"cpu",
       "Win32_Processor",
       {"Name", "NumberOfCores", "NumberOfLogicalProcessors", "MaxClockSpeed", "LoadPercentage", "SocketDesignation"},
       true},
      {"gpu", "Win32_VideoController", {"Name", "AdapterRAM", "DriverVersion", "VideoProcessor"}, false},
      {"bios", "Win32_BIOS", {"Manufacturer", "SerialNumber", "Version", "Name", "ReleaseDate"}, true},
      {"disks", "Win32_DiskDrive", {"Index", "Model", "Size", "InterfaceType", "MediaType", "FirmwareRevision"}, false},
      {"memory",
       "Win32_PhysicalMemory",
       {"Capacity", "Speed", "DeviceLocator", "ConfiguredClockSpeed", "Manufacturer", "PartNumber", "SMBIOSMemoryType"},
       false},
  };
  return classes;
}

// Whether the system answers one property of a class: the query runs and every row holds the
// property (wine runs a query of a property it lacks and leaves the property out of its rows).
bool answers_property(std::string_view wmi_namespace, const std::string& wmi_class, const std::string& property) {
  namespace wmi = platform::wmi;
  if (!wmi::initialize_com()) return false;
  auto connection = wmi::Connection::connect(wmi_namespace);
  if (!connection) return false;
  auto rows = connection->exec_query("SELECT " + property + " FROM " + wmi_class);
  if (!rows) return false;
  for (;;) {
    auto row = rows->next();
    if (!row) return false;
    if (!*row) return true;
    if (!(*row)->get(property)) return false;
  }
}

// Whether the system can answer every selected property of the class: the inventory reads a
// class whole or not at all.
bool answers_whole(const ClassQuery& q) {
  return std::all_of(q.fields.begin(), q.fields.end(),
                     [&](const std::string& f) { return answers_property("ROOT\\CIMV2", q.wmi_class, f); });
}

std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

std::string computer_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return {};
  return platform::windows::from_wide(std::wstring_view(name, size));
}

std::string user_name() {
  wchar_t name[256];
  DWORD size = 256;
  if (!::GetUserNameW(name, &size) || size == 0) return {};
  return platform::windows::from_wide(std::wstring_view(name, size - 1));
}

std::uint64_t total_physical_memory() {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  return ::GlobalMemoryStatusEx(&memory) ? memory.ullTotalPhys : 0;
}

OSVERSIONINFOW system_version() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (rtl_get_version) rtl_get_version(&version);
  return version;
}

bool all_null(const ordered_json& record) {
  return std::all_of(record.begin(), record.end(), [](const ordered_json& v) { return v.is_null(); });
}

bool starts_with_digits(const ordered_json& value, std::size_t count) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() >= count && std::all_of(text.begin(), text.begin() + static_cast<long>(count),
                                             [](char c) { return c >= '0' && c <= '9'; });
}

// The values of a class the system answered whole, against the system's own calls.
void check_values(const std::string& member, const ordered_json& value) {
  SCOPED_TRACE(member + ": " + value.dump());
  const double memory = static_cast<double>(total_physical_memory());
  if (member == "system") {
    EXPECT_EQ(value["Name"], computer_name());
    ASSERT_TRUE(value["UserName"].is_string());
    EXPECT_TRUE(value["UserName"].get<std::string>().ends_with("\\" + user_name()));
    ASSERT_TRUE(value["TotalPhysicalMemory"].is_number_unsigned());
    EXPECT_NEAR(value["TotalPhysicalMemory"].get<double>(), memory, memory / 20.0);
  } else if (member == "os") {
    const OSVERSIONINFOW version = system_version();
    EXPECT_EQ(value["BuildNumber"], std::to_string(version.dwBuildNumber));
    ASSERT_TRUE(value["Version"].is_string());
    EXPECT_TRUE(value["Version"].get<std::string>().starts_with(std::to_string(version.dwMajorVersion) + "." +
                                                                std::to_string(version.dwMinorVersion) + "."));
    EXPECT_EQ(value["OSArchitecture"], "64-bit");
    ASSERT_TRUE(value["Caption"].is_string());
    EXPECT_FALSE(value["Caption"].get<std::string>().empty());
    EXPECT_TRUE(value["RegisteredUser"].is_string()) << "selected, so present, even when empty";
    // KiB, as WMI gives them, not converted.
    ASSERT_TRUE(value["TotalVisibleMemorySize"].is_number_unsigned());
    ASSERT_TRUE(value["FreePhysicalMemory"].is_number_unsigned());
    EXPECT_NEAR(value["TotalVisibleMemorySize"].get<double>(), memory / 1024.0, memory / 1024.0 / 100.0);
    EXPECT_LE(value["FreePhysicalMemory"].get<std::uint64_t>(), value["TotalVisibleMemorySize"].get<std::uint64_t>());
  } else if (member == "cpu") {
    ASSERT_TRUE(value["NumberOfLogicalProcessors"].is_number_unsigned());
    EXPECT_LE(value["NumberOfLogicalProcessors"].get<std::uint64_t>(), ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    EXPECT_GE(value["NumberOfLogicalProcessors"].get<std::uint64_t>(), value["NumberOfCores"].get<std::uint64_t>());
  } else if (member == "bios") {
    ASSERT_TRUE(value["Manufacturer"].is_string());
    EXPECT_FALSE(value["Manufacturer"].get<std::string>().empty());
    // The date text is WMI's own: the pages read its first eight digits.
    EXPECT_TRUE(starts_with_digits(value["ReleaseDate"], 8));
  } else if (member == "gpu") {
    for (const auto& controller : value) EXPECT_TRUE(controller["Name"].is_string());
  } else if (member == "disks") {
    std::set<std::uint64_t> indexes;
    for (const auto& disk : value) {
      ASSERT_TRUE(disk["Index"].is_number_unsigned());
      EXPECT_TRUE(indexes.insert(disk["Index"].get<std::uint64_t>()).second) << "each disk once";
      EXPECT_GT(disk["Size"].get<std::uint64_t>(), 0u);
    }
  } else if (member == "memory") {
    std::uint64_t installed = 0;
    for (const auto& module : value) installed += module["Capacity"].get<std::uint64_t>();
    // What the system sees of its memory is at most what is installed.
    if (!value.empty()) {
      EXPECT_GE(static_cast<double>(installed), memory * 0.95);
    }
  }
}

// The fallback's form of a Win32_DiskDrive row.
ordered_json fallback_disk(const ordered_json& row) {
  const auto text_or_unknown = [](const ordered_json& v) {
    if (!v.is_string()) return std::string("Unknown");
    std::string t = v.get<std::string>();
    t.erase(t.find_last_not_of(" \t\r\n") + 1);
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    return t.empty() ? std::string("Unknown") : t;
  };
  ordered_json d = ordered_json::object();
  d["device_id"] = row["Index"];
  d["operational_status"] = "OK";
  d["health_status"] = "Healthy";
  d["model"] = text_or_unknown(row["Model"]);
  d["firmware_version"] = text_or_unknown(row["FirmwareRevision"]);
  d["bus_type"] = text_or_unknown(row["InterfaceType"]);
  d["media_type"] = text_or_unknown(row["MediaType"]);
  d["size"] = row["Size"].is_null() ? ordered_json(0) : row["Size"];
  return d;
}

// One run, the two commands one after the other: wine's in-process WMI provider corrupts two
// queries that run at the same time in one process.
TEST(WmiInvokeWindows, TheInventoriesAnswerFromTheSystemsWmiAndWhatItLacksIsNull) {
  // Wine starts its desktop process from the first process that needs it (its video
  // controllers do) and hands it that process's standard error: started from the harness, it
  // would hold the harness's output pipe open after the harness ended. Started from here, it
  // holds only this test's.
  ASSERT_NE(::GetDesktopWindow(), nullptr);
  test::InvokeOptions options;
  options.args = {"--timeout", "60000", "get_wmic_info", "{}", "get_storage_info", "{}"};
  // Within the test program's own limit, so that a harness that hangs is reported as such.
  options.time_limit = std::chrono::seconds(90);
  const auto run = test::run_invoke(options);
  EXPECT_EQ(run.code, 0u) << run.err;
  ASSERT_EQ(run.answer_texts.size(), 2u) << run.out << run.err;
  const auto inventory_line = ordered_json::parse(run.answer_texts[0]);
  ASSERT_TRUE(inventory_line.contains("ok")) << run.answer_texts[0];
  const ordered_json& inventory = inventory_line["ok"];
  std::vector<std::string> members;
  for (const auto& q : inventory_classes()) members.push_back(q.member);
  EXPECT_EQ(keys_of(inventory), members);

  for (const auto& q : inventory_classes()) {
    SCOPED_TRACE(q.wmi_class);
    const ordered_json& value = inventory[q.member];
    const bool whole = answers_whole(q);
    const std::string warning = "WMI query failed for " + q.wmi_class + ": ";
    if (q.single) {
      ASSERT_TRUE(value.is_object()) << value.dump();
      EXPECT_EQ(keys_of(value), q.fields) << "every field, in the record's order";
      if (!whole) {
        EXPECT_TRUE(all_null(value)) << value.dump();
        EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
      }
    } else {
      ASSERT_TRUE(value.is_array()) << value.dump();
      for (const auto& row : value) EXPECT_EQ(keys_of(row), q.fields) << row.dump();
      if (!whole) {
        EXPECT_TRUE(value.empty()) << value.dump();
        EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
      }
    }
    if (whole) {
      EXPECT_EQ(run.err.find(warning), std::string::npos) << run.err;
      check_values(q.member, value);
    }
  }
  // Wine answers the operating system whole: there is always something the values are checked on.
  EXPECT_TRUE(answers_whole(inventory_classes()[1]));

  const auto storage_line = ordered_json::parse(run.answer_texts[1]);
  ASSERT_TRUE(storage_line.contains("ok")) << run.answer_texts[1];
  const ordered_json& storage = storage_line["ok"];
  EXPECT_EQ(keys_of(storage), std::vector<std::string>{"disks"});
  ASSERT_TRUE(storage["disks"].is_array());
  const bool storage_namespace = run.err.find("Falling back to Win32_DiskDrive") == std::string::npos;
  if (storage_namespace) {
    // The storage namespace's disks, in their record's form.
    ASSERT_TRUE(answers_property("ROOT\\Microsoft\\Windows\\Storage", "MSFT_PhysicalDisk", "DeviceId"));
    EXPECT_FALSE(storage["disks"].empty()) << "the namespace is used only when it lists a disk";
    for (const auto& disk : storage["disks"]) {
      EXPECT_EQ(keys_of(disk), (std::vector<std::string>{"device_id", "operational_status", "health_status", "model",
                                                          "firmware_version", "bus_type", "media_type", "size"}));
      EXPECT_TRUE(disk["model"].is_string() && !disk["model"].get<std::string>().empty()) << disk.dump();
    }
  } else {
    // The fallback reads the same Win32_DiskDrive rows the hardware inventory gave.
    ordered_json expected = ordered_json::array();
    for (const auto& row : inventory["disks"]) expected.push_back(fallback_disk(row));
    EXPECT_EQ(storage["disks"], expected);
  }
}

}  // namespace
}  // namespace mykestrix::hardware
