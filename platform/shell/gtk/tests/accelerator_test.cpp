#include "platform/shell/gtk/accelerator.h"

#include <gtest/gtest.h>

namespace mykestrix::shell::gtk {
namespace {

struct Case {
  std::uint32_t modifiers;
  const char* code;
  const char* accelerator;
};

TEST(Accelerator, NamesTheKeysAndModifiersKeybinderBinds) {
  const Case cases[] = {
      {MOD_CONTROL | MOD_SHIFT, "BracketRight", "<Shift><Ctrl>bracketright"},
      {MOD_CONTROL | MOD_SHIFT, "BracketLeft", "<Shift><Ctrl>bracketleft"},
      {MOD_ALT, "F4", "<Alt>F4"},
      {MOD_SUPER, "KeyL", "<Super>l"},
      {0, "Digit7", "7"},
      {MOD_CONTROL, "Numpad3", "<Ctrl>KP_3"},
      {0, "F24", "F24"},
      {MOD_SHIFT, "Space", "<Shift>space"},
      {0, "Quote", "apostrophe"},
      {0, "Backquote", "grave"},
      {MOD_CONTROL | MOD_ALT, "Delete", "<Ctrl><Alt>Delete"},
  };
  for (const auto& c : cases) {
    auto accelerator = accelerator_for({c.modifiers, c.code});
    ASSERT_TRUE(accelerator) << c.code << ": " << accelerator.error();
    EXPECT_EQ(*accelerator, c.accelerator) << c.code;
  }
}

TEST(Accelerator, RefusesKeysWithoutAnXName) {
  for (const char* code : {"", "Key", "Keya", "KeyAB", "F0", "F25", "Fx", "Digit", "Hyper", "Numpad"}) {
    auto accelerator = accelerator_for({MOD_CONTROL, code});
    ASSERT_FALSE(accelerator) << code;
    EXPECT_EQ(accelerator.error(), std::string("unsupported key ") + code);
  }
}

}  // namespace
}  // namespace mykestrix::shell::gtk
