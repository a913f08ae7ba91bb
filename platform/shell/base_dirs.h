#pragma once
// The base directories that pages and scopes name by variable ("$APPDATA", "$HOME", ...),
// as Windows path text from the platform's known folders.
#include <string>

#include "platform/shell/grants.h"

namespace mykestrix::shell {

// APPCONFIG, APPDATA, APPLOCALDATA, APPCACHE, APPLOG, AUDIO, CACHE, CONFIG, DATA, DESKTOP,
// DOCUMENT, DOWNLOAD, HOME, PICTURE, PUBLIC, RESOURCE, TEMP, VIDEO.
ScopeVariables base_directories();

}  // namespace mykestrix::shell
