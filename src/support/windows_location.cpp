#include "support/windows_location.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/geolocation.h"

namespace mykestrix::support {
namespace {

namespace geo = platform::geolocation;

AppError windows_error(std::string_view context, const geo::WinRtError& error) {
  return AppError::app_shell(std::string(context), ErrorSource::text(error.display()));
}

// A manual-reset event: set once from any thread, waited for once.
class CompletionEvent {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

// Waits for the operation (unless it has already finished) and reads its results; every
// failure carries `context`.
template <class T>
AppResult<T> wait_for(geo::AsyncOperation<T>& operation, std::string_view context) {
  auto status = operation.status();
  if (!status) return std::unexpected(windows_error(context, status.error()));
  if (*status == geo::AsyncStatus::Started) {
    // Shared with the handler, which Windows may call after this wait has given up.
    auto event = std::make_shared<CompletionEvent>();
    if (auto r = operation.set_completed([event] { event->set(); }); !r)
      return std::unexpected(windows_error(context, r.error()));
    event->wait();
  }
  auto results = operation.get_results();
  if (!results) return std::unexpected(windows_error(context, results.error()));
  return std::move(*results);
}

bool valid_position(const geo::BasicGeoposition& p) {
  return std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::fabs(p.latitude) <= 90.0 &&
         std::fabs(p.longitude) <= 180.0;
}

// The outcome of one lookup, from the main thread to the waiting task. A lookup that ends
// without sending leaves it "dropped".
struct Channel {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<AppResult<WindowsLocation>> value;
  bool dropped = false;
};

class Sender {
 public:
  explicit Sender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { finish(std::nullopt); }
  void send(AppResult<WindowsLocation> value) { finish(std::move(value)); }

 private:
  void finish(std::optional<AppResult<WindowsLocation>> value) {
    if (!channel_) return;
    {
      std::lock_guard lock(channel_->mutex);
      if (value)
        channel_->value = std::move(*value);
      else
        channel_->dropped = true;
    }
    channel_->cv.notify_all();
    channel_.reset();
  }
  std::shared_ptr<Channel> channel_;
};

}  // namespace

AppResult<WindowsLocation> lookup_windows_location() {
  auto access_op = geo::request_access_async();
  if (!access_op) return std::unexpected(windows_error("Failed to request Windows location access", access_op.error()));
  auto access = wait_for(**access_op, "Windows location access request failed");
  if (!access) return std::unexpected(std::move(access.error()));
  if (*access == geo::AccessStatus::Denied)
    return std::unexpected(AppError::message(
        "Location access was denied. Enable Windows Location Services or use the city search below."));
  if (*access != geo::AccessStatus::Allowed)
    return std::unexpected(
        AppError::message("Windows could not determine your location. Try again or use the city search below."));

  auto locator = geo::activate_geolocator();
  if (!locator) return std::unexpected(windows_error("Failed to create Windows geolocator", locator.error()));
  auto position_op = (*locator)->get_geoposition_async();
  if (!position_op)
    return std::unexpected(windows_error("Failed to request Windows location coordinates", position_op.error()));
  auto position = wait_for(**position_op, "Windows location lookup failed");
  if (!position) return std::unexpected(std::move(position.error()));

  auto coordinate = (*position)->coordinate();
  if (!coordinate) return std::unexpected(windows_error("Failed to read Windows coordinate data", coordinate.error()));
  auto point = (*coordinate)->point();
  if (!point) return std::unexpected(windows_error("Failed to read Windows geopoint", point.error()));
  auto payload = (*point)->position();
  if (!payload) return std::unexpected(windows_error("Failed to read Windows position payload", payload.error()));
  if (!valid_position(*payload))
    return std::unexpected(
        AppError::message("Windows returned invalid coordinates. Try again or choose a city manually."));
  auto accuracy = (*coordinate)->accuracy();
  if (!accuracy) return std::unexpected(windows_error("Failed to read Windows location accuracy", accuracy.error()));
  return WindowsLocation{payload->latitude, payload->longitude, std::isfinite(*accuracy) ? *accuracy : 0.0};
}

AppResult<WindowsLocation> detect_windows_location(const shell::App& app) {
  auto channel = std::make_shared<Channel>();
  auto sender = std::make_shared<Sender>(channel);
  // The job owns the sending end: when it is dropped unrun, or runs without sending, the
  // waiting side hears of it. Overlapping calls run their lookups in turn on the main thread.
  const bool ran = app.run_on_main_thread_sync([sender] { sender->send(lookup_windows_location()); });
  sender.reset();
  if (!ran) {
    std::lock_guard lock(channel->mutex);
    if (!channel->value)
      return std::unexpected(
          AppError::app_shell("Failed to start Windows location request", ErrorSource::text("the event loop is gone")));
  }
  std::unique_lock lock(channel->mutex);
  channel->cv.wait(lock, [&] { return channel->value.has_value() || channel->dropped; });
  if (!channel->value) return std::unexpected(AppError::message("Windows location request did not complete."));
  return std::move(*channel->value);
}

nlohmann::ordered_json to_json(const WindowsLocation& location) {
  return nlohmann::ordered_json{
      {"latitude", location.latitude}, {"longitude", location.longitude}, {"accuracyMeters", location.accuracy_meters}};
}

}  // namespace mykestrix::support
