// The facilities this build cannot reach on Windows answer their documented errors.
#include <gtest/gtest.h>

#include "platform/geolocation.h"
#include "platform/notification.h"

namespace mykestrix::platform {
namespace {

TEST(WindowsNotifications, ShowingOneIsNotSupportedWhileThePermissionStandsGranted) {
  EXPECT_EQ(notification::permission_state(), notification::Permission::Granted);
  auto shown = notification::show({"MyKestrix", "Title", "Body"});
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().code, notification::ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(shown.error().message.empty());
}

TEST(WindowsGeolocation, EveryStepAnswersNotImplementedWithTheSystemsText) {
  auto access = geolocation::request_access_async();
  ASSERT_FALSE(access);
  auto locator = geolocation::activate_geolocator();
  ASSERT_FALSE(locator);
  for (const auto& error : {access.error(), locator.error()}) {
    EXPECT_EQ(static_cast<std::uint32_t>(error.hresult), 0x80004001u);
    EXPECT_FALSE(error.message.empty());
    EXPECT_EQ(error.display(), error.message + " (0x80004001)");
  }
}

}  // namespace
}  // namespace mykestrix::platform
