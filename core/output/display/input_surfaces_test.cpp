// An input's current image written into a texture of the host's lent GL device, and the bitmap
// form it falls back to.
#include "core/output/display/input_surfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/agents/data_set_test_support.h"
#include "core/api/exports/input_images.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/output/render/device_texture.h"
#include "core/output/render/gl_device.h"
#include "core/runtime/base/d3d_matrix.h"

namespace LWRunTimeEnvironement::testing {
namespace {

constexpr uint32_t kWait = 5000;

// Fixture with an off-screen GL device lent to the export and a registered file loader as the
// input. A test puts an image into the loader with Picture, calls Get, then checks the outcome,
// surface, desc and fallback that param_ leads to.
class InputSurface : public DataSetTest {
 protected:
  void SetUp() override {
    std::string error;
    device = lw::SLWGlDevice::CreateOffscreen(16, 16, &error);
    ASSERT_NE(device, nullptr) << error;
    lw::InstallInputSurfaceOps();
    owner = MakeAgent("FILE_LOADER");
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), "LOADER");
    ASSERT_EQ(loader.Create(&param), 1);
    int err = 0;
    ASSERT_EQ(core.dataSetRegistry.Add(&loader, kWait, &err), 1) << err;
    // The table holds the address of this pointer, not the device itself, so a test can take the
    // device away by nulling the pointer.
    devicePointer = device.get();
    table.head = {&devicePointer, 0, 2};
    // Each entry is a surface format number and whether it is usable; the last value of the head
    // matches the number of entries.
    table.formats[0] = {20, 1};
    table.formats[1] = {50, 0};  // grey surfaces not usable
    param_.fallback = &fallback;
    param_.surface = &surface;
    param_.desc = &desc;
    param_.devices = &table.head;
  }
  void TearDown() override {
    // The texture belongs to the device's context, so it is released while the device still exists
    // and its context is current.
    if (surface != nullptr && device->MakeCurrent()) {
      static_cast<lw::SLWDeviceTexture*>(surface)->Release();
    }
    fallback.Free();
    CLWDataSet* removed = nullptr;
    int err = 0;
    core.dataSetRegistry.RemoveByName("LOADER", &removed, kWait, &err);
  }
  // Replaces the loader's image under its write lock. The byte pattern i * 5 + 1 repeats only
  // after 256 bytes (1, 6, 11, ...), so shifted or swapped bytes show up in a comparison.
  void Picture(int32_t format, int32_t width, int32_t height, int32_t orientation = 0) {
    lw::SLWImageDesc d;
    ASSERT_EQ(lw::SLWImageDesc::Set(&d, "in", width, height, format, 1, 0, orientation, -1), 1);
    ASSERT_EQ(loader.Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(lw::SLWImage::Create(&loader.image, &d, 1), 1);
    lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&loader.image, 0);
    for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = uint8_t(i * 5 + 1);
    CLWDataSet::UnlockAndNotify(owner.get(), &loader, nullptr, false);
  }
  // The return value tells whether the call succeeded; param_.outcome tells which form it
  // delivered, 1 for the surface and 0 for the bitmap in fallback.
  int Get(int* err) {
    return lw::GetCurrentInputStreamImageSurface(core.frontend, &param_, loader.entityId, err,
                                                 kWait);
  }

  std::unique_ptr<lw::SLWGlDevice> device;
  void* devicePointer = nullptr;
  // Declared before the loader, so it is destroyed after the data set that was created with it.
  std::unique_ptr<TestAgent> owner;
  CLWDS_FileLoader loader;
  // param_ gets only the head's address, so the formats have to follow it directly in memory.
  struct {
    lw::SLWInputSurfaceDevices head;
    lw::SLWInputSurfaceFormat formats[2];
  } table;
  // The float formats' table, for the tests that offer them.
  struct {
    lw::SLWInputSurfaceDevices head;
    lw::SLWInputSurfaceFormat formats[3];
  } floats;
  lw::SLWUMA_GUICtrlData fallback;
  void* surface = nullptr;
  lw::SLWInputSurfaceDesc desc{};
  lw::SLWUMA_GUIGetImageParam param_{};
};

