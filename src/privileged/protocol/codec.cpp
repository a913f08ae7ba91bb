#include "privileged/protocol/codec.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <vector>

#include "json/reader.h"
#include "json/typed.h"
#include "json/writer.h"
#include "privileged/protocol/kinds.h"

namespace mykestrix::privileged {

namespace {

using json::Error;
using json::Node;
using json::Position;
using json::Reader;

// ---- writing -------------------------------------------------------------------------------

void write_field(std::string& out, const std::string& v) { json::write_string(out, v); }
void write_field(std::string& out, bool v) { out += v ? "true" : "false"; }
void write_field(std::string& out, std::uint32_t v) { json::write_u64(out, v); }
void write_field(std::string& out, const json::Value& v) { json::write_value(out, v); }

template <typename Kind>
void write_kind(std::string& out, const Kind& kind) {
  using D = detail::Describe<Kind>;
  out += "{\"type\":";
  json::write_string(out, D::tag);
  std::apply(
      [&](const auto&... field) {
        ((out += ',', json::write_string(out, field.name), out += ':', write_field(out, kind.*(field.member))), ...);
      },
      D::fields);
  out += '}';
}

// ---- reading fields ------------------------------------------------------------------------

std::expected<void, Error> read_field(const Node& node, std::string& out) {
  auto v = json::read_string(node);
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

std::expected<void, Error> read_field(const Node& node, bool& out) {
  auto v = json::read_bool(node);
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

std::expected<void, Error> read_field(const Node& node, std::uint32_t& out) {
  auto v = json::read_u32(node);
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

std::expected<void, Error> read_field(const Node& node, json::Value& out) {
  out = json::to_value(node);
  return {};
}

template <typename Variant>
struct EnumName;
template <>
struct EnumName<PrivilegedRequest> {
  static constexpr std::string_view value = "PrivilegedRequest";
};
template <>
struct EnumName<PrivilegedResponse> {
  static constexpr std::string_view value = "PrivilegedResponse";
};

// A kind's fields from the members of its object (the tag already taken out): known keys in
// document order, a repeated one failing, then the absent ones in declaration order.
template <typename Variant, typename Kind>
std::expected<Variant, Error> kind_from_members(const std::vector<json::Member>& members, Position end) {
  using D = detail::Describe<Kind>;
  constexpr std::size_t count = std::tuple_size_v<decltype(D::fields)>;
  Kind kind{};
  if constexpr (count > 0) {
    std::array<bool, count> seen{};
    for (const json::Member& member : members) {
      std::optional<Error> failure;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (([&] {
          const auto& field = std::get<I>(D::fields);
          if (failure || member.key != field.name) return false;
          if (seen[I]) {
            failure = json::duplicate_field(field.name, member.key_end);
          } else if (auto r = read_field(member.value, kind.*(field.member)); !r) {
            failure = std::move(r.error());
          }
          seen[I] = true;
          return true;
        }() ||
          ...));
      }
      (std::make_index_sequence<count>{});
      if (failure) return std::unexpected(std::move(*failure));
    }
    std::optional<Error> missing;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((!missing && !seen[I] ? (missing = json::missing_field(std::get<I>(D::fields).name, end), 0) : 0), ...);
    }
    (std::make_index_sequence<count>{});
    if (missing) return std::unexpected(std::move(*missing));
  }
  return Variant{std::move(kind)};
}

// A kind's fields from the elements that follow the tag in the array form.
template <typename Variant, typename Kind>
std::expected<Variant, Error> kind_from_elements(const std::vector<Node>& elements, Position end) {
  using D = detail::Describe<Kind>;
  constexpr std::size_t count = std::tuple_size_v<decltype(D::fields)>;
  Kind kind{};
  if constexpr (count > 0) {
    if (elements.size() < count) {
      return std::unexpected(
          json::invalid_length(elements.size(),
                               fmt::format("struct variant {}::{} with {} element{}", EnumName<Variant>::value, D::name,
                                           count, count == 1 ? "" : "s"),
                               end));
    }
    std::optional<Error> failure;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((!failure ? [&] {
         if (auto r = read_field(elements[I], kind.*(std::get<I>(D::fields).member)); !r) failure = std::move(r.error());
       }()
                 : void()),
       ...);
    }
    (std::make_index_sequence<count>{});
    if (failure) return std::unexpected(std::move(*failure));
  }
  if (elements.size() > count) {
    return std::unexpected(json::invalid_length(
        elements.size(), fmt::format("{} element{} in sequence", count, count == 1 ? "" : "s"), end));
  }
  return Variant{std::move(kind)};
}

template <typename Variant>
struct Builders {
  using FromMembers = std::expected<Variant, Error> (*)(const std::vector<json::Member>&, Position);
  using FromElements = std::expected<Variant, Error> (*)(const std::vector<Node>&, Position);

