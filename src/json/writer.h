#pragma once
// Compact JSON writing, no white space between tokens.
//  - Strings are escaped like serde_json: \" \\ \b \t \n \f \r, other bytes below 0x20 as \u00xx
//    (lower-case hex); everything else, the solidus and non-ASCII included, as its UTF-8 bytes.
//  - f64: the shortest decimal that reads back as the same double; a whole value keeps ".0";
//    exponent form outside 1e-5 .. 1e16 ("1e16", "1.5e-7").
//  - f32 record fields: the shortest decimal of the 32-bit value (0.1f → 0.1, 45.3f → 45.3);
//    a float widened to a double prints as that double (45.29999923706055).
//  - A non-finite number is written as null.
// Values (Value) come out with object members in ascending key order; record writers use Writer,
// which keeps the order the caller writes in (declaration order).
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace mykestrix::json {

void write_string(std::string& out, std::string_view text);
void write_f64(std::string& out, double v);
void write_f32(std::string& out, float v);
void write_u64(std::string& out, std::uint64_t v);
void write_i64(std::string& out, std::int64_t v);
void write_number(std::string& out, const Number& n);
void write_value(std::string& out, const Value& v);
std::string to_string(const Value& v);

// A streaming writer: commas and colons are placed for the caller.
class Writer {
 public:
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);
  Writer& null();
  Writer& boolean(bool v);
  Writer& string(std::string_view v);
  Writer& u64(std::uint64_t v);
  Writer& i64(std::int64_t v);
  Writer& f32(float v);
  Writer& f64(double v);
  Writer& value(const Value& v);
  // Pre-written JSON text, taken as one value.
  Writer& raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  std::string out_;
  bool need_comma_ = false;
};

}  // namespace mykestrix::json
