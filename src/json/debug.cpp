#include "json/debug.h"

#include "json/utf8_scan.h"
#include "json/writer.h"
#include "platform/unicode_properties.h"

namespace mykestrix::json {

namespace {

// Printable unless a control, format, surrogate, private-use, unassigned or separator character
// (the plain space excepted).
bool is_printable(char32_t cp) { return cp == ' ' || platform::is_printable_character(cp); }

void append_unicode_escape(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const auto digit = (cp >> shift) & 0xF;
    if (digit == 0 && !started && shift != 0) continue;
    started = true;
    out += kHex[digit];
  }
  out += '}';
}

void append_debug(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      out += "Null";
      return;
    case Value::Kind::Bool:
      out += *v.as_bool() ? "Bool(true)" : "Bool(false)";
      return;
    case Value::Kind::Number:
      out += "Number(";
      write_number(out, *v.as_number());
      out += ')';
      return;
    case Value::Kind::String:
      out += "String(";
      append_debug_string(out, *v.as_string());
      out += ')';
      return;
    case Value::Kind::Array: {
      out += "Array [";
      bool first = true;
      for (const Value& element : *v.as_array()) {
        if (!first) out += ", ";
        first = false;
        append_debug(out, element);
      }
      out += ']';
      return;
    }
    case Value::Kind::Object: {
      out += "Object {";
      bool first = true;
      for (const auto& [key, member] : *v.as_object()) {
        if (!first) out += ", ";
        first = false;
        append_debug_string(out, key);
        out += ": ";
        append_debug(out, member);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void append_debug_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto step = detail::scan_utf8(text, i);
    const char32_t cp = step.valid ? step.code_point : 0xFFFD;
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (platform::is_grapheme_extend(cp) || !is_printable(cp)) {
          append_unicode_escape(out, cp);
        } else if (step.valid) {
          out.append(text, i, step.length);
        } else {
          out += detail::kReplacement;
        }
    }
    i += step.length;
  }
  out += '"';
}

std::string debug_string(std::string_view text) {
  std::string out;
  append_debug_string(out, text);
  return out;
}

std::string debug_value(const Value& v) {
  std::string out;
  append_debug(out, v);
  return out;
}

}  // namespace mykestrix::json
