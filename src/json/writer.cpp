#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace mykestrix::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Shortest round-trip digits of a finite, non-zero value, as the digit string and the decimal
// exponent of the point: value = 0.DIGITS * 10^point.
template <typename F>
void shortest_digits(F v, std::string& digits, int& point) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const auto e = text.find('e');
  const std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  digits.clear();
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  point = exponent + 1;
}

// The layout rules of the Ryu printer that serde_json uses; `limit` is 16 for doubles and 13 for
// floats, `small` the smallest point position still written without an exponent.
template <typename F>
void write_float(std::string& out, F v, int limit, int small) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += "0.0";
    return;
  }
  std::string digits;
  int kk = 0;
  shortest_digits(v, digits, kk);
  const int length = static_cast<int>(digits.size());
  const int k = kk - length;
  if (0 <= k && kk <= limit) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (0 < kk && kk <= limit) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (small < kk && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\b':
        escape = "\\b";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '\r':
        escape = "\\r";
        break;
      default:
        if (c >= 0x20) continue;
    }
    out.append(text, start, i - start);
    start = i + 1;
    if (escape != nullptr) {
      out += escape;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out.append(text, start);
  out += '"';
}

void write_f64(std::string& out, double v) { write_float(out, v, 16, -5); }
void write_f32(std::string& out, float v) { write_float(out, v, 13, -6); }

void write_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_i64(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_number(std::string& out, const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned:
      write_u64(out, n.u);
      return;
    case Number::Kind::Signed:
      write_i64(out, n.i);
      return;
    case Number::Kind::Float:
      write_f64(out, n.f);
      return;
  }
}

void write_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      out += "null";
      return;
    case Value::Kind::Bool:
      out += *v.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Number:
      write_number(out, *v.as_number());
      return;
    case Value::Kind::String:
      write_string(out, *v.as_string());
      return;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& element : *v.as_array()) {
        if (!first) out += ',';
        first = false;
        write_value(out, element);
      }
      out += ']';
      return;
    }
    case Value::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : *v.as_object()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write_value(out, member);
      }
      out += '}';
      return;
    }
  }
}

std::string to_string(const Value& v) {
  std::string out;
  write_value(out, v);
  return out;
}

void Writer::separate() {
  if (need_comma_) out_ += ',';
  need_comma_ = true;
}

Writer& Writer::begin_object() {
  separate();
  out_ += '{';
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_object() {
  out_ += '}';
  need_comma_ = true;
  return *this;
}

Writer& Writer::begin_array() {
  separate();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

Writer& Writer::key(std::string_view name) {
  separate();
  write_string(out_, name);
  out_ += ':';
  need_comma_ = false;
  return *this;
}

Writer& Writer::null() {
  separate();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool v) {
  separate();
  out_ += v ? "true" : "false";
  return *this;
}

Writer& Writer::string(std::string_view v) {
  separate();
  write_string(out_, v);
  return *this;
}

Writer& Writer::u64(std::uint64_t v) {
  separate();
  write_u64(out_, v);
  return *this;
}

Writer& Writer::i64(std::int64_t v) {
  separate();
  write_i64(out_, v);
  return *this;
}

Writer& Writer::f32(float v) {
  separate();
  write_f32(out_, v);
  return *this;
}

Writer& Writer::f64(double v) {
  separate();
  write_f64(out_, v);
  return *this;
}

Writer& Writer::value(const Value& v) {
  separate();
  write_value(out_, v);
  return *this;
}

Writer& Writer::raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

}  // namespace mykestrix::json
