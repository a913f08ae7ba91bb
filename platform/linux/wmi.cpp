// WMI on this machine: the classes and instances of each namespace come from the machine
// profile's wmi/ folder (wmi/README.md there describes the format), queried through a small
// WQL evaluator. Values are handed out in the VARIANT forms WMI uses, so the portable readers
// meet the same shapes as on Windows.
#include "platform/wmi.h"

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/common/wmi_messages.h"
#include "platform/linux/wmi_live.h"
#include "platform/machine.h"
#include "wql.h"

namespace mykestrix::platform::wmi {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

WmiError error(std::uint32_t hr, std::string message = {}) {
  if (message.empty()) message = std::string(standard_message(hr).value_or("WMI error"));
  return WmiError{hr, std::move(message)};
}

std::optional<json> read_json(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// A failure injected by the profile: {"hresult": "0x8004100E" or a number, "message": "…"}.
std::optional<WmiError> injected(const json& spec) {
  if (!spec.is_object()) return std::nullopt;
  std::uint32_t hr = WBEM_E_FAILED;
  if (const auto it = spec.find("hresult"); it != spec.end()) {
    if (it->is_number_unsigned()) hr = it->get<std::uint32_t>();
    if (it->is_string()) hr = static_cast<std::uint32_t>(std::stoul(it->get<std::string>(), nullptr, 0));
  }
  return error(hr, spec.value("message", std::string()));
}

// wmi/failures.json: {"com": F, "connect": {namespace: F}, "query": {class: F},
// "enumerate": {class: {"after": N, …F}}}; keys compare without letter case.
std::optional<json> failure(std::string_view section, std::string_view key) {
  const auto doc = read_json(machine_root() / "wmi" / "failures.json");
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto it = doc->find(std::string(section));
  if (it == doc->end()) return std::nullopt;
  if (key.empty()) return *it;
  if (!it->is_object()) return std::nullopt;
  for (auto entry = it->begin(); entry != it->end(); ++entry) {
    if (upper(entry.key()) == upper(key)) return entry.value();
  }
  return std::nullopt;
}

std::optional<fs::path> find_case_insensitive(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (upper(entry.path().filename().string()) == upper(name)) return entry.path();
  }
  return std::nullopt;
}

std::optional<CimType> parse_cim_type(std::string_view name, bool& is_array) {
  is_array = name.ends_with("[]");
  if (is_array) name.remove_suffix(2);
  static const std::pair<std::string_view, CimType> TYPES[] = {
      {"string", CimType::String},     {"uint8", CimType::UInt8},   {"sint8", CimType::SInt8},
      {"uint16", CimType::UInt16},     {"sint16", CimType::SInt16}, {"uint32", CimType::UInt32},
      {"sint32", CimType::SInt32},     {"uint64", CimType::UInt64}, {"sint64", CimType::SInt64},
      {"boolean", CimType::Boolean},   {"real32", CimType::Real32}, {"real64", CimType::Real64},
      {"datetime", CimType::DateTime}, {"char16", CimType::Char16}, {"object", CimType::Object}};
  for (const auto& [n, t] : TYPES) {
    if (n == name) return t;
  }
  return std::nullopt;
}

// A JSON value as WMI hands a property of this CIM type over.
Variant to_variant(const json& v, CimType type) {
  Variant out;
  using K = Variant::Kind;
  if (v.is_null()) {
    out.kind = K::Null;
  } else if (v.is_array()) {
    out.kind = K::Array;
    for (const json& element : v) out.array.push_back(to_variant(element, type));
  } else if (v.is_string()) {
    out.kind = K::String;
    out.text = v.get<std::string>();
  } else if (v.is_boolean()) {
    out.kind = K::Bool;
    out.boolean = v.get<bool>();
  } else if (v.is_number_float()) {
    out.kind = type == CimType::Real32 ? K::R4 : K::R8;
    out.real = v.get<double>();
  } else if (type == CimType::UInt64 || type == CimType::SInt64) {
    // 64-bit integers travel as text.
    out.kind = K::String;
    out.text = v.dump();
  } else if (type == CimType::UInt8 && v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xFF) {
    out.kind = K::UI1;
    out.unsigned_ = v.get<std::uint64_t>();
  } else if ((type == CimType::SInt16 || type == CimType::SInt8) && v.get<std::int64_t>() >= -32768 &&
             v.get<std::int64_t>() <= 32767) {
    out.kind = K::I2;
    out.integer = v.get<std::int64_t>();
  } else if (v.is_number_unsigned() && v.get<std::uint64_t>() > 0x7FFFFFFFull) {
    out.kind = v.get<std::uint64_t>() <= 0xFFFFFFFFull ? K::UI4 : K::UI8;
    out.unsigned_ = v.get<std::uint64_t>();
  } else if (v.get<std::int64_t>() < INT32_MIN) {
    out.kind = K::I8;
    out.integer = v.get<std::int64_t>();
  } else {
    out.kind = K::I4;
    out.integer = v.get<std::int64_t>();
  }
  return out;
}

// Whether classes the profile holds no file for are answered from this machine: yes unless
// machine.json says "live_classes": false (a profile that describes its whole machine).
bool live_classes() { return machine_setting("live_classes").value_or("true") != "false"; }

struct ClassData {
  std::vector<std::pair<std::string, std::string>> schema;  // property name → CIM type text
  json instances = json::array();
};

}  // namespace

