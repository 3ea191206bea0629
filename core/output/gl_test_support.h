#pragma once
// A headless GL context current for the test on Mesa's software renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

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

}  // namespace lw
