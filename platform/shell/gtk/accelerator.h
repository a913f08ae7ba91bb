#pragma once
// A shortcut as a GTK accelerator text ("<Ctrl><Shift>bracketright"), the form keybinder
// binds. Pure text, so it is tested without a display.
#include <expected>
#include <string>

#include "platform/shell/shortcut.h"

namespace mykestrix::shell::gtk {

// Fails with "unsupported key {code}" for a key code that has no X key name here.
std::expected<std::string, std::string> accelerator_for(const Shortcut& shortcut);

}  // namespace mykestrix::shell::gtk
