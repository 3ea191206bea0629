// The image control in a real window with the core loaded: a core process's picture drawn
// letterboxed on the control's GL device and, without a device, with the painter; a negative
// source clears it. The host below answers the two image requests as the core does for a camera
// (the bitmap in the block, made with the core's allocator; the surface request falls back to it
// when the table offers no format).
#include "desk/shell/ext_gui_ctrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

constexpr QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kGreen = qRgb(0, 255, 0);

// A picture of width x height, its left half red and its right half blue under a green band
// along its top (a quarter of its height), which tells a picture upside down.
QImage Halves(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y, y < height / 4 ? kGreen : x < width / 2 ? kRed : kBlue);
    }
  }
  return image;
}

// The block as the core fills it: init words {1, 0, width, height}; a bottom-up 24-bit bitmap.
int FillBlock(lw::SLWUMA_GUICtrlData* block, const QImage& picture) {
  const int32_t w = picture.width(), h = picture.height();
  const int32_t init[4] = {1, 0, w, h};
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<uint8_t> bytes(40 + stride * static_cast<uint32_t>(h), 0);
  const int32_t header[5] = {40, w, h, 0, 0};
  std::memcpy(bytes.data(), header, 12);
  bytes[12] = 1;   // planes
  bytes[14] = 24;  // bits per pixel
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bytes.data() + 40 + stride * static_cast<uint32_t>(h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      const QRgb c = picture.pixel(x, y);
      row[3 * x] = static_cast<uint8_t>(qBlue(c));
      row[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
      row[3 * x + 2] = static_cast<uint8_t>(qRed(c));
    }
  }
  if (Core().CreateInitBuffer(*block, 5, init, sizeof init) != 1) return -1;
  if (block->workSize != 0) Core().DestroyWorkBuffer(*block);
  return Core().CreateWorkBuffer(*block, static_cast<uint32_t>(bytes.size()), bytes.data());
}

class HostedImageCtrl : public CLWShowImgCtrl {
 public:
  using CLWShowImgCtrl::CLWShowImgCtrl;
  QImage picture;
  int surfaceRequests = 0;
  int blockRequests = 0;
  std::vector<lw::SLWInputSurfaceFormat> offered;

 protected:
  int RequestSurfaceImage(lw::SLWUMA_GUIGetImageParam* param, int32_t) override {
    ++surfaceRequests;
    const lw::SLWInputSurfaceDevices* table = param->devices;
    offered.assign(table->Formats(), table->Formats() + table->formatCount);
    param->outcome = 0;
    return FillBlock(param->fallback, picture);
  }
  int RequestBlockImage(lw::SLWUMA_GUICtrlData* block, int32_t) override {
    ++blockRequests;
    return FillBlock(block, picture);
  }
};

bool Near(QRgb seen, QRgb wanted) {
  return std::abs(qRed(seen) - qRed(wanted)) < 40 && std::abs(qGreen(seen) - qGreen(wanted)) < 40 &&
         std::abs(qBlue(seen) - qBlue(wanted)) < 40;
}

// What the control shows of a picture of that aspect in its 400 x 300 client area: the picture
// where it lies, black in the bands around it.
void ExpectLetterboxed(HostedImageCtrl* control, int width, int height) {
  const QImage shown = control->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(400, 300));
  // The picture's place: the largest centred rectangle of its aspect.
  const double scale = std::min(400.0 / width, 300.0 / height);
  const int w = static_cast<int>(width * scale), h = static_cast<int>(height * scale);
  const int left = (400 - w) / 2, top = (300 - h) / 2;
  EXPECT_TRUE(Near(shown.pixel(left + w / 4, 150), kRed))
      << std::hex << shown.pixel(left + w / 4, 150);
  EXPECT_TRUE(Near(shown.pixel(left + 3 * w / 4, 150), kBlue));
  EXPECT_TRUE(Near(shown.pixel(left + w / 4, top + h / 8), kGreen)) << "the top stays on top";
  EXPECT_TRUE(Near(shown.pixel(left + w / 4, top + 7 * h / 8), kRed));
  if (top > 8) {
    EXPECT_EQ(qRgb(0, 0, 0), shown.pixel(100, top / 2) | 0xFF000000u) << "band above";
    EXPECT_EQ(qRgb(0, 0, 0), shown.pixel(300, 300 - top / 2) | 0xFF000000u) << "band below";
  }
  if (left > 8) {
    EXPECT_EQ(qRgb(0, 0, 0), shown.pixel(left / 2, 150) | 0xFF000000u) << "band left";
    EXPECT_EQ(qRgb(0, 0, 0), shown.pixel(400 - left / 2, 150) | 0xFF000000u) << "band right";
  }
}