  template <std::size_t... I>
  static constexpr std::array<FromMembers, sizeof...(I)> members(std::index_sequence<I...>) {
    return {&kind_from_members<Variant, std::variant_alternative_t<I, Variant>>...};
  }
  template <std::size_t... I>
  static constexpr std::array<FromElements, sizeof...(I)> elements(std::index_sequence<I...>) {
    return {&kind_from_elements<Variant, std::variant_alternative_t<I, Variant>>...};
  }

  static constexpr auto kMembers = members(std::make_index_sequence<std::variant_size_v<Variant>>{});
  static constexpr auto kElements = elements(std::make_index_sequence<std::variant_size_v<Variant>>{});
};

// The tag value: a string naming one kind exactly.
template <typename Variant>
std::expected<std::size_t, Error> read_tag(Reader& reader) {
  const auto c = reader.peek();
  if (c && *c == '"') {
    auto tag = reader.read_string();
    if (!tag) return std::unexpected(std::move(tag.error()));
    const auto& tags = detail::kTags<Variant>;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (tags[i] == *tag) return i;
    }
    return std::unexpected(json::unknown_variant(*tag, tags, reader.position()));
  }
  auto node = reader.read_node();
  if (!node) return std::unexpected(std::move(node.error()));
  return std::unexpected(json::invalid_type(*node, "variant identifier"));
}

// A value tagged under "type": an object with the tag among its members, or an array whose first
// element is the tag. The other members are read first and then checked against the kind.
template <typename Variant>
std::expected<Variant, Error> read_tagged(Reader& reader, std::string_view expecting) {
  const auto c = reader.peek();
  if (!c) return std::unexpected(reader.error("EOF while parsing a value"));
  std::optional<std::size_t> tag;
  bool first = true;
  if (*c == '{') {
    if (auto r = reader.begin_object(); !r) return std::unexpected(std::move(r.error()));
    std::vector<json::Member> members;
    std::string key;
    while (true) {
      auto more = reader.next_key(key, first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      const Position key_end = reader.last_key_end();
      if (key == "type") {
        if (tag) return std::unexpected(json::duplicate_field("type", key_end));
        auto t = read_tag<Variant>(reader);
        if (!t) return std::unexpected(std::move(t.error()));
        tag = *t;
        continue;
      }
      auto value = reader.read_node();
      if (!value) return std::unexpected(std::move(value.error()));
      members.push_back(json::Member{std::move(key), key_end, std::move(*value)});
    }
    if (!tag) return std::unexpected(json::missing_field("type", reader.position()));
    return Builders<Variant>::kMembers[*tag](members, reader.position());
  }
  if (*c == '[') {
    if (auto r = reader.begin_array(); !r) return std::unexpected(std::move(r.error()));
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(json::missing_field("type", reader.position()));
    auto t = read_tag<Variant>(reader);
    if (!t) return std::unexpected(std::move(t.error()));
    std::vector<Node> elements;
    while (true) {
      more = reader.next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      auto value = reader.read_node();
      if (!value) return std::unexpected(std::move(value.error()));
      elements.push_back(std::move(*value));
    }
    return Builders<Variant>::kElements[*t](elements, reader.position());
  }
  auto node = reader.read_node();
  if (!node) return std::unexpected(std::move(node.error()));
  return std::unexpected(json::invalid_type(*node, expecting));
}

constexpr std::string_view kRequestExpecting = "internally tagged enum PrivilegedRequest";
constexpr std::string_view kResponseExpecting = "internally tagged enum PrivilegedResponse";
constexpr std::string_view kEnvelopeLength = "struct PrivilegedEnvelope with 2 elements";

std::expected<std::string, Error> read_token(Reader& reader) {
  const auto c = reader.peek();
  if (c && *c == '"') return reader.read_string();
  auto node = reader.read_node();
  if (!node) return std::unexpected(std::move(node.error()));
  return std::unexpected(json::invalid_type(*node, "a string"));
}

std::expected<PrivilegedEnvelope, Error> read_envelope_object(Reader& reader) {
  if (auto r = reader.begin_object(); !r) return std::unexpected(std::move(r.error()));
  std::optional<std::string> token;
  std::optional<PrivilegedRequest> request;
  bool first = true;
  std::string key;
  while (true) {
    auto more = reader.next_key(key, first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (key == "token") {
      if (token) return std::unexpected(json::duplicate_field("token", reader.last_key_end()));
      auto t = read_token(reader);
      if (!t) return std::unexpected(std::move(t.error()));
      token = std::move(*t);
    } else if (key == "request") {
      if (request) return std::unexpected(json::duplicate_field("request", reader.last_key_end()));
      auto r = read_tagged<PrivilegedRequest>(reader, kRequestExpecting);
      if (!r) return std::unexpected(std::move(r.error()));
      request = std::move(*r);
    } else if (auto skipped = reader.skip_value(); !skipped) {
      return std::unexpected(std::move(skipped.error()));
    }
  }
  if (!token) return std::unexpected(json::missing_field("token", reader.position()));
  if (!request) return std::unexpected(json::missing_field("request", reader.position()));
  return PrivilegedEnvelope{std::move(*token), std::move(*request)};
}

std::expected<PrivilegedEnvelope, Error> read_envelope_array(Reader& reader) {
  if (auto r = reader.begin_array(); !r) return std::unexpected(std::move(r.error()));
  bool first = true;
  auto more = reader.next_element(first);
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(json::invalid_length(0, kEnvelopeLength, reader.position()));
  auto token = read_token(reader);
  if (!token) return std::unexpected(std::move(token.error()));
  more = reader.next_element(first);
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(json::invalid_length(1, kEnvelopeLength, reader.position()));
  auto request = read_tagged<PrivilegedRequest>(reader, kRequestExpecting);
  if (!request) return std::unexpected(std::move(request.error()));
  // The sequence must end here; anything else is trailing.
  const auto c = reader.peek();
  if (!c) return std::unexpected(reader.error("EOF while parsing a list"));
  if (*c == ',') {
    reader.bump();
    const auto after = reader.peek();
    if (after && *after == ']') return std::unexpected(reader.error_at_next("trailing comma"));
    return std::unexpected(reader.error_at_next("trailing characters"));
  }
  if (*c != ']') return std::unexpected(reader.error_at_next("trailing characters"));
  more = reader.next_element(first);
  if (!more) return std::unexpected(std::move(more.error()));
  return PrivilegedEnvelope{std::move(*token), std::move(*request)};
}

}  // namespace

std::string serialize_privileged_request(const PrivilegedRequest& request) {
  std::string out;
  std::visit([&](const auto& kind) { write_kind(out, kind); }, request);
  return out;
}

std::string serialize_privileged_envelope(std::string_view token, const PrivilegedRequest& request) {
  std::string out = "{\"token\":";
  json::write_string(out, token);
  out += ",\"request\":";
  std::visit([&](const auto& kind) { write_kind(out, kind); }, request);
  out += '}';
  return out;
}

std::string serialize_privileged_response(const PrivilegedResponse& response) {
  std::string out;
  std::visit([&](const auto& kind) { write_kind(out, kind); }, response);
  return out;
}

std::expected<PrivilegedEnvelope, Error> deserialize_privileged_envelope(std::string_view text) {
  Reader reader(text);
  const auto c = reader.peek();
  std::expected<PrivilegedEnvelope, Error> envelope;
  if (!c) {
    return std::unexpected(reader.error("EOF while parsing a value"));
  } else if (*c == '{') {
    envelope = read_envelope_object(reader);
  } else if (*c == '[') {
    envelope = read_envelope_array(reader);
  } else {
    auto node = reader.read_node();
    if (!node) return std::unexpected(std::move(node.error()));
    return std::unexpected(json::invalid_type(*node, "struct PrivilegedEnvelope"));
  }
  if (!envelope) return envelope;
  if (auto r = reader.finish(); !r) return std::unexpected(std::move(r.error()));
  return envelope;
}

std::expected<PrivilegedResponse, Error> deserialize_privileged_response(std::string_view text) {
  Reader reader(text);
  auto response = read_tagged<PrivilegedResponse>(reader, kResponseExpecting);
  if (!response) return response;
  if (auto r = reader.finish(); !r) return std::unexpected(std::move(r.error()));
  return response;
}

}  // namespace mykestrix::privileged
