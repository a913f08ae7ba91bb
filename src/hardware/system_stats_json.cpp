#include "hardware/system_stats_json.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "json/writer.h"

namespace mykestrix::hardware {
namespace {

// Where the record's members go; the walk below is the one description of the record's shape.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void reading(float v) = 0;
  virtual void null() = 0;
  virtual void boolean(bool v) = 0;
  virtual void count(std::uint64_t v) = 0;
  virtual void integer(std::int64_t v) = 0;
  virtual void text(std::string_view v) = 0;
};

class ValueSink final : public Sink {
 public:
  void begin_object() override { stack_.push_back({json::Value(json::Object{}), std::move(key_)}); }
  void begin_array() override { stack_.push_back({json::Value(json::Array{}), std::move(key_)}); }
  void end_object() override { close(); }
  void end_array() override { close(); }
  void key(std::string_view name) override { key_ = std::string(name); }
  void reading(float v) override { put(std::isfinite(v) ? json::Value::from_f32(v) : json::Value(nullptr)); }
  void null() override { put(json::Value(nullptr)); }
  void boolean(bool v) override { put(json::Value(v)); }
  void count(std::uint64_t v) override { put(json::Value::from_u64(v)); }
  void integer(std::int64_t v) override { put(json::Value::from_i64(v)); }
  void text(std::string_view v) override { put(json::Value(std::string(v))); }

  json::Value take() { return std::move(result_); }

 private:
  struct Open {
    json::Value value;
    std::string key;  // the key it goes under in its parent
  };

  void put(json::Value v) {
    if (stack_.empty()) {
      result_ = std::move(v);
      return;
    }
    json::Value& top = stack_.back().value;
    if (auto* array = top.as_array()) {
      array->push_back(std::move(v));
    } else {
      top.insert(std::move(key_), std::move(v));
    }
    key_.clear();
  }
  void close() {
    Open done = std::move(stack_.back());
    stack_.pop_back();
    key_ = std::move(done.key);
    put(std::move(done.value));
  }

  std::vector<Open> stack_;
  std::string key_;
  json::Value result_;
};

// The page's answer as a value: the members in declaration order, each reading the double
// that its shortest 32-bit decimal names, so the answer's text is the record's text.
class AnswerSink final : public Sink {
 public:
  void begin_object() override { stack_.push_back(Open{false, std::string(key_), {}, {}}); }
  void begin_array() override { stack_.push_back(Open{true, std::string(key_), {}, {}}); }
  void end_object() override { close(); }
  void end_array() override { close(); }
  void key(std::string_view name) override { key_ = name; }
  void reading(float v) override {
    if (!std::isfinite(v)) {
      put(nullptr);
      return;
    }
    std::string text;
    json::write_f32(text, v);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    put(value);
  }
  void null() override { put(nullptr); }
  void boolean(bool v) override { put(v); }
  void count(std::uint64_t v) override { put(v); }
  void integer(std::int64_t v) override { put(v); }
  void text(std::string_view v) override { put(std::string(v)); }

  nlohmann::ordered_json take() { return std::move(result_); }

 private:
  using Json = nlohmann::ordered_json;
  // A container being filled. Members gather with keys that can still move, and go into the
  // ordered object in one sized step when it closes (the object's keys are const: growing
  // it member by member would copy every key each time it moves).
  struct Open {
    bool array;
    std::string key;  // the key it goes under in its parent
    std::vector<std::pair<std::string, Json>> members;
    Json::array_t elements;
  };

  void put(Json v) {
    if (stack_.empty()) {
      result_ = std::move(v);
      return;
    }
    Open& top = stack_.back();
    if (top.array)
      top.elements.push_back(std::move(v));
    else
      top.members.emplace_back(std::string(key_), std::move(v));
  }
  void close() {
    Open done = std::move(stack_.back());
    stack_.pop_back();
    Json value;
    if (done.array) {
      value = Json(std::move(done.elements));
    } else {
      Json::object_t object;
      auto& members = static_cast<Json::object_t::Container&>(object);
      members.reserve(done.members.size());
      // The walk names each member once: no search for an equal key is needed.
      for (auto& [k, v] : done.members) members.emplace_back(std::move(k), std::move(v));
      value = Json(std::move(object));
    }
    key_ = done.key;
    put(std::move(value));
  }

  std::vector<Open> stack_;
  std::string key_;
  Json result_;
};

// Walks the record in declaration order.
class Walk {
 public:
  explicit Walk(Sink& sink) : s_(sink) {}

