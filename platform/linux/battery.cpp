// Batteries on this machine: the machine profile's <profile>/battery.json (format in
// battery.md) when it has one, else the batteries of /sys/class/power_supply below the
// profile's system root. A machine with neither has no battery, like a desktop.
#include "platform/battery.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/machine.h"
#include "platform/linux/sysfs/sysfs.h"

namespace mykestrix::platform::battery {
namespace {

constexpr std::uint32_t ERROR_INVALID_FUNCTION = 1;
constexpr std::uint32_t ERROR_INVALID_DATA = 13;

// A query's answer: the value, or the Windows error the call fails with.
template <class T>
using Answer = std::expected<T, SysError>;

struct Recorded {
  std::optional<std::uint32_t> open_error;
  Answer<std::uint32_t> tag = 1u;
  Answer<BatteryInformation> information = std::unexpected(sys_error(ERROR_INVALID_FUNCTION));
  Answer<std::string> device_name = std::unexpected(sys_error(ERROR_INVALID_FUNCTION));
  Answer<std::string> manufacture_name = std::unexpected(sys_error(ERROR_INVALID_FUNCTION));
  Answer<std::string> serial_number = std::unexpected(sys_error(ERROR_INVALID_FUNCTION));
  Answer<std::uint32_t> temperature = std::unexpected(sys_error(ERROR_INVALID_FUNCTION));
  Answer<BatteryStatus> status = std::unexpected(sys_error(ERROR_INVALID_FUNCTION));
};

struct BadFile {};

std::uint32_t u32_of(const nlohmann::json& j) {
  if (!j.is_number_unsigned() || j.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) throw BadFile{};
  return j.get<std::uint32_t>();
}

std::int32_t i32_of(const nlohmann::json& j) {
  if (!j.is_number_integer()) throw BadFile{};
  const auto v = j.get<std::int64_t>();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) throw BadFile{};
  return static_cast<std::int32_t>(v);
}

std::uint32_t field(const nlohmann::json& j, const char* key) { return j.contains(key) ? u32_of(j.at(key)) : 0u; }

// {"error": code} in place of a value makes the query fail with that Windows code.
template <class T, class ReadFn>
Answer<T> answer_of(const nlohmann::json& entry, const char* key, Answer<T> absent, ReadFn read) {
  if (!entry.contains(key)) return absent;
  const auto& j = entry.at(key);
  if (j.is_object() && j.contains("error")) return std::unexpected(sys_error(u32_of(j.at("error"))));
  return read(j);
}

BatteryInformation information_of(const nlohmann::json& j) {
  if (!j.is_object()) throw BadFile{};
  BatteryInformation info;
  info.capabilities = field(j, "capabilities");
  if (j.contains("technology")) {
    const auto t = u32_of(j.at("technology"));
    if (t > 0xFF) throw BadFile{};
    info.technology = static_cast<std::uint8_t>(t);
  }
  if (j.contains("chemistry")) {
    if (!j.at("chemistry").is_string()) throw BadFile{};
    const auto text = j.at("chemistry").get<std::string>();
    if (text.size() > 4) throw BadFile{};
    for (std::size_t i = 0; i < text.size(); ++i) info.chemistry[i] = text[i];
  }
  info.designed_capacity = field(j, "designed_capacity");
  info.full_charged_capacity = field(j, "full_charged_capacity");
  info.default_alert1 = field(j, "default_alert1");
  info.default_alert2 = field(j, "default_alert2");
  info.critical_bias = field(j, "critical_bias");
  info.cycle_count = field(j, "cycle_count");
  return info;
}

BatteryStatus status_of(const nlohmann::json& j) {
  if (!j.is_object()) throw BadFile{};
  BatteryStatus s;
  s.power_state = field(j, "power_state");
  s.capacity = field(j, "capacity");
  s.voltage = field(j, "voltage");
  if (j.contains("rate")) s.rate = i32_of(j.at("rate"));
  return s;
}

std::string text_of(const nlohmann::json& j) {
  if (!j.is_string()) throw BadFile{};
  return j.get<std::string>();
}

Recorded recorded_of(const nlohmann::json& j) {
  if (!j.is_object()) throw BadFile{};
  Recorded r;
  if (j.contains("open_error")) r.open_error = u32_of(j.at("open_error"));
  r.tag = answer_of<std::uint32_t>(j, "tag", r.tag,
                                   [](const nlohmann::json& v) { return Answer<std::uint32_t>(u32_of(v)); });
  r.information = answer_of<BatteryInformation>(j, "information", r.information, [](const nlohmann::json& v) {
    return Answer<BatteryInformation>(information_of(v));
  });
  auto text = [](const nlohmann::json& v) { return Answer<std::string>(text_of(v)); };
  r.device_name = answer_of<std::string>(j, "device_name", r.device_name, text);
  r.manufacture_name = answer_of<std::string>(j, "manufacture_name", r.manufacture_name, text);
  r.serial_number = answer_of<std::string>(j, "serial_number", r.serial_number, text);
  r.temperature = answer_of<std::uint32_t>(j, "temperature", r.temperature,
                                           [](const nlohmann::json& v) { return Answer<std::uint32_t>(u32_of(v)); });
  r.status = answer_of<BatteryStatus>(j, "status", r.status,
                                      [](const nlohmann::json& v) { return Answer<BatteryStatus>(status_of(v)); });
  return r;
}

// A query for another battery's tag fails as on Windows when the battery changed.
template <class T>
Answer<T> for_tag(std::uint32_t expected, std::uint32_t tag, const Answer<T>& answer) {
  if (tag != expected) return std::unexpected(sys_error(ERROR_FILE_NOT_FOUND));
  return answer;
}

// The kernel's chemistry names as the four letters of BATTERY_INFORMATION.Chemistry.
std::string chemistry_of(std::string_view technology) {
  if (technology == "Li-ion") return "LION";
  if (technology == "Li-poly") return "LiPo";
  if (technology == "NiMH") return "NiMH";
  if (technology == "NiCd") return "NiCd";
  if (technology == "LiFe") return "LiFe";
  return {};
}

std::uint32_t clamp_u32(double v) {
  if (!std::isfinite(v) || v < 0) return 0;
  return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::lround(v));
}