void ExpectBlack(HostedImageCtrl* control) {
  const QImage shown = control->grab().toImage();
  for (const QPoint p : {QPoint(10, 10), QPoint(200, 150), QPoint(390, 290)}) {
    EXPECT_EQ(shown.pixel(p) | 0xFF000000u, qRgb(0, 0, 0)) << p.x() << "," << p.y();
  }
}

TEST(ImageControl, DrawsACoreProcessPictureLetterboxedOnItsDevice) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  HostedImageCtrl control(1);
  control.resize(400, 300);
  control.show();
  ASSERT_TRUE(control.hasDevice()) << "the platform's GL device";
  EXPECT_EQ(control.clientWidth(), 400);
  EXPECT_FLOAT_EQ(control.aspect(), 400.0f / 300.0f);
  const struct {
    int width, height;
    const char* shape;
  } cases[] = {{160, 90, "wide: bands above and below"},
               {120, 120, "square: bands left and right"},
               {200, 150, "the window's own aspect"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    control.picture = Halves(c.width, c.height);
    EXPECT_EQ(control.UpdateContent(0), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectLetterboxed(&control, c.width, c.height));
    EXPECT_TRUE(control.paintedOnDevice());
    EXPECT_EQ(control.displayTextureSize().usedHeight, 300);
    if (c.width == 160) testing_support::SaveScreenshot(&control, "image_control");
  }
  EXPECT_EQ(control.surfaceRequests, 3);
  EXPECT_EQ(control.blockRequests, 0);
  // The nine formats in their order, none offered: the core answers with the block.
  ASSERT_EQ(control.offered.size(), kRenderFormats.size());
  for (size_t i = 0; i < kRenderFormats.size(); ++i) {
    EXPECT_EQ(control.offered[i].format, kRenderFormats[i]);
    EXPECT_EQ(control.offered[i].usable, 0);
  }
  // A negative source clears the picture and paints black.
  EXPECT_EQ(control.UpdateContent(-1), 0);
  ExpectBlack(&control);
  EXPECT_EQ(control.surfaceRequests, 3);
}

TEST(ImageControl, HidingReleasesTheDeviceAndShowingPutsThePictureBack) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  HostedImageCtrl control(1);
  control.resize(400, 300);
  control.show();
  control.picture = Halves(160, 90);
  control.UpdateContent(0);
  control.hide();
  EXPECT_FALSE(control.hasDevice());
  EXPECT_EQ(control.displayTexture(), 0u);
  control.show();
  ASSERT_TRUE(control.hasDevice());
  ASSERT_NO_FATAL_FAILURE(ExpectLetterboxed(&control, 160, 90));
  EXPECT_TRUE(control.paintedOnDevice());
  // A new size: the picture is drawn again for it.
  control.resize(400, 150);
  control.resize(400, 300);
  ASSERT_NO_FATAL_FAILURE(ExpectLetterboxed(&control, 160, 90));
  EXPECT_TRUE(control.paintedOnDevice());
}

