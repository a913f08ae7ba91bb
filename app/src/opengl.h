#pragma once
// The OpenGL version of the current renderer's context and the few OpenGL functions the
// texture uses, resolved by name.

#include <string>

namespace kxmirror {

struct vl_opengl {
  std::string version;  // as glGetString(GL_VERSION) returns it
  bool is_opengles = false;
  int version_major = 0;  // 0.0 when the text cannot be parsed
  int version_minor = 0;

  const unsigned char* (*GetString)(unsigned name) = nullptr;
  void (*BindTexture)(unsigned target, unsigned texture) = nullptr;
  void (*TexParameterf)(unsigned target, unsigned pname, float param) = nullptr;
  void (*TexParameteri)(unsigned target, unsigned pname, int param) = nullptr;
  void (*GenerateMipmap)(unsigned target) = nullptr;
};

// Resolves the functions and reads the version. Never fails.
void vl_opengl_init(vl_opengl* gl);

// Reads a version text: "OpenGL ES 3.1 Mesa ..." or "4.6 (Compatibility Profile) Mesa ...".
void vl_opengl_parse_version(vl_opengl* gl, const char* version);

// The OpenGL pair for desktop OpenGL, the ES pair for OpenGL ES.
bool vl_opengl_version_at_least(const vl_opengl* gl, int gl_major, int gl_minor, int es_major, int es_minor);

}  // namespace kxmirror