TEST_F(InputSurface, TheImageLandsInATextureOfTheDevice) {
  Picture(lw::LW_PF_BGR24, 6, 4);
  int err = -1;
  ASSERT_EQ(Get(&err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(param_.outcome, 1);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(desc.surfaceWidth, 6);
  EXPECT_EQ(desc.format, 20);
  EXPECT_EQ(desc.imageHeight, 4);
  // 6 / 4, the image's width over its height.
  EXPECT_FLOAT_EQ(desc.aspect, 1.5f);
  ASSERT_TRUE(device->MakeCurrent());
  // Read back tightly packed, 6 pixels x 3 bytes = 18 a row. The plane is compared through its row
  // pointers, so its own line length does not matter.
  std::vector<uint8_t> rows(6 * 3 * 4);
  ASSERT_TRUE(static_cast<lw::SLWDeviceTexture*>(surface)->ReadRows(rows.data(), 18));
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&loader.image, 0);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(std::memcmp(rows.data() + 18 * y, plane->rows[y], 18), 0) << y;
  }
  // Another size: the surface is replaced, with power-of-two sides when the table asks.
  void* first = surface;
  table.head.powerOfTwo = 1;
  Picture(lw::LW_PF_BGR24, 5, 3);
  ASSERT_EQ(Get(&err), 1);
  EXPECT_NE(surface, nullptr);
  // 5 x 3 is rounded up to 8 x 4, while the image size in desc stays 5 wide, so a host can tell
  // the used part from the rest.
  EXPECT_EQ(desc.surfaceWidth, 8);
  EXPECT_EQ(desc.surfaceHeight, 4);
  EXPECT_EQ(desc.imageWidth, 5);
  (void)first;
}

// 16-bit images become half floats of value / 65535, float images floats, four channels to a
// pixel where the image has three or four (alpha 1 for three), one for grey; channels in the
// image's order.
TEST_F(InputSurface, SixteenBitAndFloatImagesLandInFloatTextures) {
  struct Case {
    int32_t format;
    int32_t d3dFormat;
    // Channels per pixel in the image, then values per texel in the surface. They differ for
    // three-channel images, whose texels carry an added alpha.
    int32_t channels;
    int32_t texelChannels;
  };
  const Case cases[] = {
      {lw::LW_PF_RGB16x3, 113, 3, 4},    {lw::LW_PF_RGBA16x4, 113, 4, 4},
      {lw::LW_PF_GREY16, 111, 1, 1},     {lw::LW_PF_FLOAT_RGB, 116, 3, 4},
      {lw::LW_PF_FLOAT_RGBA, 116, 4, 4},
  };
  floats = {{&devicePointer, 0, 3}, {{113, 1}, {111, 1}, {116, 1}}};
  param_.devices = &floats.head;
  constexpr int32_t kWidth = 5, kHeight = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Each case starts without a surface. Clearing the pointer also keeps TearDown from releasing
    // the same texture twice if a later step fails.
    if (surface != nullptr && device->MakeCurrent()) {
      static_cast<lw::SLWDeviceTexture*>(surface)->Release();
      surface = nullptr;
    }
    Picture(c.format, kWidth, kHeight, 1);  // bottom-up: the surface holds it top row first
    if (c.format == lw::LW_PF_FLOAT_RGB || c.format == lw::LW_PF_FLOAT_RGBA) {
      // Finite values: the pattern's bytes as floats would be anything.
      lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&loader.image, 0);
      auto* values = reinterpret_cast<float*>(plane->data);
      // Multiples of 0.25 this small are exact in a float, which allows the float cases a
      // tolerance of zero below.
      for (uint32_t i = 0; i < plane->size / 4; ++i) values[i] = 0.25f * static_cast<float>(i);
    }
    int err = -1;
    ASSERT_EQ(Get(&err), 1);
    EXPECT_EQ(param_.outcome, 1);
    EXPECT_EQ(desc.format, c.d3dFormat);
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(device->MakeCurrent());
    auto* texture = static_cast<lw::SLWDeviceTexture*>(surface);
    // Formats 111 and 113 hold 16-bit halves, 116 holds 32-bit floats.
    const bool half = c.d3dFormat != 116;
    std::vector<uint8_t> rows(static_cast<size_t>(texture->pitch()) * kHeight);
    ASSERT_TRUE(texture->ReadRows(rows.data(), texture->pitch()));
    const lw::SLWImage& image = loader.image;
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
      const uint8_t* source = plane->data + int64_t{image.desc.BytPerLn} * (kHeight - 1 - y);
      std::vector<float> texels(static_cast<size_t>(kWidth) * c.texelChannels);
      const uint8_t* row = rows.data() + static_cast<size_t>(texture->pitch()) * y;
      // Halves are widened first, so both kinds are compared as floats.
      if (half) {
        lw::d3d::Float16To32Array(texels.data(), reinterpret_cast<const uint16_t*>(row),
                                  texels.size());
      } else {
        std::memcpy(texels.data(), row, texels.size() * 4);
      }
      for (int32_t x = 0; x < kWidth; ++x) {
        for (int32_t k = 0; k < c.texelChannels; ++k) {
          // Image and texel indices step differently: for x = 2, k = 1 and three channels the
          // image value is number 7, the texel value number 9.
          const size_t at = static_cast<size_t>(x) * c.channels + k;
          // Stays 1 where the image has no such channel, that is for the alpha of a three-channel
          // image.
          float expected = 1.0f;
          if (k < c.channels && half) {
            uint16_t value = 0;
            // Copied bytewise because the source is a plain byte pointer, with no promise of
            // alignment or type.
            std::memcpy(&value, source + at * 2, 2);
            expected = static_cast<float>(value) / 65535.0f;
          } else if (k < c.channels) {
            std::memcpy(&expected, source + at * 4, 4);
          }
          // A half has 11 significant bits, so its rounding error stays below 1/1024 of the value.
          // The added 1e-7 covers values under 2^-14, where halves are spaced evenly by about 6e-8
          // and a relative bound would be too tight.
          EXPECT_NEAR(texels[static_cast<size_t>(x) * c.texelChannels + k], expected,
                      half ? expected / 1024.0f + 1e-7f : 0.0f)
              << x << ", " << y << " channel " << k;
        }
      }
    }
  }
}

