// The geolocation API answered from the profile's geolocation.json, read afresh for each
// access request and each geolocator.
#include "platform/geolocation.h"

#include <chrono>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/machine.h"

namespace mykestrix::platform::geolocation {
namespace {

// E_FAIL, for a profile that cannot be read.
constexpr std::int32_t E_FAIL_CODE = static_cast<std::int32_t>(0x80004005u);

nlohmann::json read_profile() {
  std::ifstream in(machine_root() / "geolocation.json");
  if (!in) return nlohmann::json::object();
  auto doc = nlohmann::json::parse(in, nullptr, false);
  return doc.is_object() ? doc : nlohmann::json::object();
}

// The failure the profile names for `step` ({"failures": {step: {"hresult", "message"}}}).
std::optional<WinRtError> failure(const nlohmann::json& profile, const char* step) {
  const auto failures = profile.find("failures");
  if (failures == profile.end() || !failures->is_object() || !failures->contains(step)) return std::nullopt;
  const auto& f = (*failures)[step];
  WinRtError error{E_FAIL_CODE, ""};
  if (f.is_object()) {
    if (auto h = f.find("hresult"); h != f.end() && h->is_number_integer())
      error.hresult = static_cast<std::int32_t>(static_cast<std::uint32_t>(h->get<std::int64_t>()));
    if (auto m = f.find("message"); m != f.end() && m->is_string()) error.message = m->get<std::string>();
  }
  return error;
}

// A number, or one of the texts "NaN", "inf", "-inf" (JSON has no such numbers).
double number(const nlohmann::json& profile, const char* key, double fallback) {
  const auto it = profile.find(key);
  if (it == profile.end()) return fallback;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
  }
  return fallback;
}

// An operation that is complete at once, or completes after `later_ms` on a thread of its own.
template <class T>
class ProfileOperation : public AsyncOperation<T> {
 public:
  ProfileOperation(T value, std::optional<WinRtError> status_fail, std::optional<WinRtError> handler_fail,
                   std::optional<WinRtError> results_fail, std::optional<int> later_ms)
      : value_(std::move(value)),
        status_fail_(std::move(status_fail)),
        handler_fail_(std::move(handler_fail)),
        results_fail_(std::move(results_fail)) {
    if (later_ms) {
      // The thread keeps the shared state alive, not the operation: a dropped operation
      // still completes quietly.
      auto shared = shared_;
      std::thread([shared, ms = *later_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::function<void()> handler;
        {
          std::lock_guard lock(shared->mutex);
          shared->completed = true;
          handler = std::move(shared->handler);
        }
        if (handler) handler();
      }).detach();
    } else {
      shared_->completed = true;
    }
  }

  WinRtResult<AsyncStatus> status() override {
    if (status_fail_) return std::unexpected(*status_fail_);
    std::lock_guard lock(shared_->mutex);
    return shared_->completed ? AsyncStatus::Completed : AsyncStatus::Started;
  }

  WinRtResult<void> set_completed(std::function<void()> handler) override {
    if (handler_fail_) return std::unexpected(*handler_fail_);
    bool call_now = false;
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->completed)
        call_now = true;
      else
        shared_->handler = std::move(handler);
    }
    // As Windows does: a handler set after completion is called at once.
    if (call_now) handler();
    return {};
  }

  WinRtResult<T> get_results() override {
    if (results_fail_) return std::unexpected(*results_fail_);
    return value_;
  }

 private:
  struct Shared {
    std::mutex mutex;
    bool completed = false;
    std::function<void()> handler;
  };
  T value_;
  std::optional<WinRtError> status_fail_, handler_fail_, results_fail_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

std::optional<int> later_ms(const nlohmann::json& section) {
  if (!section.is_object() || section.value("completes", std::string("at_once")) != "later") return std::nullopt;
  return section.value("delay_ms", 100);
}

class ProfilePoint : public Geopoint {
 public:
  explicit ProfilePoint(nlohmann::json profile) : profile_(std::move(profile)) {}
  WinRtResult<BasicGeoposition> position() override {
    if (auto f = failure(profile_, "position_payload")) return std::unexpected(*f);
    const auto& p = profile_.contains("position") ? profile_["position"] : nlohmann::json::object();
    return BasicGeoposition{number(p, "latitude", 0), number(p, "longitude", 0), number(p, "altitude", 0)};
  }

 private:
  nlohmann::json profile_;
};

class ProfileCoordinate : public Geocoordinate {
 public:
  explicit ProfileCoordinate(nlohmann::json profile) : profile_(std::move(profile)) {}
  WinRtResult<std::shared_ptr<Geopoint>> point() override {
    if (auto f = failure(profile_, "point")) return std::unexpected(*f);
    return std::make_shared<ProfilePoint>(profile_);
  }
  WinRtResult<double> accuracy() override {
    if (auto f = failure(profile_, "accuracy")) return std::unexpected(*f);
    const auto& p = profile_.contains("position") ? profile_["position"] : nlohmann::json::object();
    return number(p, "accuracy", 0);
  }

 private:
  nlohmann::json profile_;
};

class ProfilePosition : public Geoposition {
 public:
  explicit ProfilePosition(nlohmann::json profile) : profile_(std::move(profile)) {}
  WinRtResult<std::shared_ptr<Geocoordinate>> coordinate() override {
    if (auto f = failure(profile_, "coordinate")) return std::unexpected(*f);
    return std::make_shared<ProfileCoordinate>(profile_);
  }

 private:
  nlohmann::json profile_;
};

class ProfileGeolocator : public Geolocator {
 public:
  explicit ProfileGeolocator(nlohmann::json profile) : profile_(std::move(profile)) {}
  WinRtResult<std::shared_ptr<AsyncOperation<std::shared_ptr<Geoposition>>>> get_geoposition_async() override {
    if (auto f = failure(profile_, "position_request")) return std::unexpected(*f);
    const auto& section = profile_.contains("position") ? profile_["position"] : nlohmann::json::object();
    return std::make_shared<ProfileOperation<std::shared_ptr<Geoposition>>>(
        std::make_shared<ProfilePosition>(profile_), failure(profile_, "position_status"),
        failure(profile_, "position_handler"), failure(profile_, "position_results"), later_ms(section));
  }

 private:
  nlohmann::json profile_;
};

}  // namespace

std::string WinRtError::display() const {
  const std::string code = fmt::format("0x{:08X}", static_cast<std::uint32_t>(hresult));
  return message.empty() ? code : fmt::format("{} ({})", message, code);
}

WinRtResult<std::shared_ptr<AsyncOperation<AccessStatus>>> request_access_async() {
  const nlohmann::json profile = read_profile();
  if (auto f = failure(profile, "access_request")) return std::unexpected(*f);
  const auto& section = profile.contains("access") ? profile["access"] : nlohmann::json::object();
  const auto status = static_cast<AccessStatus>(section.is_object() ? section.value("status", 1) : 1);
  return std::make_shared<ProfileOperation<AccessStatus>>(status, failure(profile, "access_status"),
                                                          failure(profile, "access_handler"),
                                                          failure(profile, "access_results"), later_ms(section));
}

WinRtResult<std::shared_ptr<Geolocator>> activate_geolocator() {
  nlohmann::json profile = read_profile();
  if (auto f = failure(profile, "activate")) return std::unexpected(*f);
  // Calls are recorded so tests can tell that no geolocator was made.
  if (std::ofstream log(machine_root() / "geolocation.log", std::ios::app); log) log << "activate\n";
  return std::make_shared<ProfileGeolocator>(std::move(profile));
}

}  // namespace mykestrix::platform::geolocation
