#include "json/reader.h"

#include <charconv>
#include <cmath>

#include "json/utf8_scan.h"

namespace mykestrix::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Reader::Reader(std::string_view text, ReadOptions options) : text_(text), options_(options) {}

Position Reader::position() const { return {line_, index_ - line_start_}; }
Position Reader::next_place() const { return {line_, index_ - line_start_ + 1}; }

Error Reader::error(std::string message) const { return {std::move(message), position()}; }
Error Reader::error_at_next(std::string message) const { return {std::move(message), next_place()}; }

std::optional<char> Reader::peek() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    if (c == '\n') {
      ++index_;
      ++line_;
      line_start_ = index_;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++index_;
    } else {
      return c;
    }
  }
  return std::nullopt;
}

void Reader::bump() { ++index_; }

std::expected<void, Error> Reader::enter() {
  ++depth_;
  if (depth_ > options_.max_depth) return std::unexpected(error(std::string(RECURSION_LIMIT_TEXT)));
  return {};
}

std::expected<void, Error> Reader::begin_object() {
  bump();
  return enter();
}

std::expected<void, Error> Reader::begin_array() {
  bump();
  return enter();
}

std::expected<bool, Error> Reader::next_key(std::string& key, bool& first) { return object_step(key, first, true); }
std::expected<bool, Error> Reader::next_element(bool& first) { return array_step(first, true); }

std::expected<bool, Error> Reader::object_step(std::string& key, bool& first, bool counted) {
  auto c = peek();
  if (!c) return std::unexpected(error("EOF while parsing an object"));
  if (*c == '}') {
    bump();
    if (counted) --depth_;
    return false;
  }
  if (!first) {
    if (*c != ',') return std::unexpected(error_at_next("expected `,` or `}`"));
    bump();
    c = peek();
    if (!c) return std::unexpected(error("EOF while parsing a value"));
    if (*c == '}') return std::unexpected(error_at_next("trailing comma"));
  }
  first = false;
  if (*c != '"') return std::unexpected(error_at_next("key must be a string"));
  bump();
  key.clear();
  if (auto r = parse_string_into(key); !r) return std::unexpected(std::move(r.error()));
  last_key_end_ = position();
  c = peek();
  if (!c) return std::unexpected(error("EOF while parsing an object"));
  if (*c != ':') return std::unexpected(error_at_next("expected `:`"));
  bump();
  return true;
}

std::expected<bool, Error> Reader::array_step(bool& first, bool counted) {
  auto c = peek();
  if (!c) return std::unexpected(error("EOF while parsing a list"));
  if (*c == ']') {
    bump();
    if (counted) --depth_;
    return false;
  }
  if (!first) {
    if (*c != ',') return std::unexpected(error_at_next("expected `,` or `]`"));
    bump();
    c = peek();
    if (!c) return std::unexpected(error("EOF while parsing a value"));
    if (*c == ']') return std::unexpected(error_at_next("trailing comma"));
  }
  first = false;
  return true;
}

