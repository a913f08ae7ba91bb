// The battery class set as the system gives it. Wine has no battery devices: the set opens
// and is empty, whatever member is asked for.
#include <gtest/gtest.h>

#include "platform/battery.h"

namespace mykestrix::platform::battery {
namespace {

TEST(WindowsBattery, TheSetOpensAndHoldsNoDevice_WineHasNoBattery) {
  auto set = BatterySet::open();
  ASSERT_TRUE(set) << set.error().display();
  for (const std::uint32_t index : {0u, 1u, 7u}) {
    SCOPED_TRACE(index);
    auto device = set->open_device(index);
    ASSERT_TRUE(device) << device.error().display();
    EXPECT_FALSE(device->has_value()) << "past the last member there is no device";
  }
}

}  // namespace
}  // namespace mykestrix::platform::battery
