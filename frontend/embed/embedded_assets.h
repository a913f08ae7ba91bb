#pragma once
// The built front end, compiled into the program: every file of the build folder by its
// path ("/index.html", "/osd.html", "/assets/..."), each stored brotli-compressed.
#include "platform/shell/assets.h"

namespace mykestrix::frontend {

shell::AssetTable embedded_assets();

}  // namespace mykestrix::frontend
