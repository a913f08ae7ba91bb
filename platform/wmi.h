#pragma once
// WMI queries, shaped like the COM client: initialise COM for the calling thread, connect to
// a namespace, run a WQL query and pull its rows one at a time. Values arrive as WMI gives
// them (VARIANT-like): 64-bit integers as text together with their CIM type, 8- to 32-bit
// integers widened as VT_I4 / VT_UI1 / VT_I2 do, arrays, null and empty.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::platform::wmi {

// A failed COM or WMI call: its HRESULT and the text the client shows for it.
struct WmiError {
  std::uint32_t hresult = 0;
  std::string message;
  // "{message} (HRESULT 0x{hresult:08X})"; the message alone when hresult is 0 (a value the
  // reader could not use, rather than a failed call).
  std::string to_string() const;
};

inline constexpr std::uint32_t WBEM_E_FAILED = 0x80041001;
inline constexpr std::uint32_t WBEM_E_NOT_FOUND = 0x80041002;
inline constexpr std::uint32_t WBEM_E_INVALID_CLASS = 0x80041010;
inline constexpr std::uint32_t WBEM_E_INVALID_NAMESPACE = 0x8004100E;
inline constexpr std::uint32_t WBEM_E_INVALID_QUERY = 0x80041017;
inline constexpr std::uint32_t WBEM_E_ACCESS_DENIED = 0x80041003;
inline constexpr std::uint32_t E_FAIL = 0x80004005;

// The CIM type of a property, with WMI's numbers.
enum class CimType : std::uint16_t {
  SInt16 = 2,
  SInt32 = 3,
  Real32 = 4,
  Real64 = 5,
  String = 8,
  Boolean = 11,
  Object = 13,
  SInt8 = 16,
  UInt8 = 17,
  UInt16 = 18,
  UInt32 = 19,
  SInt64 = 20,
  UInt64 = 21,
  DateTime = 101,
  Reference = 102,
  Char16 = 103,
};

struct Variant {
  enum class Kind : std::uint8_t {
    Empty,
    Null,
    Bool,
    I1,
    I2,
    I4,
    I8,
    UI1,
    UI2,
    UI4,
    UI8,
    R4,
    R8,
    String,
    Array,
    Object
  };
  Kind kind = Kind::Empty;
  bool boolean = false;
  std::int64_t integer = 0;     // the signed kinds
  std::uint64_t unsigned_ = 0;  // the unsigned kinds
  double real = 0.0;            // R4, R8
  std::string text;             // String
  std::vector<Variant> array;   // Array

  bool is_empty_or_null() const { return kind == Kind::Empty || kind == Kind::Null; }
};

struct Property {
  Variant value;
  CimType cim_type = CimType::String;
  bool is_array = false;  // CIM_FLAG_ARRAY
};

// One row (an object of the result set).
class Row {
 public:
  struct Entry {
    std::string name;
    Property property;
  };
  explicit Row(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  // The named property (names compare case-insensitively, as WMI does); WBEM_E_NOT_FOUND when
  // the object has no such property.
  std::expected<Property, WmiError> get(std::string_view name) const;

 private:
  std::vector<Entry> entries_;
};

// A forward-only result enumerator.
class Enumerator {
 public:
  class Source;
  explicit Enumerator(std::unique_ptr<Source> source);
  Enumerator(Enumerator&&) noexcept;
  Enumerator& operator=(Enumerator&&) noexcept;
  ~Enumerator();
  // The next row, nullopt at the end, or the enumeration's failure.
  std::expected<std::optional<Row>, WmiError> next();

 private:
  std::unique_ptr<Source> source_;
};

// Initialises COM for the calling thread (multithreaded apartment) and the process's COM
// security. A thread initialised before, and security that was set before, both pass.
std::expected<void, WmiError> initialize_com();

class Connection {
 public:
  class Impl;
  // Connects as the calling user to a namespace such as "ROOT\\CIMV2".
  static std::expected<Connection, WmiError> connect(std::string_view wmi_namespace);
  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Runs a WQL query ("SELECT a, b FROM Class [WHERE …]"), forward-only, returning at once.
  std::expected<Enumerator, WmiError> exec_query(std::string_view wql) const;

 private:
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mykestrix::platform::wmi