// One battery of /sys/class/power_supply in the units of the Windows structures: the kernel
// gives µWh (energy_*) or µAh (charge_*, turned into energy with the design voltage), µV,
// µW or µA, and tenths of a degree Celsius.
Recorded recorded_from_sysfs(const sysfs::SysRoot& root, const std::string& dir, std::uint32_t tag, bool on_line) {
  const auto micro = [&](const char* file) -> std::optional<double> {
    const auto v = root.number(dir + "/" + file);
    if (!v) return std::nullopt;
    return static_cast<double>(*v) * 1e-6;
  };
  const auto volts = micro("voltage_now");
  const double design_volts = micro("voltage_min_design").value_or(volts.value_or(0));
  const auto capacity_mwh = [&](const char* energy, const char* charge) -> std::optional<double> {
    if (auto e = micro(energy)) return *e * 1000.0;
    if (auto c = micro(charge); c && design_volts > 0) return *c * design_volts * 1000.0;
    return std::nullopt;
  };

  Recorded r;
  r.tag = tag;
  BatteryInformation info;
  info.capabilities = 0x80000000u;  // BATTERY_SYSTEM_BATTERY
  info.technology = 1;              // rechargeable
  const std::string chemistry = chemistry_of(root.text(dir + "/technology").value_or(""));
  for (std::size_t i = 0; i < chemistry.size() && i < info.chemistry.size(); ++i) info.chemistry[i] = chemistry[i];
  info.designed_capacity = clamp_u32(capacity_mwh("energy_full_design", "charge_full_design").value_or(0));
  info.full_charged_capacity = clamp_u32(capacity_mwh("energy_full", "charge_full").value_or(0));
  info.cycle_count = clamp_u32(static_cast<double>(root.number(dir + "/cycle_count").value_or(0)));
  r.information = info;

  const auto text_or_unsupported = [&](const char* file) -> Answer<std::string> {
    if (auto t = root.text(dir + "/" + file)) return *t;
    return std::unexpected(sys_error(ERROR_INVALID_FUNCTION));
  };
  r.device_name = text_or_unsupported("model_name");
  r.manufacture_name = text_or_unsupported("manufacturer");
  r.serial_number = text_or_unsupported("serial_number");
  if (auto t = root.number(dir + "/temp")) r.temperature = clamp_u32(static_cast<double>(*t) + 2731.5);

  BatteryStatus status;
  const std::string state = root.text(dir + "/status").value_or("Unknown");
  if (state == "Charging") status.power_state |= BATTERY_CHARGING;
  if (state == "Discharging") status.power_state |= BATTERY_DISCHARGING;
  if (on_line || state == "Charging" || state == "Full" || state == "Not charging")
    status.power_state |= BATTERY_POWER_ON_LINE;
  if (root.text(dir + "/capacity_level").value_or("") == "Critical") status.power_state |= BATTERY_CRITICAL;
  const auto remaining = capacity_mwh("energy_now", "charge_now");
  status.capacity = remaining ? clamp_u32(*remaining) : BATTERY_UNKNOWN_CAPACITY;
  status.voltage = volts ? clamp_u32(*volts * 1000.0) : BATTERY_UNKNOWN_VOLTAGE;
  std::optional<double> watts = micro("power_now");
  if (!watts && volts) {
    if (auto amps = micro("current_now")) watts = *amps * *volts;
  }
  if (!watts) {
    status.rate = BATTERY_UNKNOWN_RATE;
  } else {
    // The kernel's sign varies by driver; Windows's rate is negative while discharging.
    const double mw = std::min(std::abs(*watts) * 1000.0, 2147483647.0);
    status.rate = static_cast<std::int32_t>(std::lround(state == "Discharging" ? -mw : mw));
  }
  r.status = status;
  return r;
}

