#pragma once
// Object members against a table of known keys, as record readers check them: unknown keys are
// ignored, a known key present twice fails with "duplicate field `{}`" at its second place, an
// absent required one with "missing field `{}`" at the object's closing brace.
#include <expected>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "json/error.h"
#include "json/reader.h"

namespace mykestrix::json {

class Fields {
 public:
  // `node` must be an object, else "invalid type: {found}, expected {expected}".
  static std::expected<Fields, Error> of(const Node& node, std::initializer_list<std::string_view> known,
                                         std::string_view expected);

  // The member's value, or null when the key is absent.
  const Node* get(std::string_view key) const;
  std::expected<const Node*, Error> require(std::string_view key) const;
  const Node& object() const { return *object_; }

 private:
  const Node* object_ = nullptr;
  std::vector<std::pair<std::string_view, const Node*>> found_;
};

}  // namespace mykestrix::json
