#include <cstring>

#include "util/log.h"

namespace kxmirror {

bool vl_log_system_error(const char* prefix, int code) {
  // strerrordesc_np gives the English text regardless of the locale, and none for an
  // unknown code.
  const char* text = strerrordesc_np(code);
  if (!text) {
    return false;
  }
  LOGE("%s: [%d] %s", prefix, code, text);
  return true;
}

}  // namespace kxmirror