// The machine's own batteries (type Battery; those of mice and keyboards, scope Device, left out).
std::vector<Recorded> batteries_of_machine(const sysfs::SysRoot& root) {
  bool on_line = false;
  std::vector<std::string> batteries;
  for (const auto& supply : root.entries("/sys/class/power_supply")) {
    const std::string dir = "/sys/class/power_supply/" + supply;
    const std::string type = root.text(dir + "/type").value_or("");
    if (type == "Mains" && root.number(dir + "/online").value_or(0) == 1) on_line = true;
    if (type == "Battery" && root.text(dir + "/scope").value_or("") != "Device") batteries.push_back(dir);
  }
  std::vector<Recorded> out;
  for (std::size_t i = 0; i < batteries.size(); ++i)
    out.push_back(recorded_from_sysfs(root, batteries[i], static_cast<std::uint32_t>(i + 1), on_line));
  return out;
}

}  // namespace

class BatteryDevice::Impl {
 public:
  explicit Impl(Recorded r) : recorded(std::move(r)) {}
  Recorded recorded;
  std::uint32_t own_tag() const { return recorded.tag ? *recorded.tag : 0u; }
};

class BatterySet::Impl {
 public:
  std::vector<Recorded> batteries;
};

BatteryDevice::BatteryDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BatteryDevice::BatteryDevice(BatteryDevice&&) noexcept = default;
BatteryDevice& BatteryDevice::operator=(BatteryDevice&&) noexcept = default;
BatteryDevice::~BatteryDevice() = default;

std::expected<std::uint32_t, SysError> BatteryDevice::query_tag() const { return impl_->recorded.tag; }

std::expected<BatteryInformation, SysError> BatteryDevice::query_information(std::uint32_t tag) const {
  return for_tag(impl_->own_tag(), tag, impl_->recorded.information);
}

std::expected<std::string, SysError> BatteryDevice::query_text(std::uint32_t tag, BatteryText level) const {
  switch (level) {
    case BatteryText::DeviceName:
      return for_tag(impl_->own_tag(), tag, impl_->recorded.device_name);
    case BatteryText::ManufactureName:
      return for_tag(impl_->own_tag(), tag, impl_->recorded.manufacture_name);
    case BatteryText::SerialNumber:
      return for_tag(impl_->own_tag(), tag, impl_->recorded.serial_number);
  }
  return std::unexpected(sys_error(ERROR_INVALID_FUNCTION));
}

std::expected<std::uint32_t, SysError> BatteryDevice::query_temperature(std::uint32_t tag) const {
  return for_tag(impl_->own_tag(), tag, impl_->recorded.temperature);
}

std::expected<BatteryStatus, SysError> BatteryDevice::query_status(std::uint32_t tag) const {
  return for_tag(impl_->own_tag(), tag, impl_->recorded.status);
}

BatterySet::BatterySet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BatterySet::BatterySet(BatterySet&&) noexcept = default;
BatterySet& BatterySet::operator=(BatterySet&&) noexcept = default;
BatterySet::~BatterySet() = default;

std::expected<BatterySet, SysError> BatterySet::open() {
  auto impl = std::make_unique<Impl>();
  std::ifstream in(machine_root() / "battery.json");
  if (!in) {
    impl->batteries = batteries_of_machine(sysfs::SysRoot(machine_system_root()));
    return BatterySet(std::move(impl));
  }
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::unexpected(sys_error(ERROR_INVALID_DATA));
  try {
    if (j.contains("enumerate_error")) return std::unexpected(sys_error(u32_of(j.at("enumerate_error"))));
    if (j.contains("batteries")) {
      if (!j.at("batteries").is_array()) throw BadFile{};
      for (const auto& entry : j.at("batteries")) impl->batteries.push_back(recorded_of(entry));
    }
  } catch (const BadFile&) {
    return std::unexpected(sys_error(ERROR_INVALID_DATA));
  }
  return BatterySet(std::move(impl));
}

std::expected<std::optional<BatteryDevice>, SysError> BatterySet::open_device(std::uint32_t index) const {
  if (index >= impl_->batteries.size()) return std::optional<BatteryDevice>();
  const Recorded& r = impl_->batteries[index];
  if (r.open_error) return std::unexpected(sys_error(*r.open_error));
  return std::optional<BatteryDevice>(BatteryDevice(std::make_unique<BatteryDevice::Impl>(r)));
}

}  // namespace mykestrix::platform::battery
