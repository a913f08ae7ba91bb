#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <string_view>

#include "hardware/sections.h"
#include "text/unicode.h"

namespace mykestrix::hardware {
namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.starts_with(p); }
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// An unsigned decimal with one optional leading '+', all of it digits, within 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view word) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

CoreType position_type(const CpuStats& cpu, std::uint64_t index) {
  if (!cpu.is_intel_hybrid) return CoreType::Standard;
  if (index < cpu.p_core_count) return CoreType::Performance;
  if (index < cpu.p_core_count + cpu.e_core_count) return CoreType::Efficiency;
  return CoreType::LowPowerEfficiency;
}

CoreType core_type_for_sensor(const CpuStats& cpu, const std::optional<CoreSensorName>& parsed, std::uint64_t index) {
  if (parsed && parsed->core_type != CoreType::Standard) return parsed->core_type;
  return position_type(cpu, index);
}

bool is_efficiency(CoreType t) { return t == CoreType::Efficiency || t == CoreType::LowPowerEfficiency; }

void add_unique(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

void append_cores_up_to(CpuStats& cpu, std::uint64_t index) {
  while (cpu.cores.size() <= index) {
    CpuCoreStats core;
    core.core_type = position_type(cpu, cpu.cores.size());
    cpu.cores.push_back(std::move(core));
    ++cpu.core_count;
  }
}

void ensure_core(CpuStats& cpu, std::uint64_t index, const std::optional<CoreSensorName>& parsed) {
  append_cores_up_to(cpu, index);
  CpuCoreStats& core = cpu.cores[index];
  core.core_type = core_type_for_sensor(cpu, parsed, index);
  if (parsed && parsed->microarchitecture) {
    core.microarchitecture = parsed->microarchitecture;
    if (is_efficiency(parsed->core_type)) add_unique(cpu.e_core_microarchitectures, *parsed->microarchitecture);
  }
}

void add_core_thread(CpuStats& cpu, CpuCoreStats& core) {
  core.threads.emplace_back();
  ++core.thread_count;
  ++cpu.logical_processor_count;
}

void push_load_reading(CpuThreadStats& thread, const MetricValue& reading) { thread.load.push(reading); }

// The core index of a typed (P/E/LP-E) name numbered n >= 1.
std::uint64_t typed_core_index(const CpuStats& cpu, const CoreSensorName& parsed) {
  switch (parsed.core_type) {
    case CoreType::Efficiency:
      return cpu.p_core_count + parsed.number - 1;
    case CoreType::LowPowerEfficiency:
      return cpu.p_core_count + cpu.e_core_count + parsed.number - 1;
    default:
      return parsed.number - 1;
  }
}

bool typed_with_number(const std::optional<CoreSensorName>& parsed) {
  return parsed && parsed->number >= 1 && parsed->core_type != CoreType::Standard;
}

// Core and thread index of an untyped name by the pattern, with AMD's numbering of logical
// processors; nothing when the name does not match or is numbered 0.
struct Place {
  std::uint64_t core = 0;
  std::uint64_t thread = 0;
};
std::optional<Place> pattern_place(const CpuStats& cpu, std::string_view name) {
  const auto m = cpu.cpu_core_name_regex.match(name);
  if (!m) return std::nullopt;
  const auto n = parse_unsigned(m->core);
  if (!n || *n == 0) return std::nullopt;
  const bool amd = (contains(cpu.name, "AMD") || contains(cpu.name, "Ryzen")) && name.size() >= 10 &&
                   starts_with(name, "CPU Core #") && !contains(name, "Thread #");
  if (amd) return Place{(*n - 1) / 2, (*n - 1) % 2};
  Place place{*n - 1, 0};
  if (m->thread) {
    const auto t = parse_unsigned(*m->thread);
    if (t) {
      if (*t == 0) return std::nullopt;
      place.thread = *t - 1;
    }
  }
  return place;
}

std::optional<std::uint64_t> pattern_thread_number(const CpuStats& cpu, std::string_view name) {
  const auto m = cpu.cpu_core_name_regex.match(name);
  if (!m || !m->thread) return std::nullopt;
  return parse_unsigned(*m->thread);
}

void detect_core_layout(CpuStats& cpu, const Hardware& node) {
  if (cpu.core_layout_detected) return;
  const bool hybrid_by_sensors = std::any_of(node.sensors.begin(), node.sensors.end(), [](const Sensor& s) {
    return s.sensor_type == SensorType::Load && (starts_with(s.name, "P-Core ") || starts_with(s.name, "E-Core "));
  });
  if (hybrid_by_sensors) {
    cpu.is_intel_hybrid = true;
  } else if (!node.name.empty()) {
    const std::string lowered = text::to_lower(node.name);
    cpu.is_intel_hybrid = contains(lowered, "12th gen") || contains(lowered, "13th gen") ||
                          contains(lowered, "14th gen") || contains(lowered, "core ultra");
  } else {
    return;  // nothing to decide by: the next CPU node tries again
  }
  if (!cpu.is_intel_hybrid) {
    cpu.core_layout_detected = true;
    return;
  }
  std::vector<std::uint64_t> p, e, lp_e, all, two_thread;
  std::vector<std::string> microarchitectures;
  const auto add = [](std::vector<std::uint64_t>& set, std::uint64_t n) {
    if (std::find(set.begin(), set.end(), n) == set.end()) set.push_back(n);
  };
  for (const Sensor& s : node.sensors) {
    if (s.sensor_type != SensorType::Load) continue;
    const auto parsed = parse_core_sensor_name(s.name);
    if (parsed && parsed->microarchitecture && is_efficiency(parsed->core_type)) {
      add_unique(microarchitectures, *parsed->microarchitecture);
    }
    if (parsed && parsed->core_type == CoreType::Performance) {
      add(p, parsed->number);
    } else if (parsed && parsed->core_type == CoreType::Efficiency) {
      add(e, parsed->number);
    } else if (parsed && parsed->core_type == CoreType::LowPowerEfficiency) {
      add(lp_e, parsed->number);
    } else {
      const auto m = cpu.cpu_core_name_regex.match(s.name);
      if (!m) continue;
      const auto n = parse_unsigned(m->core);
      if (!n) continue;
      add(all, *n);
      if (m->thread && parse_unsigned(*m->thread) == std::optional<std::uint64_t>(2)) add(two_thread, *n);
    }
  }
  cpu.lp_e_core_count = lp_e.size();
  if (!p.empty() || !e.empty()) {
    cpu.p_core_count = p.size();
    cpu.e_core_count = e.size();
  } else {
    cpu.p_core_count = two_thread.size();
    cpu.e_core_count = all.size() > two_thread.size() ? all.size() - two_thread.size() : 0;
  }
  cpu.e_core_microarchitectures = std::move(microarchitectures);
  cpu.core_layout_detected = true;
}

bool is_core_sensor_name(std::string_view name) {
  return starts_with(name, "CPU Core") || starts_with(name, "Core #") || starts_with(name, "P-Core ") ||
         starts_with(name, "E-Core ") || starts_with(name, "LP E-Core ");
}

void per_core_pass(CpuStats& cpu, const Hardware& node) {
  for (const Sensor& s : node.sensors) {
    if (s.name == "CPU Cores") {
      cpu.power.push(reading_of(s));
      continue;
    }
    if (!is_core_sensor_name(s.name)) continue;
    const std::string_view name = s.name;
    if (name.ends_with("TjMax") || contains(name, "(Effective)") || contains(name, "(SMU)") || contains(name, "VID")) {
      continue;
    }
    const auto parsed = parse_core_sensor_name(name);
    const SensorType type = s.sensor_type;
    if (type == SensorType::Clock || type == SensorType::Temperature || type == SensorType::Frequency) {
      std::uint64_t index = 0;
      if (typed_with_number(parsed)) {
        index = typed_core_index(cpu, *parsed);
        if (index >= MAX_CPU_INDEX) continue;
        ensure_core(cpu, index, parsed);
      } else {
        const auto place = pattern_place(cpu, name);
        if (!place || place->core >= MAX_CPU_INDEX) continue;
        index = place->core;
        append_cores_up_to(cpu, index);
        cpu.cores[index].core_type = core_type_for_sensor(cpu, parsed, index);
      }
      CpuCoreStats& core = cpu.cores[index];
      if (core.threads.empty()) add_core_thread(cpu, core);
      if (s.value == 0.0f && s.max == 0.0f && s.min == 0.0f) continue;
      const MetricValue reading = reading_of(s);
      for (CpuThreadStats& thread : core.threads) {
        (type == SensorType::Temperature ? thread.temperature : thread.frequency).push(reading);
      }
    } else if (type == SensorType::Load) {
      Place place;
      if (typed_with_number(parsed)) {
        place.core = typed_core_index(cpu, *parsed);
        const auto t = pattern_thread_number(cpu, name);
        if (t) {
          if (*t == 0) continue;
          place.thread = *t - 1;
        }
        if (place.core >= MAX_CPU_INDEX || place.thread >= MAX_CPU_INDEX) continue;
        ensure_core(cpu, place.core, parsed);
      } else {
        const auto found = pattern_place(cpu, name);
        if (!found || found->core >= MAX_CPU_INDEX || found->thread >= MAX_CPU_INDEX) continue;
        place = *found;
        append_cores_up_to(cpu, place.core);
        cpu.cores[place.core].core_type = core_type_for_sensor(cpu, parsed, place.core);
      }
      CpuCoreStats& core = cpu.cores[place.core];
      while (core.threads.size() <= place.thread) add_core_thread(cpu, core);
      push_load_reading(core.threads[place.thread], reading_of(s));
    }
  }
}

// Readings taken by exact sensor name and type; a later sensor overwrites an earlier one.
void fixed_name_pass(CpuStats& cpu, const Hardware& node) {
  using T = SensorType;
  struct Row {
    std::string_view name;
    T type;
    MetricValue* (*field)(CpuStats&);
  };
  static const Row ROWS[] = {
      {"Package", T::Power, [](CpuStats& c) { return &c.package_power_amd; }},
      {"CPU Cores", T::Power, [](CpuStats& c) { return &c.intel_power.cores; }},
      {"CPU Cores", T::Voltage, [](CpuStats& c) { return &c.voltage.core; }},
      {"CPU Graphics", T::Power, [](CpuStats& c) { return &c.intel_power.graphics; }},
      {"CPU Memory", T::Power, [](CpuStats& c) { return &c.intel_power.memory; }},
      {"CPU Platform", T::Power, [](CpuStats& c) { return &c.intel_power.platform; }},
      {"Vcore", T::Voltage, [](CpuStats& c) { return &c.voltage.core; }},
      {"CPU Core", T::Voltage, [](CpuStats& c) { return &c.voltage.core; }},
      {"Core VID", T::Voltage, [](CpuStats& c) { return &c.voltage.core; }},
      {"CPU VCore", T::Voltage, [](CpuStats& c) { return &c.voltage.core; }},
      {"CPU Core Voltage", T::Voltage, [](CpuStats& c) { return &c.voltage.core; }},
      {"Core (SVI2 TFN)", T::Voltage, [](CpuStats& c) { return &c.voltage.core; }},
      {"VDDCR_SOC", T::Voltage, [](CpuStats& c) { return &c.voltage.soc; }},
      {"SoC Voltage", T::Voltage, [](CpuStats& c) { return &c.voltage.soc; }},
      {"SoC (SVI2 TFN)", T::Voltage, [](CpuStats& c) { return &c.voltage.soc; }},
      {"Core (Tctl)", T::Temperature, [](CpuStats& c) { return &c.core_tctl_tdie; }},
      {"Core (Tdie)", T::Temperature, [](CpuStats& c) { return &c.core_tctl_tdie; }},
      {"Core (Tctl/Tdie)", T::Temperature, [](CpuStats& c) { return &c.core_tctl_tdie; }},
      {"CCD1 (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccd1; }},
      {"CCD2 (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccd2; }},
      {"CCD3 (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccd3; }},
      {"CCD4 (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccd4; }},
      {"CCD5 (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccd5; }},
      {"CCD6 (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccd6; }},
      {"CCD7 (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccd7; }},
      {"CCD8 (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccd8; }},
      {"CCDs Max (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccds_max; }},
      {"CCDs Average (Tdie)", T::Temperature, [](CpuStats& c) { return &c.amd_ccd_temps.ccds_average; }},
      {"Cores (Average)", T::Clock, [](CpuStats& c) { return &c.amd_clock.cores_average; }},
      {"Cores (Average Effective)", T::Clock, [](CpuStats& c) { return &c.amd_clock.cores_average_effective; }},
      {"Bus Speed", T::Clock, [](CpuStats& c) { return &c.bus_speed; }},
      {"Core Max", T::Temperature, [](CpuStats& c) { return &c.core_max_temp; }},
      {"Core Average", T::Temperature, [](CpuStats& c) { return &c.core_average_temp; }},
      {"CPU Total", T::Load, [](CpuStats& c) { return &c.cpu_total_load; }},
      {"CPU Core Max", T::Load, [](CpuStats& c) { return &c.cpu_core_max_load; }},
  };
  for (const Sensor& s : node.sensors) {
    const MetricValue reading = reading_of(s);
    bool listed = false;
    if (s.name == "CPU Package") {
      listed = true;
      if (s.sensor_type == T::Power) {
        cpu.package_power_intel = reading;
        cpu.intel_power.package = reading;
      } else if (s.sensor_type == T::Temperature && cpu.package_temperature.empty()) {
        cpu.package_temperature.push_back(PackageTemperature{reading});
      }
    }
    for (const Row& row : ROWS) {
      if (row.name != s.name) continue;
      listed = true;
      if (row.type == s.sensor_type) *row.field(cpu) = reading;
    }
    if (listed || s.sensor_type != T::Voltage) continue;
    const std::string_view name = s.name;
    if (starts_with(name, "CPU Core #") || starts_with(name, "P-Core ") || starts_with(name, "E-Core ") ||
        starts_with(name, "LP E-Core ") || (starts_with(name, "Core #") && contains(name, "VID"))) {
      cpu.voltage.per_core.push_back(reading);
    }
  }
}

void core_voltage_from_per_core(CpuStats& cpu) {
  if (cpu.voltage.core.current != 0.0f || cpu.voltage.per_core.empty()) return;
  float sum = -0.0f;
  float maximum = 0.0f;
  float minimum = FLT_MAX;
  for (const MetricValue& m : cpu.voltage.per_core) {
    sum += m.current;
    if (!std::isnan(m.maximum) && m.maximum > maximum) maximum = m.maximum;
    if (!std::isnan(m.minimum) && m.minimum < minimum) minimum = m.minimum;
  }
  cpu.voltage.core.current = sum / static_cast<float>(cpu.voltage.per_core.size());
  cpu.voltage.core.maximum = maximum;
  cpu.voltage.core.minimum = minimum == FLT_MAX ? 0.0f : minimum;
}

float mean_current(const BoundedHistory<MetricValue>& h) {
  if (h.empty()) return 0.0f;
  float sum = -0.0f;
  h.for_each([&](const MetricValue& m) { sum += m.current; });
  return sum / static_cast<float>(h.size());
}

void totals(CpuStats& cpu) {
  const float l = cpu.logical_processor_count == 0 ? 1.0f : static_cast<float>(cpu.logical_processor_count);
  float temp = -0.0f, freq = -0.0f, load = -0.0f, temp_max = -0.0f, freq_max = -0.0f;
  float temp_avg = -0.0f, freq_avg = -0.0f, load_avg = -0.0f;
  const auto latest = [](const BoundedHistory<MetricValue>& h, float MetricValue::*member) {
    return h.empty() ? 0.0f : h.latest().*member;
  };
  for (const CpuCoreStats& core : cpu.cores) {
    for (const CpuThreadStats& t : core.threads) {
      temp += latest(t.temperature, &MetricValue::current);
      freq += latest(t.frequency, &MetricValue::current);
      load += latest(t.load, &MetricValue::current);
      temp_max += latest(t.temperature, &MetricValue::maximum);
      freq_max += latest(t.frequency, &MetricValue::maximum);
      temp_avg += mean_current(t.temperature);
      freq_avg += mean_current(t.frequency);
      load_avg += mean_current(t.load);
    }
  }
  cpu.total_temperature = temp / l;
  cpu.total_frequency = freq / l;
  cpu.total_load = load / l;
  cpu.maximum_temperature = temp_max / l;
  cpu.maximum_frequency = freq_max / l;
  cpu.average_temperature = temp_avg / l;
  cpu.average_frequency = freq_avg / l;
  cpu.average_load = load_avg / l;

  if (cpu.core_tctl_tdie.current > 0.0f) {
    if (cpu.total_temperature == 0.0f) cpu.total_temperature = cpu.core_tctl_tdie.current;
    if (cpu.average_temperature == 0.0f) cpu.average_temperature = cpu.core_tctl_tdie.current;
  }
  if (cpu.maximum_temperature == 0.0f && cpu.core_tctl_tdie.maximum > 0.0f) {
    cpu.maximum_temperature = cpu.core_tctl_tdie.maximum;
  }

  if (!cpu.power.empty()) {
    cpu.total_power = cpu.power.latest().current;
    cpu.maximum_power = cpu.power.latest().maximum;
    cpu.average_power = mean_current(cpu.power);
  } else {
    if (cpu.package_power_amd.current > 0.0f) {
      cpu.total_power = cpu.package_power_amd.current;
      cpu.average_power = cpu.package_power_amd.current;
    }
    if (cpu.package_power_amd.maximum > 0.0f) cpu.maximum_power = cpu.package_power_amd.maximum;
  }
}

}  // namespace

std::optional<CoreSensorName> parse_core_sensor_name(std::string_view name) {
  CoreSensorName result;
  std::string_view rest;
  if (starts_with(name, "LP E-Core")) {
    result.core_type = CoreType::LowPowerEfficiency;
    rest = name.substr(9);
  } else if (starts_with(name, "E-Core")) {
    result.core_type = CoreType::Efficiency;
    rest = name.substr(6);
  } else if (starts_with(name, "P-Core")) {
    result.core_type = CoreType::Performance;
    rest = name.substr(6);
  } else if (starts_with(name, "CPU Core")) {
    rest = name.substr(8);
  } else if (starts_with(name, "Core")) {
    rest = name.substr(4);
  } else {
    return std::nullopt;
  }
  rest = text::trim_start(rest);
  if (rest.empty()) return std::nullopt;
  if (rest.front() == '(') {
    const std::size_t close = rest.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    result.microarchitecture = std::string(rest.substr(1, close - 1));
    rest = text::trim_start(rest.substr(close + 1));
  }
  if (rest.empty() || rest.front() != '#') return std::nullopt;
  const auto number = parse_unsigned(text::first_word(rest.substr(1)));
  if (!number) return std::nullopt;
  result.number = *number;
  return result;
}

void fill_cpu_stats(CpuStats& cpu, const Hardware& node) {
  detect_core_layout(cpu, node);
  if (!node.name.empty()) cpu.name = node.name;
  per_core_pass(cpu, node);
  fixed_name_pass(cpu, node);
  core_voltage_from_per_core(cpu);
  totals(cpu);
}

}  // namespace mykestrix::hardware
