#pragma once
// The Windows clipboard, for the desktop host of this system to hand out (and for tests).
#include <memory>

#include "platform/clipboard.h"

namespace mykestrix::platform::windows {

// The clipboard owned by a hidden message-only window of its own, whose thread answers the
// messages the system sends a clipboard owner. When that window cannot be made (no desktop),
// every call answers ERROR_CLIPBOARD_NOT_OPEN.
std::unique_ptr<Clipboard> make_clipboard();

}  // namespace mykestrix::platform::windows
