#include "json/fields.h"

namespace mykestrix::json {

std::expected<Fields, Error> Fields::of(const Node& node, std::initializer_list<std::string_view> known,
                                        std::string_view expected) {
  if (node.kind != Value::Kind::Object) return std::unexpected(invalid_type(node, expected));
  Fields fields;
  fields.object_ = &node;
  for (const Member& member : node.members) {
    for (std::string_view name : known) {
      if (member.key != name) continue;
      for (const auto& [seen, value] : fields.found_) {
        if (seen == name) return std::unexpected(duplicate_field(name, member.key_end));
      }
      fields.found_.emplace_back(name, &member.value);
      break;
    }
  }
  return fields;
}

const Node* Fields::get(std::string_view key) const {
  for (const auto& [name, value] : found_) {
    if (name == key) return value;
  }
  return nullptr;
}

std::expected<const Node*, Error> Fields::require(std::string_view key) const {
  if (const Node* value = get(key)) return value;
  return std::unexpected(missing_field(key, object_->end));
}

}  // namespace mykestrix::json