TEST(ImageControl, WithoutADeviceThePainterShowsThePicture) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  HostedImageCtrl control(0);
  control.resize(400, 300);
  control.show();
  EXPECT_FALSE(control.hasDevice());
  ExpectBlack(&control);
  control.picture = Halves(160, 90);
  EXPECT_EQ(control.UpdateContent(0), 1);
  ASSERT_NO_FATAL_FAILURE(ExpectLetterboxed(&control, 160, 90));
  EXPECT_FALSE(control.paintedOnDevice());
  EXPECT_EQ(control.blockRequests, 1);
  EXPECT_EQ(control.surfaceRequests, 0);
  testing_support::SaveScreenshot(&control, "image_control_painter");
  control.UpdateContent(-5);
  ExpectBlack(&control);
}

// A source the core does not know leaves the control black, through the core's own requests.
TEST(ImageControl, ASourceTheCoreCannotReadLeavesItBlack) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  for (const int32_t mode : {1, 0}) {
    SCOPED_TRACE(mode);
    CLWShowImgCtrl control(mode);
    control.resize(400, 300);
    control.show();
    EXPECT_EQ(control.UpdateContent(7), 1);
    const QImage shown = control.grab().toImage();
    EXPECT_EQ(shown.pixel(200, 150) | 0xFF000000u, qRgb(0, 0, 0));
    EXPECT_FALSE(control.paintedOnDevice());
  }
}

TEST(ImageControl, DisplayTextureSizes) {
  const struct {
    int32_t clientHeight;
    float aspect;
    bool powerOfTwo;
    SLWDisplayTextureSize expected;
  } cases[] = {
      {1080, 4.0f / 3.0f, false, {800, 600, 800, 600}},
      {600, 4.0f / 3.0f, true, {1024, 1024, 800, 600}},
      {300, 16.0f / 9.0f, false, {533, 300, 533, 300}},
      {300, 16.0f / 9.0f, true, {1024, 512, 533, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clientHeight);
    const SLWDisplayTextureSize s = DisplayTextureSize(c.clientHeight, c.aspect, c.powerOfTwo);
    EXPECT_EQ(s.textureWidth, c.expected.textureWidth);
    EXPECT_EQ(s.textureHeight, c.expected.textureHeight);
    EXPECT_EQ(s.usedWidth, c.expected.usedWidth);
    EXPECT_EQ(s.usedHeight, c.expected.usedHeight);
  }
  // 600 high, 4:3, power-of-two: the used part of the 1024 x 1024 texture.
  SLWQuad quad{};
  ASSERT_TRUE(
      BuildQuad(DisplayTextureSize(600, 4.0f / 3.0f, true), 4.0f / 3.0f, 4.0f / 3.0f, &quad));
  EXPECT_FLOAT_EQ(quad[1][3], 0.78125f);
  EXPECT_FLOAT_EQ(quad[3][3], 0.78125f);
  EXPECT_FLOAT_EQ(quad[2][4], 0.5859375f);
  EXPECT_FLOAT_EQ(quad[3][4], 0.5859375f);
  EXPECT_FLOAT_EQ(quad[0][3], 0.0f);
  EXPECT_FLOAT_EQ(quad[1][4], 0.0f);
}

TEST(ImageControl, TheQuadKeepsThePicturesAspectInThe800By600Window) {
  const float window = 800.0f / 600.0f;
  const struct {
    float aspect;
    float x, y;  // the right upper corner
  } cases[] = {{4.0f / 3.0f, 0.5f, 0.5f}, {16.0f / 9.0f, 0.5f, 0.375f}, {1.0f, 0.375f, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aspect);
    SLWQuad quad{};
    ASSERT_TRUE(BuildQuad(DisplayTextureSize(600, c.aspect, false), c.aspect, window, &quad));
    EXPECT_FLOAT_EQ(quad[1][0], c.x);
    EXPECT_FLOAT_EQ(quad[1][1], c.y);
    EXPECT_FLOAT_EQ(quad[2][0], -c.x);
    EXPECT_FLOAT_EQ(quad[2][1], -c.y);
  }
  SLWQuad quad{};
  EXPECT_FALSE(BuildQuad({}, 0.0f, window, &quad)) << "no aspect, no quad";
  EXPECT_FALSE(BuildQuad({}, 1.0f, 0.0f, &quad));
}

}  // namespace
}  // namespace lumadesk
