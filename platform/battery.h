#pragma once
// The battery class interface as Windows offers it: the set of present battery device
// interfaces (SetupAPI), each opened as a device that answers the three battery I/O
// controls: the tag, the information levels and the status. Values and flags keep the
// units and numbers of the Windows structures (mWh, mV, mW, tenths of a kelvin).
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/sys_error.h"

namespace mykestrix::platform::battery {

// BATTERY_INFORMATION.Capabilities
inline constexpr std::uint32_t BATTERY_CAPACITY_RELATIVE = 0x40000000;
// BATTERY_STATUS.PowerState
inline constexpr std::uint32_t BATTERY_POWER_ON_LINE = 0x00000001;
inline constexpr std::uint32_t BATTERY_DISCHARGING = 0x00000002;
inline constexpr std::uint32_t BATTERY_CHARGING = 0x00000004;
inline constexpr std::uint32_t BATTERY_CRITICAL = 0x00000008;
// Values a battery reports when it does not know them.
inline constexpr std::uint32_t BATTERY_UNKNOWN_CAPACITY = 0xFFFFFFFF;
inline constexpr std::uint32_t BATTERY_UNKNOWN_VOLTAGE = 0xFFFFFFFF;
inline constexpr std::int32_t BATTERY_UNKNOWN_RATE = static_cast<std::int32_t>(0x80000000u);

// BATTERY_INFORMATION
struct BatteryInformation {
  std::uint32_t capabilities = 0;
  std::uint8_t technology = 0;
  std::array<char, 4> chemistry{};
  std::uint32_t designed_capacity = 0;
  std::uint32_t full_charged_capacity = 0;
  std::uint32_t default_alert1 = 0;
  std::uint32_t default_alert2 = 0;
  std::uint32_t critical_bias = 0;
  std::uint32_t cycle_count = 0;
};

// BATTERY_STATUS
struct BatteryStatus {
  std::uint32_t power_state = 0;
  std::uint32_t capacity = 0;
  std::uint32_t voltage = 0;
  std::int32_t rate = 0;
};

// The text levels of IOCTL_BATTERY_QUERY_INFORMATION.
enum class BatteryText { DeviceName, ManufactureName, SerialNumber };

// One opened battery (CreateFileW on its interface path); closed when destroyed.
class BatteryDevice {
 public:
  class Impl;
  explicit BatteryDevice(std::unique_ptr<Impl> impl);
  BatteryDevice(BatteryDevice&&) noexcept;
  BatteryDevice& operator=(BatteryDevice&&) noexcept;
  ~BatteryDevice();

  // IOCTL_BATTERY_QUERY_TAG with a wait of 0; 0 means no battery in the slot.
  std::expected<std::uint32_t, SysError> query_tag() const;
  // IOCTL_BATTERY_QUERY_INFORMATION, level BatteryInformation.
  std::expected<BatteryInformation, SysError> query_information(std::uint32_t tag) const;
  std::expected<std::string, SysError> query_text(std::uint32_t tag, BatteryText level) const;
  // Level BatteryTemperature, in tenths of a kelvin.
  std::expected<std::uint32_t, SysError> query_temperature(std::uint32_t tag) const;
  // IOCTL_BATTERY_QUERY_STATUS with every wait field 0.
  std::expected<BatteryStatus, SysError> query_status(std::uint32_t tag) const;

 private:
  std::unique_ptr<Impl> impl_;
};

// The set of present battery interfaces (SetupDiGetClassDevsW with the battery class GUID,
// DIGCF_PRESENT | DIGCF_DEVICEINTERFACE); destroyed with the object.
class BatterySet {
 public:
  class Impl;
  static std::expected<BatterySet, SysError> open();
  BatterySet(BatterySet&&) noexcept;
  BatterySet& operator=(BatterySet&&) noexcept;
  ~BatterySet();

  // The interface at `index` (from 0), opened: nullopt when there are no more; the error
  // when its detail cannot be read or the device cannot be opened.
  std::expected<std::optional<BatteryDevice>, SysError> open_device(std::uint32_t index) const;

 private:
  explicit BatterySet(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mykestrix::platform::battery
