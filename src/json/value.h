#pragma once
// A JSON value as the helper holds it: objects keep their members in ascending byte order of the
// keys (a key that is the beginning of a longer key comes first), whatever order they were added
// or read in. Numbers keep the three forms of the wire: unsigned, negative and floating.
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace mykestrix::json {

struct Number {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;  // Unsigned
  std::int64_t i = 0;   // Signed (always negative when read from text)
  double f = 0.0;       // Float

  static Number from_u64(std::uint64_t v) { return {Kind::Unsigned, v, 0, 0.0}; }
  // Non-negative values are stored as Unsigned, as a reader would produce them.
  static Number from_i64(std::int64_t v) {
    return v >= 0 ? from_u64(static_cast<std::uint64_t>(v)) : Number{Kind::Signed, 0, v, 0.0};
  }
  static Number from_f64(double v) { return {Kind::Float, 0, 0, v}; }
  // A 32-bit reading widened exactly to a double (45.3f is held as 45.29999923706055).
  static Number from_f32(float v) { return from_f64(static_cast<double>(v)); }

  double as_f64() const;
  bool operator==(const Number& other) const;
};

class Value;
// std::string compares with char_traits<char>, which orders bytes as unsigned values: byte order.
using Object = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(Number n) : data_(n) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}
  // Numbers by their C++ type; a float is widened exactly (a non-finite one is still a number
  // here; the writer prints it as null).
  static Value from_u64(std::uint64_t v) { return Value(Number::from_u64(v)); }
  static Value from_i64(std::int64_t v) { return Value(Number::from_i64(v)); }
  static Value from_f64(double v) { return Value(Number::from_f64(v)); }
  static Value from_f32(float v) { return Value(Number::from_f32(v)); }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const Number* as_number() const { return std::get_if<Number>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }

  // Object member access; a member that is absent reads as null. Inserting replaces.
  const Value* find(std::string_view key) const;
  void insert(std::string key, Value value);

  bool operator==(const Value& other) const { return data_ == other.data_; }

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

}  // namespace mykestrix::json
