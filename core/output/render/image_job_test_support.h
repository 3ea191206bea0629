#pragma once
// What the tests of the GPU image jobs share: images of a format zero-filled with their pixels at
// hand, and an active output on the test's X server drawing on its GL device.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/render/stand_in_device_test_support.h"

namespace LWRunTimeEnvironement::output_testing {

// An image of planes planes of the format, zero-filled.
struct TestImage {
  lw::SLWImage image;
  TestImage(int32_t w, int32_t h, int32_t format, int32_t planes = 1) {
    lw::SLWImageDesc desc;
    EXPECT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, w, h, format, planes, 0, 0, 0), 1);
    EXPECT_EQ(lw::SLWImage::Create(&image, &desc, 1), 1);
  }
  lw::SLWImageBuffer* plane(int32_t index = 0) { return lw::SLWImage::GetPlane(&image, index); }
  template <typename T>
  T* At(int32_t x, int32_t y, int32_t index = 0) {
    return reinterpret_cast<T*>(plane(index)->data + static_cast<size_t>(y) * image.desc.BytPerLn) +
           static_cast<size_t>(x) * image.desc.ChnPerPx;
  }
};

// An active output on display 1 drawing on the GL device of its window.
class ImageJobOutputTest : public DxDisplayAgentTest {
 protected:
  void SetUp() override {
    DxDisplayAgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    lw::SetDxOutputDeviceMaker(nullptr);
    output = MakeOutput(false);
    ASSERT_NE(output, nullptr);
  }
  CLWIA_DxDisplay* output = nullptr;
};

}  // namespace LWRunTimeEnvironement::output_testing
