// Batteries on this machine: the machine profile's <profile>/battery.json (format in
// battery.md). Without the file the machine has no battery, like a desktop.
#include "platform/battery.h"

#include <fstream>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/machine.h"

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
  if (!in) return BatterySet(std::move(impl));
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
