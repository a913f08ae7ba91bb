// WMI through its COM client: the locator connects to a namespace, queries run forward-only
// and return at once, and rows are pulled from the enumerator one at a time. Each thread
// joins the multithreaded apartment the first time it asks; the process's COM security is
// set once, by whichever thread comes first (a host that set it before wins).
#include "platform/wmi.h"

#include <atomic>

#include "platform/windows/wmi_com.h"
#include "platform/windows/wide.h"
#include "platform/windows/win32.h"

namespace mykestrix::platform::wmi {
namespace {

// Reads every non-system property of one result object.
std::expected<Row, WmiError> read_row(IWbemClassObject& object) {
  if (HRESULT hr = object.BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY); FAILED(hr))
    return std::unexpected(hresult_error(hr));
  std::vector<Row::Entry> entries;
  std::expected<Row, WmiError> result = std::unexpected(WmiError{});
  for (;;) {
    BSTR name = nullptr;
    VARIANT value;
    ::VariantInit(&value);
    CIMTYPE type = CIM_EMPTY;
    const HRESULT hr = object.Next(0, &name, &value, &type, nullptr);
    if (hr == WBEM_S_NO_MORE_DATA) {
      result = Row(std::move(entries));
      break;
    }
    if (FAILED(hr)) {
      result = std::unexpected(hresult_error(hr));
      break;
    }
    auto property = to_property(value, type);
    std::string property_name = name ? windows::from_wide(std::wstring_view(name, ::SysStringLen(name))) : "";
    ::SysFreeString(name);
    ::VariantClear(&value);
    if (!property) {
      result = std::unexpected(property.error());
      break;
    }
    entries.push_back({std::move(property_name), std::move(*property)});
  }
  object.EndEnumeration();
  return result;
}

}  // namespace

class Enumerator::Source {
 public:
  explicit Source(ComRef<IEnumWbemClassObject> rows) : rows_(std::move(rows)) {}

  std::expected<std::optional<Row>, WmiError> next() {
    if (ended_) return std::optional<Row>();
    ComRef<IWbemClassObject> object;
    ULONG returned = 0;
    // The callers wait for each row as long as the provider takes.
    const HRESULT hr = rows_->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.out(), &returned);
    if (FAILED(hr)) return std::unexpected(hresult_error(hr));
    if (returned == 0) {
      ended_ = true;
      return std::optional<Row>();
    }
    auto row = read_row(*object.get());
    if (!row) return std::unexpected(row.error());
    return std::optional<Row>(std::move(*row));
  }

 private:
  ComRef<IEnumWbemClassObject> rows_;
  bool ended_ = false;
};

Enumerator::Enumerator(std::unique_ptr<Source> source) : source_(std::move(source)) {}
Enumerator::Enumerator(Enumerator&&) noexcept = default;
Enumerator& Enumerator::operator=(Enumerator&&) noexcept = default;
Enumerator::~Enumerator() = default;
std::expected<std::optional<Row>, WmiError> Enumerator::next() { return source_->next(); }

std::expected<void, WmiError> initialize_com() {
  // COM stays initialised on a thread once it joined; it is never left again.
  thread_local bool joined = false;
  if (!joined) {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return std::unexpected(hresult_error(hr));
    joined = true;
  }
  static std::atomic<bool> security_set{false};
  if (!security_set.load()) {
    const HRESULT hr = ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    // RPC_E_TOO_LATE: the process's security was set before, by us or by the host.
    if (FAILED(hr) && hr != RPC_E_TOO_LATE) return std::unexpected(hresult_error(hr));
    security_set.store(true);
  }
  return {};
}

class Connection::Impl {
 public:
  ComRef<IWbemServices> services;
  ComRef<IWbemContext> context;
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

std::expected<Connection, WmiError> Connection::connect(std::string_view wmi_namespace) {
  ComRef<IWbemLocator> locator;
  if (HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                      reinterpret_cast<void**>(locator.out()));
      FAILED(hr))
    return std::unexpected(hresult_error(hr));
  auto impl = std::make_unique<Impl>();
  if (HRESULT hr = ::CoCreateInstance(CLSID_WbemContext, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemContext,
                                      reinterpret_cast<void**>(impl->context.out()));
      FAILED(hr))
    return std::unexpected(hresult_error(hr));
  const Bstr name(wmi_namespace);
  // As the calling user: no user name, password, locale or authority.
  if (HRESULT hr = locator->ConnectServer(name.get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT,
                                          nullptr, impl->context.get(), impl->services.out());
      FAILED(hr))
    return std::unexpected(hresult_error(hr));
  if (HRESULT hr = ::CoSetProxyBlanket(impl->services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                       RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
      FAILED(hr))
    return std::unexpected(hresult_error(hr));
  return Connection(std::move(impl));
}

std::expected<Enumerator, WmiError> Connection::exec_query(std::string_view wql) const {
  const Bstr language("WQL");
  const Bstr text(wql);
  ComRef<IEnumWbemClassObject> rows;
  if (HRESULT hr = impl_->services->ExecQuery(language.get(), text.get(),
                                              WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                              impl_->context.get(), rows.out());
      FAILED(hr))
    return std::unexpected(hresult_error(hr));
  return Enumerator(std::make_unique<Enumerator::Source>(std::move(rows)));
}

}  // namespace mykestrix::platform::wmi
