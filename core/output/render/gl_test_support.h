#pragma once
// A headless GL context current for the test on Mesa's software renderer, and a program linked
// from test sources.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/gfx/headless_context.h"

namespace lw {

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    std::string error;
    context_ = lwos::gfx::HeadlessContext::Create(nullptr, &error);
    ASSERT_NE(context_, nullptr) << "no headless GL context: " << error;
    ASSERT_TRUE(context_->MakeCurrent());
  }
  void TearDown() override {
    if (context_ != nullptr) context_->Release();
  }
  std::unique_ptr<lwos::gfx::HeadlessContext> context_;
};

// A program linked from a vertex and a fragment source (the caller checks the link status).
inline GLuint LinkTestProgram(const char* vs, const char* fs) {
  GLuint program = glCreateProgram();
  for (auto [kind, src] : {std::pair{GLenum{GL_VERTEX_SHADER}, vs}, {GL_FRAGMENT_SHADER, fs}}) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  return program;
}

}  // namespace lw