class Enumerator::Source {
 public:
  Source(std::vector<Row> rows, std::optional<std::pair<std::size_t, WmiError>> fail)
      : rows_(std::move(rows)), fail_(std::move(fail)) {}
  std::expected<std::optional<Row>, WmiError> next() {
    if (fail_ && next_ == fail_->first) return std::unexpected(fail_->second);
    if (next_ >= rows_.size()) return std::optional<Row>();
    return std::optional<Row>(rows_[next_++]);
  }

 private:
  std::vector<Row> rows_;
  std::optional<std::pair<std::size_t, WmiError>> fail_;
  std::size_t next_ = 0;
};

Enumerator::Enumerator(std::unique_ptr<Source> source) : source_(std::move(source)) {}
Enumerator::Enumerator(Enumerator&&) noexcept = default;
Enumerator& Enumerator::operator=(Enumerator&&) noexcept = default;
Enumerator::~Enumerator() = default;
std::expected<std::optional<Row>, WmiError> Enumerator::next() { return source_->next(); }

std::expected<void, WmiError> initialize_com() {
  if (const auto f = failure("com", {})) {
    if (auto e = injected(*f)) return std::unexpected(*e);
  }
  return {};
}

class Connection::Impl {
 public:
  fs::path folder;
  std::string wmi_namespace;
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

std::expected<Connection, WmiError> Connection::connect(std::string_view wmi_namespace) {
  if (const auto f = failure("connect", wmi_namespace)) {
    if (auto e = injected(*f)) return std::unexpected(*e);
  }
  // "ROOT\CIMV2" lives in wmi/ROOT/CIMV2/, each part found without regard to letter case.
  fs::path folder = machine_root() / "wmi";
  std::string_view rest = wmi_namespace;
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty()) continue;
    const auto found = find_case_insensitive(folder, part);
    if (!found) {
      if (!live_classes() || !live::answers_namespace(wmi_namespace))
        return std::unexpected(error(WBEM_E_INVALID_NAMESPACE));
      folder /= std::string(part);  // holds no files: every class comes from the machine
      continue;
    }
    folder = *found;
  }
  auto impl = std::make_unique<Impl>();
  impl->folder = folder;
  impl->wmi_namespace = std::string(wmi_namespace);
  return Connection(std::move(impl));
}

std::expected<Enumerator, WmiError> Connection::exec_query(std::string_view wql) const {
  auto query = wql::parse(wql);
  if (!query) return std::unexpected(error(WBEM_E_INVALID_QUERY, "Invalid query: " + query.error()));
  if (const auto f = failure("query", query->class_name)) {
    if (auto e = injected(*f)) return std::unexpected(*e);
  }
  // The profile's own file wins; without one, the machine answers the classes it has.
  std::optional<json> doc;
  if (const auto file = find_case_insensitive(impl_->folder, query->class_name + ".json")) {
    doc = read_json(*file);
    if (!doc || !doc->is_object()) return std::unexpected(error(WBEM_E_FAILED, "Unreadable class data"));
  } else if (live_classes()) {
    doc = live::class_data(impl_->wmi_namespace, query->class_name, sysfs::SysRoot(machine_system_root()));
  }
  if (!doc) return std::unexpected(error(WBEM_E_INVALID_CLASS));

  ClassData data;
  if (const auto it = doc->find("properties"); it != doc->end() && it->is_object()) {
    for (auto p = it->begin(); p != it->end(); ++p) {
      data.schema.emplace_back(p.key(), p.value().is_string() ? p.value().get<std::string>() : "string");
    }
  }
  if (const auto it = doc->find("instances"); it != doc->end() && it->is_array()) data.instances = *it;

  // Which properties each row carries, in the schema's spelling.
  std::vector<std::pair<std::string, std::string>> selected;
  if (query->properties.empty()) {
    selected = data.schema;
  } else {
    for (const std::string& wanted : query->properties) {
      const auto it = std::find_if(data.schema.begin(), data.schema.end(),
                                   [&](const auto& p) { return upper(p.first) == upper(wanted); });
      if (it == data.schema.end()) return std::unexpected(error(WBEM_E_INVALID_QUERY));
      selected.push_back(*it);
    }
  }

  std::vector<Row> rows;
  for (const json& instance : data.instances) {
    if (!instance.is_object() || !wql::matches(*query, instance)) continue;
    std::vector<Row::Entry> entries;
    for (const auto& [name, type_text] : selected) {
      bool is_array = false;
      const CimType type = parse_cim_type(type_text, is_array).value_or(CimType::String);
      const auto value = instance.find(name);
      Property property;
      property.cim_type = type;
      property.is_array = is_array;
      property.value = value == instance.end() ? Variant{Variant::Kind::Null} : to_variant(*value, type);
      entries.push_back({name, std::move(property)});
    }
    rows.emplace_back(std::move(entries));
  }

  std::optional<std::pair<std::size_t, WmiError>> fail;
  if (const auto f = failure("enumerate", query->class_name)) {
    if (auto e = injected(*f)) fail.emplace(f->value("after", std::size_t{0}), *e);
  }
  return Enumerator(std::make_unique<Enumerator::Source>(std::move(rows), std::move(fail)));
}

}  // namespace mykestrix::platform::wmi
