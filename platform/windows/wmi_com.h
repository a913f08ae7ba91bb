#pragma once
// The COM pieces the WMI client holds: an owning interface pointer, an owned BSTR, the
// conversion of a property's VARIANT to the facility's Property, and an HRESULT as WmiError.
#include "platform/windows/win32.h"

#include <wbemidl.h>

#include <expected>
#include <string_view>
#include <utility>

#include "platform/wmi.h"

namespace mykestrix::platform::wmi {

// One reference to a COM interface, released when the holder goes.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The slot a creating call fills (the old reference is released first).
  T** out() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// A BSTR made from UTF-8 text and freed with the holder.
class Bstr {
 public:
  explicit Bstr(std::string_view text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr();
  BSTR get() const { return value_; }

 private:
  BSTR value_ = nullptr;
};

// The error of a failed COM or WMI call: WMI's own text for its codes, the system's otherwise.
WmiError hresult_error(HRESULT hr);

// A property's value as WMI handed it over, with its CIM type (CIM_FLAG_ARRAY included). A
// VARIANT type that WMI never gives a property (VT_BYREF, VT_DATE, ...) is refused.
std::expected<Property, WmiError> to_property(const VARIANT& value, CIMTYPE type);

}  // namespace mykestrix::platform::wmi
