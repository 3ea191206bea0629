// The bitmaps the mask windows hand to the core, read back by the core's own reader of a mask
// change: the final mask's 8-bit grey bitmap pixel by pixel with its document behind it, and a
// mask image loaded from a file.
#include "desk/adjust/mask_bitmaps.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "core/imaging/records/calib_conversions.h"
#include "desk/adjust/mask_document.h"
#include "desk/shell/ctrl_data.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

// The core's reading of a mask request and what follows it.
int ReadAsTheCoreDoes(const QByteArray& data, lw::SLWMask* mask) {
  lw::SLWUMA_GUICtrlData block;
  block.type = lw::kGUICtrlTypeMaskChange;
  block.initSize = lw::kMaskCtrlInitBytes;
  block.initBuffer = reinterpret_cast<uint8_t*>(const_cast<char*>(data.constData()));
  block.workSize = static_cast<uint32_t>(data.size()) - lw::kMaskCtrlInitBytes;
  block.workBuffer = block.initBuffer + lw::kMaskCtrlInitBytes;
  int32_t bits = 0;
  return lw::MaskFromCtrlData(&block, &bits, mask);
}

uint8_t PixelOf(const lw::SLWMask& mask, int x, int y) {
  return mask.MaskBmp.planes.data[0]->rows[y][x];
}

TEST(MaskBitmaps, TheFinalMaskReadsBackInTheCoreAsTheEditorDrewIt) {
  // An odd width: rows are padded to 4 bytes.
  QImage bitmap(37, 21, QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  {
    QPainter p(&bitmap);
    p.fillRect(QRect(5, 3, 11, 7), Qt::black);
    p.fillRect(QRect(20, 10, 3, 3), QColor(30, 60, 90));
  }
  const std::vector<SMaskShape> shapes = {{{{0.1f, 0.2f, 0}, {0.5f, 0.9f, 1}}, 1}};
  const QString text = WriteMaskXml(shapes);
  lw::SLWMask mask;
  ASSERT_EQ(ReadAsTheCoreDoes(FinalMaskData(bitmap, text), &mask), 1);
  ASSERT_EQ(lw::SLWMask::HasBitmap(&mask), 1);
  ASSERT_EQ(mask.MaskBmp.desc.Width, 37);
  ASSERT_EQ(mask.MaskBmp.desc.Height, 21);
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 37; ++x) {
      const QRgb c = bitmap.pixel(x, y);
      const int expected = (qBlue(c) + qGreen(c) + qRed(c)) / 3;
      ASSERT_EQ(PixelOf(mask, x, y), expected) << x << "," << y;
    }
  }
  // The document behind the bitmap, as the core keeps it (UTF-16 with its zero).
  ASSERT_EQ(mask.qMaskDef(), static_cast<int32_t>(text.size() + 2));
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(mask.MaskDef.data)), text);
}

TEST(MaskBitmaps, AMaskImageFileReadsBackInTheCoreAndOtherDepthsAreRefused) {
  const std::string folder = testing_support::NewFolder("mask-bitmaps");
  cv::Mat grey(5, 7, CV_8UC1, cv::Scalar(0));
  grey.at<uint8_t>(1, 3) = 255;
  grey.at<uint8_t>(4, 6) = 128;
  const std::string path = folder + "/grey.png";
  ASSERT_TRUE(cv::imwrite(path, grey));
  QByteArray dib;
  ASSERT_TRUE(LoadMaskImageFile(QString::fromStdString(path), &dib));
  QByteArray data(sizeof(SLWMaskRequest), '\0');
  SLWMaskRequest request{};
  request.fRequest = kMaskRequestBitmap;
  request.bitmapBytes = static_cast<int32_t>(dib.size());
  std::memcpy(data.data(), &request, sizeof request);
  data.append(dib);
  lw::SLWMask mask;
  ASSERT_EQ(ReadAsTheCoreDoes(data, &mask), 1);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x)
      ASSERT_EQ(PixelOf(mask, x, y), grey.at<uint8_t>(y, x)) << x << "," << y;
  }
  // 16 bits per channel, two channels, no image at all, a folder: refused.
  const std::string deep = folder + "/deep.png";
  ASSERT_TRUE(cv::imwrite(deep, cv::Mat(4, 4, CV_16UC1, cv::Scalar(1000))));
  const std::string text = folder + "/text.bmp";
  FILE* f = std::fopen(text.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("BM not really", f);
  std::fclose(f);
  for (const std::string& bad : {deep, text, folder}) {
    EXPECT_FALSE(LoadMaskImageFile(QString::fromStdString(bad), &dib)) << bad;
  }
  const uint8_t twoChannels[] = {0x89, 'P', 'N', 'G'};
  EXPECT_FALSE(DecodeMaskImage(twoChannels, sizeof twoChannels, &dib));
  // A damaged file of a format the image library knows but masks are not drawn in (here a
  // medical image's signature at byte 128) is refused before any decoder sees it.
  std::vector<uint8_t> medical(200, 0);
  std::memcpy(medical.data() + 128, "DICM", 4);
  EXPECT_FALSE(DecodeMaskImage(medical.data(), medical.size(), &dib));
  const std::string dicom = folder + "/mask.png";
  f = std::fopen(dicom.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(medical.data(), 1, medical.size(), f);
  std::fclose(f);
  EXPECT_FALSE(LoadMaskImageFile(QString::fromStdString(dicom), &dib));
}

}  // namespace
}  // namespace lumadesk