  void stats(const SystemStats& st) {
    s_.begin_object();
    s_.key("cpu");
    cpu(st.cpu);
    list("gpus", st.gpus, [&](const GpuStats& g) { gpu(g); });
    s_.key("ram");
    ram(st.ram);
    list("disks", st.disks, [&](const DiskStats& d) { disk(d); });
    list("network_adapters", st.network_adapters, [&](const NetworkAdapterStats& n) { network(n); });
    s_.key("battery");
    battery(st.battery);
    s_.end_object();
  }

 private:
  void metric(const MetricValue& m) {
    s_.begin_object();
    field("minimum", m.minimum);
    field("maximum", m.maximum);
    field("current", m.current);
    s_.end_object();
  }
  void field(std::string_view k, float v) {
    s_.key(k);
    s_.reading(v);
  }
  void field(std::string_view k, const MetricValue& m) {
    s_.key(k);
    metric(m);
  }
  void field(std::string_view k, const std::optional<float>& v) {
    s_.key(k);
    v ? s_.reading(*v) : s_.null();
  }
  void field(std::string_view k, const std::string& v) {
    s_.key(k);
    s_.text(v);
  }
  void field(std::string_view k, const std::optional<std::string>& v) {
    s_.key(k);
    v ? s_.text(*v) : s_.null();
  }
  void field(std::string_view k, bool v) {
    s_.key(k);
    s_.boolean(v);
  }
  void count(std::string_view k, std::uint64_t v) {
    s_.key(k);
    s_.count(v);
  }
  template <typename List, typename Fn>
  void list(std::string_view k, const List& items, Fn&& each) {
    s_.key(k);
    s_.begin_array();
    for (const auto& item : items) each(item);
    s_.end_array();
  }
  void history(std::string_view k, const BoundedHistory<MetricValue>& h) {
    s_.key(k);
    s_.begin_array();
    h.for_each([&](const MetricValue& m) { metric(m); });
    s_.end_array();
  }

  void cpu(const CpuStats& c) {
    s_.begin_object();
    field("name", c.name);
    list("cores", c.cores, [&](const CpuCoreStats& core) {
      s_.begin_object();
      list("threads", core.threads, [&](const CpuThreadStats& t) {
        s_.begin_object();
        history("temperature", t.temperature);
        history("frequency", t.frequency);
        history("load", t.load);
        s_.end_object();
      });
      count("thread_count", core.thread_count);
      s_.key("core_type");
      s_.text(to_text(core.core_type));
      field("microarchitecture", core.microarchitecture);
      s_.end_object();
    });
    field("total_temperature", c.total_temperature);
    field("total_frequency", c.total_frequency);
    field("total_load", c.total_load);
    field("total_power", c.total_power);
    field("maximum_temperature", c.maximum_temperature);
    field("maximum_power", c.maximum_power);
    field("maximum_frequency", c.maximum_frequency);
    field("average_temperature", c.average_temperature);
    field("average_frequency", c.average_frequency);
    field("average_power", c.average_power);
    field("average_load", c.average_load);
    history("power", c.power);
    field("core_tctl_tdie", c.core_tctl_tdie);
    field("bus_speed", c.bus_speed);
    s_.key("voltage");
    s_.begin_object();
    field("core", c.voltage.core);
    field("soc", c.voltage.soc);
    list("per_core", c.voltage.per_core, [&](const MetricValue& m) { metric(m); });
    s_.end_object();
    s_.key("intel_power");
    s_.begin_object();
    field("package", c.intel_power.package);
    field("cores", c.intel_power.cores);
    field("graphics", c.intel_power.graphics);
    field("memory", c.intel_power.memory);
    field("platform", c.intel_power.platform);
    s_.end_object();
    count("core_count", c.core_count);
    count("logical_processor_count", c.logical_processor_count);
    field("package_power_intel", c.package_power_intel);
    field("package_power_amd", c.package_power_amd);
    list("package_temperature", c.package_temperature, [&](const PackageTemperature& p) {
      s_.begin_object();
      field("cpu_package", p.cpu_package);
      s_.end_object();
    });
    s_.key("amd_ccd_temps");
    s_.begin_object();
    const auto& t = c.amd_ccd_temps;
    field("ccd1", t.ccd1);
    field("ccd2", t.ccd2);
    field("ccd3", t.ccd3);
    field("ccd4", t.ccd4);
    field("ccd5", t.ccd5);
    field("ccd6", t.ccd6);
    field("ccd7", t.ccd7);
    field("ccd8", t.ccd8);
    field("ccds_max", t.ccds_max);
    field("ccds_average", t.ccds_average);
    s_.end_object();
    s_.key("amd_clock");
    s_.begin_object();
    field("cores_average", c.amd_clock.cores_average);
    field("cores_average_effective", c.amd_clock.cores_average_effective);
    s_.end_object();
    field("core_max_temp", c.core_max_temp);
    field("core_average_temp", c.core_average_temp);
    field("cpu_total_load", c.cpu_total_load);
    field("cpu_core_max_load", c.cpu_core_max_load);
    field("is_intel_hybrid", c.is_intel_hybrid);
    count("p_core_count", c.p_core_count);
    count("e_core_count", c.e_core_count);
    count("lp_e_core_count", c.lp_e_core_count);
    list("e_core_microarchitectures", c.e_core_microarchitectures, [&](const std::string& m) { s_.text(m); });
    s_.end_object();
  }

