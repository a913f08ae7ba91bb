#include "opengl.h"

#include <cstdio>
#include <cstring>

#include "util/sdl_window.h"

namespace kxmirror {

namespace {

constexpr unsigned GL_VERSION = 0x1F02;
constexpr const char ES_PREFIX[] = "OpenGL ES ";

template <typename F>
void resolve(F* fn, const char* name) {
  *fn = reinterpret_cast<F>(vl_sdl_gl_get_proc_address(name));
}

}  // namespace

void vl_opengl_parse_version(vl_opengl* gl, const char* version) {
  gl->version = version ? version : "";
  const char* text = gl->version.c_str();
  gl->is_opengles = std::strncmp(text, ES_PREFIX, sizeof(ES_PREFIX) - 1) == 0;
  if (gl->is_opengles) {
    text += sizeof(ES_PREFIX) - 1;
  }
  int major = 0, minor = 0;
  if (std::sscanf(text, "%d.%d", &major, &minor) != 2) {
    major = minor = 0;
  }
  gl->version_major = major;
  gl->version_minor = minor;
}

void vl_opengl_init(vl_opengl* gl) {
  resolve(&gl->GetString, "glGetString");
  resolve(&gl->BindTexture, "glBindTexture");
  resolve(&gl->TexParameterf, "glTexParameterf");
  resolve(&gl->TexParameteri, "glTexParameteri");
  resolve(&gl->GenerateMipmap, "glGenerateMipmap");
  const unsigned char* version = gl->GetString ? gl->GetString(GL_VERSION) : nullptr;
  vl_opengl_parse_version(gl, reinterpret_cast<const char*>(version));
}

bool vl_opengl_version_at_least(const vl_opengl* gl, int gl_major, int gl_minor, int es_major, int es_minor) {
  int major = gl->is_opengles ? es_major : gl_major;
  int minor = gl->is_opengles ? es_minor : gl_minor;
  return gl->version_major > major || (gl->version_major == major && gl->version_minor >= minor);
}

}  // namespace kxmirror
