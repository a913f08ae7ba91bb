// Property values from VARIANTs made with the system's own OLE automation calls: every kind
// WMI hands over, the CIM uint32 that arrives as a negative VT_I4, arrays, and the VARIANT
// types WMI never gives a property.
#include <gtest/gtest.h>

#include "platform/windows/wmi_com.h"

namespace mykestrix::platform::wmi {
namespace {

using K = Variant::Kind;

// A VARIANT cleared when the test is done with it.
struct OwnedVariant {
  VARIANT v;
  OwnedVariant() { ::VariantInit(&v); }
  ~OwnedVariant() { ::VariantClear(&v); }
};

TEST(WindowsWmiVariant, ScalarKindsAndTheirValues) {
  struct Case {
    const char* name;
    void (*fill)(VARIANT&);
    CIMTYPE cim;
    K kind;
    std::int64_t integer;
    std::uint64_t unsigned_;
  };
  const Case cases[] = {
      {"empty", [](VARIANT&) {}, CIM_STRING, K::Empty, 0, 0},
      {"null", [](VARIANT& v) { v.vt = VT_NULL; }, CIM_UINT32, K::Null, 0, 0},
      {"sint16", [](VARIANT& v) { v.vt = VT_I2, v.iVal = -300; }, CIM_SINT16, K::I2, -300, 0},
      {"sint32", [](VARIANT& v) { v.vt = VT_I4, v.lVal = -5; }, CIM_SINT32, K::I4, -5, 0},
      {"uint32 small", [](VARIANT& v) { v.vt = VT_I4, v.lVal = 2596; }, CIM_UINT32, K::I4, 2596, 0},
      {"uint32 above 2^31", [](VARIANT& v) { v.vt = VT_I4, v.lVal = -1; }, CIM_UINT32, K::UI4, 0, 0xFFFFFFFFu},
      {"uint16", [](VARIANT& v) { v.vt = VT_I4, v.lVal = 65535; }, CIM_UINT16, K::I4, 65535, 0},
      {"uint8", [](VARIANT& v) { v.vt = VT_UI1, v.bVal = 255; }, CIM_UINT8, K::UI1, 0, 255},
      {"sint8", [](VARIANT& v) { v.vt = VT_I1, v.cVal = -7; }, CIM_SINT8, K::I1, -7, 0},
      {"vt_ui2", [](VARIANT& v) { v.vt = VT_UI2, v.uiVal = 40000; }, CIM_UINT16, K::UI2, 0, 40000},
      {"vt_ui4", [](VARIANT& v) { v.vt = VT_UI4, v.ulVal = 3000000000u; }, CIM_UINT32, K::UI4, 0, 3000000000u},
      {"vt_i8", [](VARIANT& v) { v.vt = VT_I8, v.llVal = -(1ll << 40); }, CIM_SINT64, K::I8, -(1ll << 40), 0},
      {"vt_ui8", [](VARIANT& v) { v.vt = VT_UI8, v.ullVal = 1ull << 63; }, CIM_UINT64, K::UI8, 0, 1ull << 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedVariant value;
    c.fill(value.v);
    const auto property = to_property(value.v, c.cim);
    ASSERT_TRUE(property) << property.error().to_string();
    EXPECT_EQ(property->value.kind, c.kind);
    EXPECT_EQ(property->value.integer, c.integer);
    EXPECT_EQ(property->value.unsigned_, c.unsigned_);
    EXPECT_EQ(static_cast<CIMTYPE>(property->cim_type), c.cim);
    EXPECT_FALSE(property->is_array);
  }
}

TEST(WindowsWmiVariant, BooleansRealsAndTexts) {
  OwnedVariant yes, no, r4, r8, text, big, date, null_text;
  yes.v.vt = VT_BOOL, yes.v.boolVal = VARIANT_TRUE;
  no.v.vt = VT_BOOL, no.v.boolVal = VARIANT_FALSE;
  r4.v.vt = VT_R4, r4.v.fltVal = 1.5f;
  r8.v.vt = VT_R8, r8.v.dblVal = -2.25;
  text.v.vt = VT_BSTR, text.v.bstrVal = ::SysAllocString(L"Gr\u00FC\u00DFe \u65E5\u672C");
  big.v.vt = VT_BSTR, big.v.bstrVal = ::SysAllocString(L"18446744073709551615");
  date.v.vt = VT_BSTR, date.v.bstrVal = ::SysAllocString(L"20261227110627.585000+060");
  null_text.v.vt = VT_BSTR, null_text.v.bstrVal = nullptr;

  EXPECT_TRUE(to_property(yes.v, CIM_BOOLEAN)->value.boolean);
  EXPECT_EQ(to_property(yes.v, CIM_BOOLEAN)->value.kind, K::Bool);
  EXPECT_FALSE(to_property(no.v, CIM_BOOLEAN)->value.boolean);
  EXPECT_EQ(to_property(r4.v, CIM_REAL32)->value.kind, K::R4);
  EXPECT_EQ(to_property(r4.v, CIM_REAL32)->value.real, 1.5);
  EXPECT_EQ(to_property(r8.v, CIM_REAL64)->value.kind, K::R8);
  EXPECT_EQ(to_property(r8.v, CIM_REAL64)->value.real, -2.25);
  EXPECT_EQ(to_property(text.v, CIM_STRING)->value.text, "Gr\u00FC\u00DFe \u65E5\u672C") << "UTF-8";
  const auto uint64 = to_property(big.v, CIM_UINT64);
  EXPECT_EQ(uint64->value.kind, K::String) << "64-bit integers stay text, known by their CIM type";
  EXPECT_EQ(uint64->value.text, "18446744073709551615");
  EXPECT_EQ(uint64->cim_type, CimType::UInt64);
  const auto datetime = to_property(date.v, CIM_DATETIME);
  EXPECT_EQ(datetime->value.text, "20261227110627.585000+060");
  EXPECT_EQ(datetime->cim_type, CimType::DateTime);
  EXPECT_EQ(to_property(null_text.v, CIM_STRING)->value.text, "");
}

TEST(WindowsWmiVariant, ArraysHoldTheirElementsInOrder) {
  OwnedVariant texts;
  texts.v.vt = VT_ARRAY | VT_BSTR;
  texts.v.parray = ::SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(texts.v.parray, nullptr);
  const wchar_t* words[] = {L"8.8.8.8", L"1.1.1.1"};
  for (LONG i = 0; i < 2; ++i) {
    BSTR word = ::SysAllocString(words[i]);
    ASSERT_EQ(::SafeArrayPutElement(texts.v.parray, &i, word), S_OK);
    ::SysFreeString(word);
  }
  const auto strings = to_property(texts.v, CIM_STRING | CIM_FLAG_ARRAY);
  ASSERT_TRUE(strings) << strings.error().to_string();
  EXPECT_TRUE(strings->is_array);
  EXPECT_EQ(strings->cim_type, CimType::String);
  ASSERT_EQ(strings->value.array.size(), 2u);
  EXPECT_EQ(strings->value.array[0].text, "8.8.8.8");
  EXPECT_EQ(strings->value.array[1].text, "1.1.1.1");

  // uint32 elements, one of them above 2^31, with a lower bound other than 0.
  OwnedVariant numbers;
  numbers.v.vt = VT_ARRAY | VT_I4;
  numbers.v.parray = ::SafeArrayCreateVector(VT_I4, 1, 2);
  for (LONG i = 1; i <= 2; ++i) {
    LONG value = i == 1 ? 7 : -2;
    ASSERT_EQ(::SafeArrayPutElement(numbers.v.parray, &i, &value), S_OK);
  }
  const auto uints = to_property(numbers.v, CIM_UINT32 | CIM_FLAG_ARRAY);
  ASSERT_TRUE(uints);
  ASSERT_EQ(uints->value.array.size(), 2u);
  EXPECT_EQ(uints->value.array[0].kind, K::I4);
  EXPECT_EQ(uints->value.array[0].integer, 7);
  EXPECT_EQ(uints->value.array[1].kind, K::UI4);
  EXPECT_EQ(uints->value.array[1].unsigned_, 0xFFFFFFFEu);

  // An array of VARIANTs, and an empty one.
  OwnedVariant mixed;
  mixed.v.vt = VT_ARRAY | VT_VARIANT;
  mixed.v.parray = ::SafeArrayCreateVector(VT_VARIANT, 0, 2);
  OwnedVariant first, second;
  first.v.vt = VT_BOOL, first.v.boolVal = VARIANT_TRUE;
  second.v.vt = VT_NULL;
  LONG at = 0;
  ASSERT_EQ(::SafeArrayPutElement(mixed.v.parray, &at, &first.v), S_OK);
  at = 1;
  ASSERT_EQ(::SafeArrayPutElement(mixed.v.parray, &at, &second.v), S_OK);
  const auto variants = to_property(mixed.v, CIM_BOOLEAN | CIM_FLAG_ARRAY);
  ASSERT_TRUE(variants);
  ASSERT_EQ(variants->value.array.size(), 2u);
  EXPECT_EQ(variants->value.array[0].kind, K::Bool);
  EXPECT_EQ(variants->value.array[1].kind, K::Null);

  OwnedVariant empty;
  empty.v.vt = VT_ARRAY | VT_BSTR;
  empty.v.parray = ::SafeArrayCreateVector(VT_BSTR, 0, 0);
  const auto none = to_property(empty.v, CIM_STRING | CIM_FLAG_ARRAY);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->value.kind, K::Array);
  EXPECT_TRUE(none->value.array.empty());
}

TEST(WindowsWmiVariant, TypesWmiNeverGivesAreRefused) {
  OwnedVariant date, by_reference;
  date.v.vt = VT_DATE, date.v.date = 1.0;
  LONG target = 3;
  by_reference.v.vt = VT_BYREF | VT_I4, by_reference.v.plVal = &target;
  for (VARIANT* v : {&date.v, &by_reference.v}) {
    const auto property = to_property(*v, CIM_STRING);
    ASSERT_FALSE(property);
    EXPECT_EQ(property.error().hresult, static_cast<std::uint32_t>(DISP_E_BADVARTYPE));
  }
  by_reference.v.vt = VT_EMPTY;  // not ours to clear
}

TEST(WindowsWmiVariant, ErrorsCarryWmisTextOrTheSystemsOne) {
  EXPECT_EQ(hresult_error(static_cast<HRESULT>(WBEM_E_INVALID_CLASS)).to_string(),
            "Invalid class (HRESULT 0x80041010)");
  const WmiError denied = hresult_error(E_ACCESSDENIED);
  EXPECT_EQ(denied.hresult, 0x80070005u);
  EXPECT_FALSE(denied.message.empty());
  EXPECT_EQ(denied.to_string(), denied.message + " (HRESULT 0x80070005)");
}

}  // namespace
}  // namespace mykestrix::platform::wmi
