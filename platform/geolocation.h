#pragma once
// The Windows Runtime geolocation API (Windows.Devices.Geolocation) as the location lookup
// uses it: the access request and the position request are asynchronous operations with a
// Status, a Completed handler and GetResults; every call may fail with an HRESULT and the
// system's message.
//
// On this machine the answers come from the profile's `geolocation.json`: the access status,
// the position and accuracy, whether each operation is complete at once or completes later
// from another thread, and a failure for any step (platform/linux/machine/README.md).
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace mykestrix::platform::geolocation {

struct WinRtError {
  std::int32_t hresult = 0;
  std::string message;  // the system's text; may be empty
  // "{message} (0x80070005)", or the code alone when there is no message.
  std::string display() const;
};

template <class T>
using WinRtResult = std::expected<T, WinRtError>;

// GeolocationAccessStatus
enum class AccessStatus : std::int32_t { Unspecified = 0, Allowed = 1, Denied = 2 };
// AsyncStatus of IAsyncInfo
enum class AsyncStatus : std::int32_t { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

// IAsyncOperation<T>. The Completed handler may be called on any thread, once.
template <class T>
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual WinRtResult<AsyncStatus> status() = 0;  // through IAsyncInfo
  virtual WinRtResult<void> set_completed(std::function<void()> handler) = 0;
  virtual WinRtResult<T> get_results() = 0;
};

// BasicGeoposition
struct BasicGeoposition {
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;
};

class Geopoint {
 public:
  virtual ~Geopoint() = default;
  virtual WinRtResult<BasicGeoposition> position() = 0;
};

class Geocoordinate {
 public:
  virtual ~Geocoordinate() = default;
  virtual WinRtResult<std::shared_ptr<Geopoint>> point() = 0;
  virtual WinRtResult<double> accuracy() = 0;  // metres
};

class Geoposition {
 public:
  virtual ~Geoposition() = default;
  virtual WinRtResult<std::shared_ptr<Geocoordinate>> coordinate() = 0;
};

class Geolocator {
 public:
  virtual ~Geolocator() = default;
  // GetGeopositionAsync without arguments (no maximum age, no time-out).
  virtual WinRtResult<std::shared_ptr<AsyncOperation<std::shared_ptr<Geoposition>>>> get_geoposition_async() = 0;
};

// Geolocator.RequestAccessAsync (the class's statics, then the call).
WinRtResult<std::shared_ptr<AsyncOperation<AccessStatus>>> request_access_async();
// A new Geolocator with its default settings.
WinRtResult<std::shared_ptr<Geolocator>> activate_geolocator();

}  // namespace mykestrix::platform::geolocation
