// The device inventory over WMI classes of a test machine profile.
#include <gtest/gtest.h>

#include "tests/support/test_machine.h"
#include "tests/wmi_events/log_capture.h"
#include "wmi/devices/device_info.h"

namespace mykestrix::wmi {
namespace {

using nlohmann::json;

const json kEntitySchema = {
    {"Name", "string"},      {"DeviceID", "string"}, {"HardwareID", "string[]"},          {"Manufacturer", "string"},
    {"ClassGuid", "string"}, {"Status", "string"},   {"ConfigManagerErrorCode", "uint32"}};
const json kDriverSchema = {{"DeviceID", "string"},           {"DriverVersion", "string"}, {"DriverDate", "string"},
                            {"DriverProviderName", "string"}, {"DeviceName", "string"},    {"Manufacturer", "string"}};

void write_class(const test::TestMachine& machine, const std::string& name, const json& schema, const json& instances) {
  machine.write_file("wmi/ROOT/CIMV2/" + name + ".json", json{{"properties", schema}, {"instances", instances}}.dump());
}

void write_failures(const test::TestMachine& machine, const json& failures) {
  machine.write_file("wmi/failures.json", failures.dump());
}

std::string answer(bool filter) {
  auto entries = query_device_inventory(filter);
  if (!entries) return "error: " + entries.error().to_string();
  return device_inventory_json(*entries).dump();
}

class DeviceInventory : public ::testing::Test {
 protected:
  void SetUp() override {
    write_class(machine_, "Win32_PnPEntity", kEntitySchema,
                json::array({
                    // Joined with a driver row in capitals; the full mapping makes ß into SS.
                    {{"Name", "Straße Touchpad"},
                     {"DeviceID", "hid\\vid_06cb&pid_straße\\1"},
                     {"HardwareID", {"HID\\VID_06CB&PID_CE26", "HID\\VID_06CB"}},
                     {"Manufacturer", "Synaptics"},
                     {"ClassGuid", "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}"},
                     {"Status", "OK"},
                     {"ConfigManagerErrorCode", 0}},
                    // No name, no manufacturer: both come from the later of two driver rows.
                    {{"DeviceID", "PCI\\VEN_8086&DEV_A0F0\\3"}, {"Status", "Error"}, {"ConfigManagerErrorCode", 28}},
                    // A Microsoft driver, in another letter case.
                    {{"Name", "HID Keyboard"}, {"DeviceID", "HID\\KBD\\0"}, {"HardwareID", {"HID_DEVICE"}}},
                    // No driver row at all.
                    {{"Name", "Unknown gadget"}, {"DeviceID", "USB\\VID_1234\\9"}},
                    // Neither a name nor a driver.
                    {{"DeviceID", "ROOT\\NONAME\\0"}},
                    // No device ID: never answered.
                    {{"Name", "Ghost"}},
                }));
    write_class(
        machine_, "Win32_PnPSignedDriver", kDriverSchema,
        json::array({
            {{"DeviceID", "HID\\VID_06CB&PID_STRASSE\\1"},
             {"DriverVersion", "19.5.35.6"},
             {"DriverDate", "20230412000000.******+000"},
             {"DriverProviderName", "Synaptics"},
             {"DeviceName", "Driver name"},
             {"Manufacturer", "Driver maker"}},
            {{"DeviceID", "pci\\ven_8086&dev_a0f0\\3"}, {"DeviceName", "Old row"}, {"DriverProviderName", "Old"}},
            {{"DeviceID", "PCI\\VEN_8086&DEV_A0F0\\3"},
             {"DriverVersion", "30.100.2031.2"},
             {"DeviceName", "Intel(R) Wi-Fi 6 AX201 160MHz"},
             {"Manufacturer", "Intel Corporation"},
             {"DriverProviderName", "Intel"}},
            {{"DeviceID", "HID\\KBD\\0"},
             {"DriverVersion", "10.0.22621.1"},
             {"DriverProviderName", "MICROSOFT Corporation"}},
            {{"DriverVersion", "1.0"}, {"DriverProviderName", "No device"}},
        }));
  }
  test::TestMachine machine_;
};

const std::string kTouchpad =
    R"({"Name":"Straße Touchpad","DeviceID":"hid\\vid_06cb&pid_straße\\1","HardwareID":["HID\\VID_06CB&PID_CE26","HID\\VID_06CB"],"Manufacturer":"Synaptics","ClassGuid":"{745a17a0-74d3-11d0-b6fe-00a0c90f57da}","DriverVersion":"19.5.35.6","DriverDate":"20230412000000.******+000","DriverProviderName":"Synaptics","Status":"OK","ConfigManagerErrorCode":0})";
const std::string kWifi =
    R"({"Name":"Intel(R) Wi-Fi 6 AX201 160MHz","DeviceID":"PCI\\VEN_8086&DEV_A0F0\\3","HardwareID":[],"Manufacturer":"Intel Corporation","ClassGuid":null,"DriverVersion":"30.100.2031.2","DriverDate":null,"DriverProviderName":"Intel","Status":"Error","ConfigManagerErrorCode":28})";
const std::string kKeyboard =
    R"({"Name":"HID Keyboard","DeviceID":"HID\\KBD\\0","HardwareID":["HID_DEVICE"],"Manufacturer":null,"ClassGuid":null,"DriverVersion":"10.0.22621.1","DriverDate":null,"DriverProviderName":"MICROSOFT Corporation","Status":null,"ConfigManagerErrorCode":null})";
const std::string kGadget =
    R"({"Name":"Unknown gadget","DeviceID":"USB\\VID_1234\\9","HardwareID":[],"Manufacturer":null,"ClassGuid":null,"DriverVersion":null,"DriverDate":null,"DriverProviderName":null,"Status":null,"ConfigManagerErrorCode":null})";
const std::string kNoName =
    R"({"Name":null,"DeviceID":"ROOT\\NONAME\\0","HardwareID":[],"Manufacturer":null,"ClassGuid":null,"DriverVersion":null,"DriverDate":null,"DriverProviderName":null,"Status":null,"ConfigManagerErrorCode":null})";

TEST_F(DeviceInventory, JoinsDriversWithoutRegardToCaseInEnumerationOrder) {
  EXPECT_EQ(answer(false), "[" + kTouchpad + "," + kWifi + "," + kKeyboard + "," + kGadget + "," + kNoName + "]");
}

TEST_F(DeviceInventory, MicrosoftFilterDropsMicrosoftDriversAndNamelessDevices) {
  EXPECT_EQ(answer(true), "[" + kTouchpad + "," + kWifi + "," + kGadget + "]");
}

TEST_F(DeviceInventory, ProviderNamesTheFilterMatches) {
  // Only the keyboard has a driver row now; the other named devices stay.
  const std::string touchpad_alone =
      R"({"Name":"Straße Touchpad","DeviceID":"hid\\vid_06cb&pid_straße\\1","HardwareID":["HID\\VID_06CB&PID_CE26","HID\\VID_06CB"],"Manufacturer":"Synaptics","ClassGuid":"{745a17a0-74d3-11d0-b6fe-00a0c90f57da}","DriverVersion":null,"DriverDate":null,"DriverProviderName":null,"Status":"OK","ConfigManagerErrorCode":0})";
  for (const std::string provider : {"Microsoft", "microsoft", "MicroSoft Corporation", "Provided by MICROSOFT"}) {
    write_class(machine_, "Win32_PnPSignedDriver", kDriverSchema,
                json::array({{{"DeviceID", "HID\\KBD\\0"}, {"DriverProviderName", provider}}}));
    EXPECT_EQ(answer(true), "[" + touchpad_alone + "," + kGadget + "]") << provider;
  }
}

TEST_F(DeviceInventory, UnreadableClassesAndFailedCalls) {
  struct Case {
    std::string name;
    json failures;
    std::string answer;
  };
  const std::vector<Case> cases{
      {"devices cannot be queried", {{"query", {{"Win32_PnPEntity", {{"hresult", "0x80041010"}}}}}}, "[]"},
      {"device rows break off",
       {{"enumerate", {{"Win32_PnPEntity", {{"after", 1}, {"hresult", "0x80041001"}}}}}},
       "[]"},
      {"COM fails",
       {{"com", {{"hresult", "0x80004005"}, {"message", "COM is down"}}}},
       "error: Failed to initialize COM library: COM is down (HRESULT 0x80004005)"},
      {"namespace fails",
       {{"connect", {{"ROOT\\CIMV2", {{"hresult", "0x8004100E"}, {"message", "Invalid namespace"}}}}}},
       "error: Failed to initialize WMI connection: Invalid namespace (HRESULT 0x8004100E)"},
  };
  for (const auto& c : cases) {
    write_failures(machine_, c.failures);
    EXPECT_EQ(answer(false), c.answer) << c.name;
  }
}

TEST_F(DeviceInventory, WithoutDriversEveryEntryHasNullDriverFields) {
  test::LogCapture log;
  write_failures(machine_, {{"query", {{"Win32_PnPSignedDriver", {{"hresult", "0x80041010"}}}}}});
  auto entries = query_device_inventory(false);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 5u);
  for (const auto& e : *entries) {
    EXPECT_FALSE(e.DriverVersion || e.DriverDate || e.DriverProviderName) << e.DeviceID;
  }
  EXPECT_FALSE((*entries)[1].Name) << "without its driver row the Wi-Fi device has no name";
  EXPECT_EQ(log.count("mykestrix_lib::wmi::wmi_info", "WARN",
                      "WMI query failed for Win32_PnPSignedDriver: Invalid class (HRESULT 0x80041010)"),
            1u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("Win32_PnPEntity"), std::string::npos) << line;
}

TEST_F(DeviceInventory, ARowThatCannotBeReadEmptiesItsClass) {
  auto rows = json::array({{{"Name", "A"}, {"DeviceID", "X\\1"}, {"HardwareID", "not a list"}}});
  write_class(machine_, "Win32_PnPEntity", kEntitySchema, rows);
  EXPECT_EQ(answer(false), "[]");
  rows = json::array({{{"Name", "A"}, {"DeviceID", "X\\1"}, {"HardwareID", {"ok", 5}}}});
  write_class(machine_, "Win32_PnPEntity", kEntitySchema, rows);
  EXPECT_EQ(answer(false), "[]");
}

TEST(DeviceKey, FullUnicodeUpperCase) {
  EXPECT_EQ(device_key("usb\\vid_ß"), "USB\\VID_SS");
  EXPECT_EQ(device_key("ﬁ-ǆ-ı"), "FI-Ǆ-I");
  EXPECT_EQ(device_key("PCI\\VEN_8086"), "PCI\\VEN_8086");
}

}  // namespace
}  // namespace mykestrix::wmi
