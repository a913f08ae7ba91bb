// Property values from their VARIANTs. WMI hands 64-bit integers over as BSTR text, 8-bit
// unsigned ones as VT_UI1, 16-bit signed ones as VT_I2 and the rest up to 32 bits as VT_I4;
// those kinds pass through unchanged, so the readers see the same shapes as anywhere else.
// A CIM uint32 above 0x7FFFFFFF arrives as a negative VT_I4 and is handed on as the unsigned
// number it is.
#include "platform/windows/wmi_com.h"

#include "platform/common/wmi_messages.h"
#include "platform/sys_error.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform::wmi {
namespace {

using K = Variant::Kind;

std::string text_of(BSTR text) {
  if (!text) return {};
  return windows::from_wide(std::wstring_view(text, ::SysStringLen(text)));
}

Variant signed_value(K kind, std::int64_t value) {
  Variant out;
  out.kind = kind;
  out.integer = value;
  return out;
}

Variant unsigned_value(K kind, std::uint64_t value) {
  Variant out;
  out.kind = kind;
  out.unsigned_ = value;
  return out;
}

std::expected<Variant, WmiError> scalar(const VARIANT& v, CimType cim);

// The elements of a one-dimensional SAFEARRAY, each read as a VARIANT of the array's type.
std::expected<Variant, WmiError> array_of(const VARIANT& v, CimType cim) {
  SAFEARRAY* array = v.parray;
  Variant out;
  out.kind = K::Array;
  if (!array) return out;
  if (::SafeArrayGetDim(array) != 1) return std::unexpected(hresult_error(DISP_E_BADVARTYPE));
  LONG low = 0;
  LONG high = -1;
  if (HRESULT hr = ::SafeArrayGetLBound(array, 1, &low); FAILED(hr)) return std::unexpected(hresult_error(hr));
  if (HRESULT hr = ::SafeArrayGetUBound(array, 1, &high); FAILED(hr)) return std::unexpected(hresult_error(hr));
  const VARTYPE element_type = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
  for (LONG i = low; i <= high; ++i) {
    VARIANT element;
    ::VariantInit(&element);
    // A VARIANT array hands out whole VARIANTs; any other fills the value part of one.
    HRESULT hr = element_type == VT_VARIANT ? ::SafeArrayGetElement(array, &i, &element)
                                            : ::SafeArrayGetElement(array, &i, &element.llVal);
    if (FAILED(hr)) return std::unexpected(hresult_error(hr));
    if (element_type != VT_VARIANT) element.vt = element_type;
    auto value = scalar(element, cim);
    ::VariantClear(&element);
    if (!value) return std::unexpected(value.error());
    out.array.push_back(std::move(*value));
  }
  return out;
}

std::expected<Variant, WmiError> scalar(const VARIANT& v, CimType cim) {
  if (v.vt & VT_ARRAY) return array_of(v, cim);
  switch (v.vt) {
    case VT_EMPTY:
      return Variant{K::Empty};
    case VT_NULL:
      return Variant{K::Null};
    case VT_BOOL: {
      Variant out{K::Bool};
      out.boolean = v.boolVal != VARIANT_FALSE;
      return out;
    }
    case VT_I1:
      return signed_value(K::I1, v.cVal);
    case VT_I2:
      return signed_value(K::I2, v.iVal);
    case VT_I4:
    case VT_INT:
      if (cim == CimType::UInt32 && v.lVal < 0) return unsigned_value(K::UI4, static_cast<std::uint32_t>(v.lVal));
      return signed_value(K::I4, v.lVal);
    case VT_I8:
      return signed_value(K::I8, v.llVal);
    case VT_UI1:
      return unsigned_value(K::UI1, v.bVal);
    case VT_UI2:
      return unsigned_value(K::UI2, v.uiVal);
    case VT_UI4:
    case VT_UINT:
      return unsigned_value(K::UI4, v.ulVal);
    case VT_UI8:
      return unsigned_value(K::UI8, v.ullVal);
    case VT_R4: {
      Variant out{K::R4};
      out.real = v.fltVal;
      return out;
    }
    case VT_R8: {
      Variant out{K::R8};
      out.real = v.dblVal;
      return out;
    }
    case VT_BSTR: {
      Variant out{K::String};
      out.text = text_of(v.bstrVal);
      return out;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return Variant{K::Object};
    default:
      return std::unexpected(hresult_error(DISP_E_BADVARTYPE));
  }
}

}  // namespace

WmiError hresult_error(HRESULT hr) {
  const auto code = static_cast<std::uint32_t>(hr);
  if (const auto text = standard_message(code)) return WmiError{code, std::string(*text)};
  return WmiError{code, system_message(code)};
}

Bstr::Bstr(std::string_view text) {
  const std::wstring wide = windows::to_wide(text);
  value_ = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

Bstr::~Bstr() { ::SysFreeString(value_); }

std::expected<Property, WmiError> to_property(const VARIANT& value, CIMTYPE type) {
  Property out;
  out.cim_type = static_cast<CimType>(type & ~CIM_FLAG_ARRAY);
  out.is_array = (type & CIM_FLAG_ARRAY) != 0;
  auto converted = scalar(value, out.cim_type);
  if (!converted) return std::unexpected(converted.error());
  out.value = std::move(*converted);
  return out;
}

}  // namespace mykestrix::platform::wmi
