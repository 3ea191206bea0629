/*
 * Checks how a render context comes up, draws, reports failure and empties itself, using GL
 * devices made without a window. The tests set fields of context.param first, because Create works
 * from them, then look at the present parameters, formats, fonts and ownership flags it leaves.
 * Create answers 1 when the device is up, 0 when it refuses its arguments and -1 when a step
 * fails, with a code in the optional error argument. Release must bring the record back to its
 * starting values, so that Create can run again on the same object.
 */
#include "core/output/render/dx_render_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/imaging/images/image.h"
#include "core/runtime/display/view_plane.h"

namespace lw {
namespace {

class RenderContextGl : public ::testing::Test {
 protected:
  // The last argument 0 of setenv keeps a value the environment already has, so a run can still
  // choose another driver. Both variables have to be set before GL is loaded.
  void SetUp() override {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    InitViewPlaneParams(&context.param.viewParams);
  }
  // The source is set through a free function, not in the context, so a fake left installed would
  // still answer in the next test.
  void TearDown() override { SetDisplayModeSource(nullptr); }
  SLWDxRenderContext context;
};

TEST(RenderContext, EmptyRecordAndHelpers) {
  SLWDxRenderContext c;
  EXPECT_EQ(c.bCreated, 0);
  EXPECT_EQ(c.vendorClass, 4);
  EXPECT_EQ(c.texFmtFloat32.tImage, 47);
  EXPECT_EQ(c.param.qIntervalWindow, 59);
  EXPECT_FALSE(c.SetProjection(false, nullptr));
  EXPECT_EQ(c.ResetDevice(), 0);
  EXPECT_EQ(ClearAndBeginScene(&c), 0);
  // The code has its top bit set and is negative as int32_t, hence the cast before comparing.
  EXPECT_EQ(CheckDeviceLost(&c), static_cast<int32_t>(0x88760827u));
  EXPECT_EQ(SupportsTextureFormat(&c, kD3DFmtR32F), 0);
  // An id outside the three known ones falls into class 4, as 0x1234 shows; a new record starts in
  // that class too.
  for (auto [id, cls] : {std::pair{0x10DEu, 0}, {0x1002u, 1}, {0x8086u, 2}, {0x1234u, 4}}) {
    EXPECT_EQ(GpuVendorClass(id), cls);
  }
  EXPECT_EQ(GpuVendorClass(VendorIdOfGlVendor("Mesa")), 4);
  EXPECT_EQ(VendorIdOfGlVendor("NVIDIA Corporation"), 0x10DEu);
}

TEST_F(RenderContextGl, OwnOffscreenDeviceAndItsRelease) {
  context.param.qBackBuffer = 0;
  context.param.outputWidth = 320;
  context.param.outputHeight = 900;
  // Starting from -1 shows that Create itself writes the 0 on success.
  int err = -1;
  ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(context.bCreated, 1);
  EXPECT_EQ(context.bOwnDevice, 1);
  EXPECT_EQ(context.bOwnD3D, 1);
  EXPECT_EQ(context.presentParams.backBufferCount, 1u) << "at least one back buffer";
  EXPECT_EQ(context.presentParams.windowed, 1);
  EXPECT_EQ(context.presentParams.backBufferWidth, 320u);
  EXPECT_EQ(context.presentParams.backBufferHeight, 900u);
  EXPECT_EQ(context.presentParams.presentationInterval, kPresentIntervalImmediate);
  EXPECT_EQ(context.featureMask, 0x7FFFFu);
  EXPECT_EQ(context.vendorClass, 4) << context.adapterId.driver;
  EXPECT_EQ(context.bHwVertexProcessing, 1);
  EXPECT_EQ(context.bNonPow2Textures, 1);
  EXPECT_EQ(context.bTexFloat32, 1);
  EXPECT_EQ(context.bTexFloat16, 1);
  EXPECT_EQ(context.texFmtFloat32.tImage, 6);
  EXPECT_EQ(context.texFmtFloat16.tImage, 3);
  EXPECT_EQ(context.texFmtFloat16.vendorClass, 4);
  EXPECT_NE(context.pDeclPosTex, 0u);
  EXPECT_NE(context.pDeclPosColTex, 0u);
  ASSERT_NE(context.pFont, nullptr);
  ASSERT_NE(context.pFontLarge, nullptr);
  EXPECT_EQ(context.pFont->desc.lfHeight, 22);
  EXPECT_EQ(context.pFontLarge->desc.lfHeight, 60) << "900 / 15";
  EXPECT_EQ(context.param.bAutoDepthStencil, 0);
  EXPECT_EQ(context.param.depthFormat, kD3DFmtD32FLockable);
  // Orthographic from the view block, perspective with content flag bit 0.
  EXPECT_FLOAT_EQ(context.projection[0], 2.0f);
  // The device must hold the same matrix as the context, since Create sets the projection on both.
  EXPECT_FLOAT_EQ(context.pDevice->projection[0], 2.0f);
  context.param.contentFlags = 1;
  // Word 21 is the view angle and word 22 the aspect ratio: 1 / tan(pi / 4) is 1, and 1 / 2 gives
  // the 0.5 expected in element 0. Words 18 and 19 are the near and far distances. Element 11 is 1
  // because a left-handed perspective matrix copies z into w.
  ViewWord(context.param.viewParams, 21) = static_cast<float>(M_PI / 2);
  ViewWord(context.param.viewParams, 22) = 2.0f;
  ViewWord(context.param.viewParams, 18) = 1.0f;
  ViewWord(context.param.viewParams, 19) = 11.0f;
  ASSERT_TRUE(context.SetProjection(false, nullptr));
  EXPECT_FLOAT_EQ(context.projection[0], 0.5f);
  EXPECT_FLOAT_EQ(context.projection[11], 1.0f);
  EXPECT_EQ(CheckDeviceLost(&context), 0);
  EXPECT_EQ(context.ResetDevice(), 0);

  context.Release();
  // The values checked from here on are those of a new record, not plain zeros throughout: the
  // float format goes from 6 back to 47 and the vendor class is 4. SetProjection then refuses, as
  // it does before the first Create.
  EXPECT_EQ(context.bCreated, 0);
  EXPECT_EQ(context.pDevice, nullptr);
  EXPECT_EQ(context.pFont, nullptr);
  EXPECT_EQ(context.pFontLarge, nullptr);
  EXPECT_EQ(context.pDeclPosTex, 0u);
  EXPECT_EQ(context.vendorClass, 4);
  EXPECT_EQ(context.bTexFloat32, 0);
  EXPECT_EQ(context.texFmtFloat32.tImage, 47);
  EXPECT_EQ(context.projection[0], 0.0f);
  EXPECT_EQ(context.presentParams.backBufferWidth, 0u);
  EXPECT_FALSE(context.SetProjection(false, nullptr));
}

// 600 / 15 is exactly 40, the point where the quotient meets the floor; the 100-line mode of the
// full-screen test lies below it.
TEST_F(RenderContextGl, LargeFontHasAFloorOf40) {
  context.param.outputWidth = 800;
  context.param.outputHeight = 600;
  ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(context.pFontLarge->desc.lfHeight, 40);
  context.Release();
  // Turning the overlay fonts off leaves the sprite in place, so code that draws text has to test
  // the font pointers and not the sprite.
  context.param.bOverlayFonts = 0;
  ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(context.pFont, nullptr);
  EXPECT_NE(context.pSprite, nullptr);
}

// Stands in for the display: whatever window and size are asked for, it reports 200 x 100 at 60
// Hz.
bool FixedMode(lwos::HWND, const void*, int32_t, int32_t, SLWDisplayMode* out) {
  *out = {200, 100, 60, kD3DFmtX8R8G8B8};
  return true;
}
bool NoMode(lwos::HWND, const void*, int32_t, int32_t, SLWDisplayMode*) {
  return false;
}

TEST_F(RenderContextGl, FullScreenTakesTheDisplayMode) {
  SetDisplayModeSource(FixedMode);
  context.param.stereoMode = 1;
  context.param.bWaitForVSync = 1;
  context.param.bAutoDepthStencil = 1;
  ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(context.presentParams.windowed, 0);
  EXPECT_EQ(context.presentParams.fullScreenRefreshRateInHz, 60u);
  EXPECT_EQ(context.presentParams.backBufferWidth, 200u);
  // The mode's size is written back into the parameters, so later code reading outputWidth and
  // outputHeight sees what the device really has.
  EXPECT_EQ(context.param.outputWidth, 200);
  EXPECT_EQ(context.param.outputHeight, 100);
  EXPECT_EQ(context.pDevice->backBufferWidth(), 200);
  EXPECT_EQ(context.presentParams.presentationInterval, kPresentIntervalOne);
  EXPECT_EQ(context.presentParams.enableAutoDepthStencil, 1);
  // 100 / 15 is 6 in whole numbers, so this 40 comes from the floor.
  EXPECT_EQ(context.pFontLarge->desc.lfHeight, 40);
}

TEST_F(RenderContextGl, RefusalsAndFailuresLeaveTheContextEmpty) {
  ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
  // The unique_ptr keeps ownership throughout; the refused Create below must not take the device
  // over.
  std::unique_ptr<SLWGlDevice> lent = SLWGlDevice::CreateOffscreen(64, 32, nullptr);
  ASSERT_NE(lent, nullptr);
  int err = 0;
  EXPECT_EQ(context.Create(nullptr, nullptr, 1, lent.get(), &err), 0);
  EXPECT_EQ(err, 79);
  EXPECT_EQ(context.bCreated, 0) << "the device held before is released all the same";
  EXPECT_EQ(context.pDevice, nullptr);

  // A made-up handle that belongs to no window, which makes Create fail (-1) rather than refuse
  // (0).
  EXPECT_EQ(context.Create(reinterpret_cast<lwos::HWND>(0x7777), nullptr, 0, nullptr, &err), -1);
  EXPECT_EQ(err, 5);
  EXPECT_EQ(context.bCreated, 0);

  SetDisplayModeSource(NoMode);
  // The same arguments succeeded at the start of the test; the difference is the installed source,
  // which now reports no mode.
  EXPECT_EQ(context.Create(nullptr, nullptr, 0, nullptr, &err), -1);
  EXPECT_EQ(err, 75);
  EXPECT_EQ(context.bCreated, 0);
  EXPECT_EQ(context.pDevice, nullptr);
}

TEST_F(RenderContextGl, LentDeviceIsUsedAndNeverReleased) {
  std::unique_ptr<SLWGlDevice> lent = SLWGlDevice::CreateOffscreen(64, 32, nullptr);
  ASSERT_NE(lent, nullptr);
  int err = -1;
  ASSERT_EQ(context.Create(nullptr, nullptr, 0, lent.get(), &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(context.bOwnDevice, 0);
  EXPECT_EQ(context.bOwnD3D, 1);
  EXPECT_EQ(context.pDevice, lent.get());
  // With no size set here, the output takes the 64 x 32 of the lent device.
  EXPECT_EQ(context.param.outputWidth, 64);
  EXPECT_EQ(context.param.outputHeight, 32);
  EXPECT_EQ(context.pFont, nullptr) << "overlay objects only with an own device";
  EXPECT_EQ(context.pSprite, nullptr);
  // Release has to come before the end of the test: lent is a local and is destroyed before the
  // fixture's context, which would otherwise keep a pointer to a dead device.
  context.Release();
  EXPECT_TRUE(lent->MakeCurrent()) << "the lent device is still there";
}

TEST_F(RenderContextGl, ClearedBackBufferReadsBack) {
  context.param.outputWidth = 8;
  context.param.outputHeight = 4;
  context.param.SetBgColor(1.0f, 0.5f, 0.0f, 1.0f);
  ASSERT_EQ(context.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
  ASSERT_EQ(ClearAndBeginScene(&context), 1);
  SLWImage image;
  ASSERT_EQ(ReadBackBufferImage(&context, &image), 1);
  EXPECT_EQ(image.desc.Width, 8);
  EXPECT_EQ(image.desc.Height, 4);
  EXPECT_EQ(image.desc.tImage, 1);
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  ASSERT_NE(plane, nullptr);
  uint32_t first = 0, last = 0;
  std::memcpy(&first, plane->data, 4);
  // Row 3, column 7 is the last pixel of the 8 x 4 image, so the two samples cover opposite
  // corners. Rows are stepped by BytPerLn, which may include padding.
  std::memcpy(&last, plane->data + 3 * image.desc.BytPerLn + 7 * 4, 4);
  // As a little-endian word this is the bytes 00 7F FF FF, blue first: 0.5 x 255 is 127.5 and
  // arrives as 127, or 7F.
  EXPECT_EQ(first, 0xFFFF7F00u);
  EXPECT_EQ(last, 0xFFFF7F00u);
  context.Release();
  EXPECT_EQ(ReadBackBufferImage(&context, &image), 0);
}

}  // namespace
}  // namespace lw
