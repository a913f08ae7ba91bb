#include "json/value.h"

namespace mykestrix::json {

double Number::as_f64() const {
  switch (kind) {
    case Kind::Unsigned:
      return static_cast<double>(u);
    case Kind::Signed:
      return static_cast<double>(i);
    case Kind::Float:
      return f;
  }
  return 0.0;
}

bool Number::operator==(const Number& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Unsigned:
      return u == other.u;
    case Kind::Signed:
      return i == other.i;
    case Kind::Float:
      return f == other.f;
  }
  return false;
}

const Value* Value::find(std::string_view key) const {
  const Object* object = as_object();
  if (object == nullptr) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

void Value::insert(std::string key, Value value) {
  if (!std::holds_alternative<Object>(data_)) data_ = Object{};
  std::get<Object>(data_).insert_or_assign(std::move(key), std::move(value));
}

}  // namespace mykestrix::json