TEST_F(InputSurface, FormatsWithoutAUsableSurfaceFallBackToTheBitmap) {
  Picture(lw::LW_PF_GREY8, 8, 2);  // grey: listed, not usable
  int err = -1;
  ASSERT_EQ(Get(&err), 1);
  EXPECT_EQ(param_.outcome, 0);
  EXPECT_EQ(surface, nullptr);
  EXPECT_EQ(fallback.type, 5);
  // The 16 are the picture's 8 x 2 grey pixels of one byte each.
  EXPECT_GE(fallback.workSize, 1064u + 16u);
  Picture(lw::LW_PF_FLOAT_RGB, 4, 4);  // no usable surface form
  ASSERT_EQ(Get(&err), -1);            // nor a bitmap one
  EXPECT_EQ(err, 74);
  EXPECT_EQ(param_.outcome, 0);
  // No device: the bitmap form.
  Picture(lw::LW_PF_BGR24, 4, 4);
  // The table still points here, so the export now finds a null device although the format is
  // listed as usable.
  devicePointer = nullptr;
  ASSERT_EQ(Get(&err), 1);
  EXPECT_EQ(param_.outcome, 0);
  EXPECT_EQ(fallback.type, 5);
  // Refusals.
  lw::CreateGUICtrlWorkBuffer(&fallback, 10, nullptr);
  // No data set is found under id -1: the refusal is 0 with error 13, unlike the -1 returned for a
  // format that has no form.
  EXPECT_EQ(lw::GetCurrentInputStreamImageSurface(core.frontend, &param_, -1, &err, kWait), 0);
  EXPECT_EQ(err, 13);
  // The buffer was requested just above, so null here means that a refused call leaves no earlier
  // picture behind.
  EXPECT_EQ(fallback.workBuffer, nullptr);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