std::expected<Node, Error> Reader::read_node() {
  const auto c = peek();
  if (!c) return std::unexpected(error("EOF while parsing a value"));
  if (*c != '{' && *c != '[') return read_scalar();
  Node node;
  node.begin = next_place();
  bool first = true;
  if (*c == '{') {
    node.kind = Value::Kind::Object;
    if (auto r = begin_object(); !r) return std::unexpected(std::move(r.error()));
    std::string key;
    while (true) {
      auto more = next_key(key, first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      const Position key_end = last_key_end_;
      auto value = read_node();
      if (!value) return std::unexpected(std::move(value.error()));
      node.members.push_back(Member{std::move(key), key_end, std::move(*value)});
    }
  } else {
    node.kind = Value::Kind::Array;
    if (auto r = begin_array(); !r) return std::unexpected(std::move(r.error()));
    while (true) {
      auto more = next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      auto value = read_node();
      if (!value) return std::unexpected(std::move(value.error()));
      node.elements.push_back(std::move(*value));
    }
  }
  node.end = position();
  return node;
}

std::expected<void, Error> Reader::skip_value() {
  // Iterative, so that a deeply nested value cannot exhaust the stack.
  std::vector<bool> open;  // true: object, false: array
  std::string scratch;
  bool first = false;
  bool need_value = true;
  while (true) {
    if (need_value) {
      const auto c = peek();
      if (!c) return std::unexpected(error("EOF while parsing a value"));
      if (*c == '{' || *c == '[') {
        bump();
        open.push_back(*c == '{');
        first = true;
      } else {
        auto scalar = read_scalar();
        if (!scalar) return std::unexpected(std::move(scalar.error()));
        if (open.empty()) return {};
      }
      need_value = false;
    }
    auto more = open.back() ? object_step(scratch, first, false) : array_step(first, false);
    if (!more) return std::unexpected(std::move(more.error()));
    if (*more) {
      need_value = true;
      continue;
    }
    open.pop_back();
    first = false;
    if (open.empty()) return {};
  }
}

std::expected<std::string, Error> Reader::read_string() {
  std::string out;
  if (!peek() || text_[index_] != '"') return std::unexpected(error_at_next("expected a string"));
  bump();
  if (auto r = parse_string_into(out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<void, Error> Reader::finish() {
  if (peek()) return std::unexpected(error_at_next("trailing characters"));
  return {};
}

std::expected<void, Error> Reader::read_literal(std::string_view word) {
  for (char expected : word) {
    if (index_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    const char c = text_[index_++];
    if (c != expected) return std::unexpected(error("expected ident"));
  }
  return {};
}

std::expected<Node, Error> Reader::read_scalar() {
  Node node;
  node.begin = next_place();
  const char c = text_[index_];
  std::expected<void, Error> result;
  switch (c) {
    case '"':
      node.kind = Value::Kind::String;
      bump();
      result = parse_string_into(node.string);
      break;
    case 't':
      node.kind = Value::Kind::Bool;
      node.boolean = true;
      result = read_literal("true");
      break;
    case 'f':
      node.kind = Value::Kind::Bool;
      result = read_literal("false");
      break;
    case 'n':
      result = read_literal("null");
      break;
    default:
      if (c == '-' || is_digit(c)) {
        node.kind = Value::Kind::Number;
        result = read_number(node);
      } else {
        return std::unexpected(error_at_next("expected value"));
      }
  }
  if (!result) return std::unexpected(std::move(result.error()));
  node.end = position();
  return node;
}

std::expected<void, Error> Reader::read_number(Node& node) {
  const std::size_t start = index_;
  const bool negative = text_[index_] == '-';
  if (negative) ++index_;
  const auto at = [&]() -> char { return index_ < text_.size() ? text_[index_] : '\0'; };
  const char first = at();
  if (!is_digit(first)) {
    if (index_ < text_.size()) ++index_;
    return std::unexpected(error("invalid number"));
  }
  ++index_;
  std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
  bool overflow = false;
  if (first == '0') {
    if (is_digit(at())) return std::unexpected(error_at_next("invalid number"));
  } else {
    while (is_digit(at())) {
      const auto digit = static_cast<std::uint64_t>(at() - '0');
      if (significand > (UINT64_MAX - digit) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + digit;
      ++index_;
    }
  }
  bool is_float = overflow;
  if (at() == '.') {
    is_float = true;
    ++index_;
    if (!is_digit(at())) {
      if (index_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
      return std::unexpected(error_at_next("invalid number"));
    }
    while (is_digit(at())) ++index_;
  }
  if (at() == 'e' || at() == 'E') {
    is_float = true;
    ++index_;
    if (at() == '+' || at() == '-') ++index_;
    if (!is_digit(at())) {
      if (index_ < text_.size()) ++index_;
      return std::unexpected(error("invalid number"));
    }
    while (is_digit(at())) ++index_;
  }
  if (!is_float) {
    if (!negative) {
      node.number = Number::from_u64(significand);
      return {};
    }
    // "-0" reads as the float -0.0; a magnitude beyond i64 as a float.
    const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + 1;
    if (significand != 0 && significand <= limit) {
      node.number = {Number::Kind::Signed, 0,
                     significand == limit ? INT64_MIN : -static_cast<std::int64_t>(significand), 0.0};
      return {};
    }
  }
  const std::string_view digits = text_.substr(start, index_ - start);
  double value = 0.0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large fails; too small is zero, as the reader of record does.
    const auto e = digits.find_first_of("eE");
    long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view exp_text = digits.substr(e + 1);
      if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
      if (std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent).ec != std::errc{}) {
        exponent = exp_text.starts_with('-') ? -100000 : 100000;
      }
    }
    const std::string_view mantissa = digits.substr(0, e);
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(
        negative ? 1 : 0, point == std::string_view::npos ? std::string_view::npos : point - (negative ? 1 : 0));
    const bool whole_nonzero = whole.find_first_not_of('0') != std::string_view::npos;
    const long magnitude = exponent + (whole_nonzero ? static_cast<long>(whole.size()) : 0);
    if (magnitude > 0) return std::unexpected(error("number out of range"));
    value = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc{} || !std::isfinite(value)) {
    return std::unexpected(error("number out of range"));
  }
  node.number = Number::from_f64(value);
  return {};
}

std::expected<void, Error> Reader::parse_string_into(std::string& out) {
  while (true) {
    const std::size_t run = index_;
    while (index_ < text_.size()) {
      const auto b = static_cast<unsigned char>(text_[index_]);
      if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
      ++index_;
    }
    out.append(text_, run, index_ - run);
    if (index_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
    const auto b = static_cast<unsigned char>(text_[index_]);
    if (b == '"') {
      ++index_;
      return {};
    }
    if (b < 0x20) {
      ++index_;
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (b >= 0x80) {
      const auto step = detail::scan_utf8(text_, index_);
      if (step.valid) {
        out.append(text_, index_, step.length);
      } else if (options_.utf8 == Utf8Mode::Lossy) {
        out += detail::kReplacement;
      } else {
        ++index_;
        return std::unexpected(error("invalid unicode code point"));
      }
      index_ += step.length;
      continue;
    }
    // An escape.
    ++index_;
    if (index_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
    const char e = text_[index_++];
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        const auto hex4 = [&]() -> std::expected<char32_t, Error> {
          if (text_.size() - index_ < 4) {
            index_ = text_.size();
            return std::unexpected(error("EOF while parsing a string"));
          }
          char32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            const int d = hex_digit(text_[index_++]);
            if (d < 0) return std::unexpected(error("invalid escape"));
            v = (v << 4) | static_cast<char32_t>(d);
          }
          return v;
        };
        auto unit = hex4();
        if (!unit) return std::unexpected(std::move(unit.error()));
        char32_t cp = *unit;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          for (const char expected : {'\\', 'u'}) {
            if (index_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
            if (text_[index_++] != expected) return std::unexpected(error("unexpected end of hex escape"));
          }
          auto low = hex4();
          if (!low) return std::unexpected(std::move(low.error()));
          if (*low < 0xDC00 || *low > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        detail::append_utf8(out, cp);
        break;
      }
      default:
        return std::unexpected(error("invalid escape"));
    }
  }
}

std::expected<Node, Error> parse(std::string_view text, ReadOptions options) {
  Reader reader(text, options);
  auto node = reader.read_node();
  if (!node) return node;
  if (auto r = reader.finish(); !r) return std::unexpected(std::move(r.error()));
  return node;
}

Value to_value(const Node& node) {
  switch (node.kind) {
    case Value::Kind::Null:
      return Value();
    case Value::Kind::Bool:
      return Value(node.boolean);
    case Value::Kind::Number:
      return Value(node.number);
    case Value::Kind::String:
      return Value(node.string);
    case Value::Kind::Array: {
      Array array;
      array.reserve(node.elements.size());
      for (const Node& element : node.elements) array.push_back(to_value(element));
      return Value(std::move(array));
    }
    case Value::Kind::Object: {
      Object object;
      for (const Member& member : node.members) object.insert_or_assign(member.key, to_value(member.value));
      return Value(std::move(object));
    }
  }
  return Value();
}

std::expected<Value, Error> parse_value(std::string_view text, ReadOptions options) {
  auto node = parse(text, options);
  if (!node) return std::unexpected(std::move(node.error()));
  return to_value(*node);
}

}  // namespace mykestrix::json