  void gpu(const GpuStats& g) {
    s_.begin_object();
    field("name", g.name);
    s_.key("gpu_type");
    s_.text(to_text(g.gpu_type));
    count("index", g.index);
    field("is_primary", g.is_primary);
    field("temperature", g.temperature);
    field("hotspot_temperature", g.hotspot_temperature);
    field("memory_temperature", g.memory_temperature);
    field("memory_junction_temperature", g.memory_junction_temperature);
    field("vr_vddc_temperature", g.vr_vddc_temperature);
    field("vr_mvdd_temperature", g.vr_mvdd_temperature);
    field("vr_soc_temperature", g.vr_soc_temperature);
    field("liquid_temperature", g.liquid_temperature);
    field("plx_temperature", g.plx_temperature);
    s_.key("fan");
    s_.begin_object();
    field("speed_rpm", g.fan.speed_rpm);
    field("speed_rpm_2", g.fan.speed_rpm_2);
    field("control_percent", g.fan.control_percent);
    s_.end_object();
    field("power", g.power);
    field("power_total", g.power_total);
    field("power_ppt", g.power_ppt);
    field("power_soc", g.power_soc);
    field("power_core", g.power_core);
    s_.key("voltage");
    s_.begin_object();
    field("core", g.voltage.core);
    field("soc", g.voltage.soc);
    field("memory", g.voltage.memory);
    s_.end_object();
    s_.key("load");
    s_.begin_object();
    const auto& l = g.load;
    field("core", l.core);
    field("memory_controller", l.memory_controller);
    field("memory", l.memory);
    field("video_engine", l.video_engine);
    field("bus_interface", l.bus_interface);
    field("d3d_3d", l.d3d_3d);
    field("d3d_copy", l.d3d_copy);
    field("d3d_video_decode", l.d3d_video_decode);
    field("d3d_video_encode", l.d3d_video_encode);
    field("d3d_cuda", l.d3d_cuda);
    field("render_compute", l.render_compute);
    field("media", l.media);
    s_.end_object();
    s_.key("memory");
    s_.begin_object();
    const auto& m = g.memory;
    field("free", m.free);
    field("used", m.used);
    field("total", m.total);
    field("d3d_dedicated_memory_used", m.d3d_dedicated_memory_used);
    field("d3d_dedicated_memory_free", m.d3d_dedicated_memory_free);
    field("d3d_dedicated_memory_total", m.d3d_dedicated_memory_total);
    field("d3d_shared_memory_used", m.d3d_shared_memory_used);
    field("d3d_shared_memory_free", m.d3d_shared_memory_free);
    field("d3d_shared_memory_total", m.d3d_shared_memory_total);
    s_.end_object();
    s_.key("clock");
    s_.begin_object();
    field("core", g.clock.core);
    field("memory", g.clock.memory);
    field("shader", g.clock.shader);
    field("soc", g.clock.soc);
    s_.end_object();
    s_.key("throughput");
    s_.begin_object();
    field("pcie_rx", g.throughput.pcie_rx);
    field("pcie_tx", g.throughput.pcie_tx);
    field("memory_read", g.throughput.memory_read);
    field("memory_write", g.throughput.memory_write);
    s_.end_object();
    field("fullscreen_fps", g.fullscreen_fps);
    s_.end_object();
  }

