// The battery class through SetupAPI and the battery driver's I/O controls.
#include <windows.h>
#include <winioctl.h>
#include <setupapi.h>
#include <batclass.h>

#include "platform/windows/win32.h"

#include <vector>

#include "platform/battery.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform::battery {
namespace {

// The battery device interface class.
constexpr GUID BATTERY_INTERFACE = {0x72631e54, 0x78a4, 0x11d0, {0xbc, 0xf7, 0x00, 0xaa, 0x00, 0xb7, 0xb3, 0x2a}};

static_assert(IOCTL_BATTERY_QUERY_TAG == 0x294040);
static_assert(IOCTL_BATTERY_QUERY_INFORMATION == 0x294044);
static_assert(IOCTL_BATTERY_QUERY_STATUS == 0x29404C);
// The published layouts the driver reads and fills.
static_assert(sizeof(BATTERY_QUERY_INFORMATION) == 12 && sizeof(BATTERY_INFORMATION) == 36);
static_assert(sizeof(BATTERY_WAIT_STATUS) == 20 && sizeof(BATTERY_STATUS) == 16);

// ERROR_NO_MORE_ITEMS: the walk is past the last interface.
constexpr DWORD NO_MORE_ITEMS = 259;

// Longest text a battery answers, in UTF-16 units; the driver answers ERROR_INSUFFICIENT_BUFFER beyond it.
constexpr std::size_t TEXT_UNITS = 256;

template <class In, class Out>
std::expected<Out, SysError> control(HANDLE device, DWORD code, const In& in) {
  Out out{};
  DWORD returned = 0;
  if (!::DeviceIoControl(device, code, const_cast<In*>(&in), sizeof(In), &out, sizeof(Out), &returned, nullptr))
    return std::unexpected(windows::last_error());
  return out;
}

BATTERY_QUERY_INFORMATION query(std::uint32_t tag, BATTERY_QUERY_INFORMATION_LEVEL level) {
  BATTERY_QUERY_INFORMATION q{};
  q.BatteryTag = tag;
  q.InformationLevel = level;
  return q;
}

BATTERY_QUERY_INFORMATION_LEVEL level_of(BatteryText level) {
  switch (level) {
    case BatteryText::DeviceName:
      return ::BatteryDeviceName;
    case BatteryText::ManufactureName:
      return ::BatteryManufactureName;
    case BatteryText::SerialNumber:
      return ::BatterySerialNumber;
  }
  return ::BatteryDeviceName;
}

}  // namespace

class BatteryDevice::Impl {
 public:
  explicit Impl(HANDLE handle) : handle(handle) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { ::CloseHandle(handle); }
  HANDLE handle;
};

class BatterySet::Impl {
 public:
  explicit Impl(HDEVINFO set) : set(set) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { ::SetupDiDestroyDeviceInfoList(set); }
  HDEVINFO set;
};

BatteryDevice::BatteryDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BatteryDevice::BatteryDevice(BatteryDevice&&) noexcept = default;
BatteryDevice& BatteryDevice::operator=(BatteryDevice&&) noexcept = default;
BatteryDevice::~BatteryDevice() = default;

std::expected<std::uint32_t, SysError> BatteryDevice::query_tag() const {
  const ULONG wait = 0;
  auto tag = control<ULONG, ULONG>(impl_->handle, IOCTL_BATTERY_QUERY_TAG, wait);
  if (!tag) return std::unexpected(tag.error());
  return static_cast<std::uint32_t>(*tag);
}

std::expected<BatteryInformation, SysError> BatteryDevice::query_information(std::uint32_t tag) const {
  auto info = control<BATTERY_QUERY_INFORMATION, BATTERY_INFORMATION>(impl_->handle, IOCTL_BATTERY_QUERY_INFORMATION,
                                                                       query(tag, ::BatteryInformation));
  if (!info) return std::unexpected(info.error());
  BatteryInformation out;
  out.capabilities = info->Capabilities;
  out.technology = info->Technology;
  for (std::size_t i = 0; i < out.chemistry.size(); ++i) out.chemistry[i] = static_cast<char>(info->Chemistry[i]);
  out.designed_capacity = info->DesignedCapacity;
  out.full_charged_capacity = info->FullChargedCapacity;
  out.default_alert1 = info->DefaultAlert1;
  out.default_alert2 = info->DefaultAlert2;
  out.critical_bias = info->CriticalBias;
  out.cycle_count = info->CycleCount;
  return out;
}

std::expected<std::string, SysError> BatteryDevice::query_text(std::uint32_t tag, BatteryText level) const {
  const auto q = query(tag, level_of(level));
  std::vector<wchar_t> text(TEXT_UNITS, L'\0');
  DWORD returned = 0;
  if (!::DeviceIoControl(impl_->handle, IOCTL_BATTERY_QUERY_INFORMATION, const_cast<BATTERY_QUERY_INFORMATION*>(&q),
                         sizeof(q), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &returned, nullptr))
    return std::unexpected(windows::last_error());
  std::wstring_view answered(text.data(), returned / sizeof(wchar_t));
  // The driver counts the terminating NUL in some versions and not in others.
  if (const auto end = answered.find(L'\0'); end != std::wstring_view::npos) answered = answered.substr(0, end);
  return windows::from_wide(answered);
}

std::expected<std::uint32_t, SysError> BatteryDevice::query_temperature(std::uint32_t tag) const {
  auto t = control<BATTERY_QUERY_INFORMATION, ULONG>(impl_->handle, IOCTL_BATTERY_QUERY_INFORMATION,
                                                      query(tag, ::BatteryTemperature));
  if (!t) return std::unexpected(t.error());
  return static_cast<std::uint32_t>(*t);
}

std::expected<BatteryStatus, SysError> BatteryDevice::query_status(std::uint32_t tag) const {
  BATTERY_WAIT_STATUS wait{};
  wait.BatteryTag = tag;
  auto status = control<BATTERY_WAIT_STATUS, BATTERY_STATUS>(impl_->handle, IOCTL_BATTERY_QUERY_STATUS, wait);
  if (!status) return std::unexpected(status.error());
  return BatteryStatus{status->PowerState, status->Capacity, status->Voltage, static_cast<std::int32_t>(status->Rate)};
}

BatterySet::BatterySet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BatterySet::BatterySet(BatterySet&&) noexcept = default;
BatterySet& BatterySet::operator=(BatterySet&&) noexcept = default;
BatterySet::~BatterySet() = default;

std::expected<BatterySet, SysError> BatterySet::open() {
  HDEVINFO set = ::SetupDiGetClassDevsW(&BATTERY_INTERFACE, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
  return BatterySet(std::make_unique<Impl>(set));
}

std::expected<std::optional<BatteryDevice>, SysError> BatterySet::open_device(std::uint32_t index) const {
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  if (!::SetupDiEnumDeviceInterfaces(impl_->set, nullptr, &BATTERY_INTERFACE, index, &data)) {
    if (::GetLastError() == NO_MORE_ITEMS) return std::nullopt;
    return std::unexpected(windows::last_error());
  }
  DWORD size = 0;
  ::SetupDiGetDeviceInterfaceDetailW(impl_->set, &data, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::unexpected(windows::last_error());
  // DWORD-aligned storage for the variable-length record.
  std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!::SetupDiGetDeviceInterfaceDetailW(impl_->set, &data, detail, size, &size, nullptr))
    return std::unexpected(windows::last_error());
  HANDLE device = ::CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
  return std::optional<BatteryDevice>(BatteryDevice(std::make_unique<BatteryDevice::Impl>(device)));
}

}  // namespace mykestrix::platform::battery
