// The plain-GL side of the benchmarks that compare the device with direct
// GL calls.
#pragma once

#include <epoxy/gl.h>

#include "bench_side.h"

// Compiles and links a vertex and a fragment shader into one program.
inline GLuint bench_GlProgram(const char* vs, const char* fs) {
  GLuint prog = glCreateProgram();
  for (int k = 0; k < 2; k++) {
    GLuint s = glCreateShader(k ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    glShaderSource(s, 1, k ? &fs : &vs, nullptr);
    glCompileShader(s);
    glAttachShader(prog, s);
    glDeleteShader(s);
  }
  glLinkProgram(prog);
  return prog;
}