  void ram(const RamStats& r) {
    s_.begin_object();
    field("name", r.name);
    field("usage", r.usage);
    field("used", r.used);
    field("available", r.available);
    field("total", r.total);
    field("virtual_usage", r.virtual_usage);
    field("virtual_used", r.virtual_used);
    field("virtual_available", r.virtual_available);
    list("dimms", r.dimms, [&](const DimmStats& d) {
      s_.begin_object();
      field("name", d.name);
      field("temperature", d.temperature);
      field("capacity", d.capacity);
      s_.key("timing");
      s_.begin_object();
      const auto& t = d.timing;
      field("taa", t.taa);
      field("trcd", t.trcd);
      field("trp", t.trp);
      field("tras", t.tras);
      field("trc", t.trc);
      field("tckavg_min", t.tckavg_min);
      field("tckavg_max", t.tckavg_max);
      field("trfc1", t.trfc1);
      field("trfc2", t.trfc2);
      field("trfc4", t.trfc4);
      field("tfaw", t.tfaw);
      field("trrd_s", t.trrd_s);
      field("trrd_l", t.trrd_l);
      field("tccd_l", t.tccd_l);
      field("twr", t.twr);
      field("twtr_s", t.twtr_s);
      field("twtr_l", t.twtr_l);
      s_.end_object();
      s_.end_object();
    });
    s_.end_object();
  }

  void disk(const DiskStats& d) {
    s_.begin_object();
    field("name", d.name);
    count("index", d.index);
    s_.key("drive_type");
    s_.text(to_text(d.drive_type));
    field("temperature", d.temperature);
    field("temperature_2", d.temperature_2);
    field("used_capacity", d.used_capacity);
    field("read_activity", d.read_activity);
    field("write_activity", d.write_activity);
    field("total_activity", d.total_activity);
    s_.key("throughput");
    s_.begin_object();
    field("read_rate", d.throughput.read_rate);
    field("write_rate", d.throughput.write_rate);
    s_.end_object();
    s_.key("health");
    s_.begin_object();
    const auto& h = d.health;
    field("remaining_life", h.remaining_life);
    field("available_spare", h.available_spare);
    field("available_spare_threshold", h.available_spare_threshold);
    field("percentage_used", h.percentage_used);
    field("media_errors", h.media_errors);
    field("error_info_log_count", h.error_info_log_count);
    field("unsafe_shutdowns", h.unsafe_shutdowns);
    field("power_cycle_count", h.power_cycle_count);
    field("power_on_hours", h.power_on_hours);
    s_.end_object();
    s_.key("lifetime");
    s_.begin_object();
    const auto& l = d.lifetime;
    field("data_read", l.data_read);
    field("data_written", l.data_written);
    field("total_bytes_read", l.total_bytes_read);
    field("total_bytes_written", l.total_bytes_written);
    field("host_reads", l.host_reads);
    field("host_writes", l.host_writes);
    s_.end_object();
    field("wmi_model", d.wmi_model);
    field("interface_type", d.interface_type);
    field("media_type", d.media_type);
    field("firmware_revision", d.firmware_revision);
    s_.key("size");
    d.size ? s_.integer(*d.size) : s_.null();
    field("health_status", d.health_status);
    field("operational_status", d.operational_status);
    field("bus_type", d.bus_type);
    s_.end_object();
  }

  void network(const NetworkAdapterStats& n) {
    s_.begin_object();
    field("name", n.name);
    count("index", n.index);
    field("utilization", n.utilization);
    field("download_speed", n.download_speed);
    field("upload_speed", n.upload_speed);
    field("downloaded", n.downloaded);
    field("uploaded", n.uploaded);
    s_.end_object();
  }

  void battery(const BatteryStats& b) {
    s_.begin_object();
    field("name", b.name);
    field("voltages", b.voltages);
    field("current", b.current);
    field("charge_rate", b.charge_rate);
    field("discharge_rate", b.discharge_rate);
    field("charge_level", b.charge_level);
    field("degradation_level", b.degradation_level);
    field("designed_capacity", b.designed_capacity);
    field("fully_charged_capacity", b.fully_charged_capacity);
    field("remaining_capacity", b.remaining_capacity);
    field("remaining_time", b.remaining_time);
    s_.end_object();
  }

  Sink& s_;
};

}  // namespace

nlohmann::ordered_json system_stats_answer(const SystemStats& stats) {
  AnswerSink sink;
  Walk(sink).stats(stats);
  return sink.take();
}

json::Value system_stats_to_value(const SystemStats& stats) {
  ValueSink sink;
  Walk(sink).stats(stats);
  return sink.take();
}

}  // namespace mykestrix::hardware
