// Gl: the OpenGL entry points for the renderer. Natively OpenGL 3.3 core
// through libepoxy; in the browser build WebGL2 (OpenGL ES 3.0), whose
// shaders take another first line (ShaderSource below).
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// Desktop switches that ES 3.0 has always on; named so shared code compiles.
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#define GL_PROGRAM_POINT_SIZE 0x8642
#define GL_MULTISAMPLE 0x809D
#else
#include <epoxy/gl.h>
#endif

#include <string>

namespace gf::render {

inline constexpr bool kGlEs =
#ifdef __EMSCRIPTEN__
    true;
#else
    false;
#endif

// The shaders are written once, for GLSL 3.30 core, and open with its
// version line; GLSL ES 3.00 takes them as they are under its own version
// line and default precisions.
inline std::string ShaderSource(const char* source) {
  std::string s(source);
  if (!kGlEs) return s;
  const std::string desktop = "#version 330 core";
  if (s.compare(0, desktop.size(), desktop) == 0)
    s.replace(0, desktop.size(), "#version 300 es\nprecision highp float;\nprecision highp int;");
  return s;
}

}  // namespace gf::render
