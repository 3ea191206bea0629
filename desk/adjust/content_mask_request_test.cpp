// The content mask requests against blocks the running core makes: the byte counts of a grey and a
// colour mask loaded from BMP files (written and read back by the image readers the windows use),
// the header and pixel order of the bitmap, the entry's copy with its request, the stored flags
// word, and the guard that refuses an entry without data or a block of more than one entry.
#include "desk/adjust/content_mask_request.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

// Member 5 as the core hands it over: one entry with data, its display id in its first bytes
// and, when given, a request with flags in its data.
struct Masks {
  SLWUMA_GUICtrlDataT block{18};
  explicit Masks(int32_t count = 1, int32_t hasData = 1, int32_t requestFlags = -1) {
    EXPECT_GE(block.initSize, 16u);
    std::memcpy(block.initBuffer + 12, &count, 4);
    const uint32_t data = requestFlags >= 0 ? kMaskRequestBytes : 0;
    EXPECT_EQ(block.ResizeWork(kAdjustEntryBytes + data, true), 1);
    std::memcpy(block.workBuffer, "DISPLAY7", 8);
    std::memcpy(block.workBuffer + kEntryHasData, &hasData, 4);
    if (requestFlags >= 0) {
      const int32_t offset = kAdjustEntryBytes, size = kMaskRequestBytes;
      std::memcpy(block.workBuffer + kEntryDataOffset, &offset, 4);
      std::memcpy(block.workBuffer + kEntryDataSize, &size, 4);
      std::memcpy(block.workBuffer + kAdjustEntryBytes + 16, &requestFlags, 4);
    }
  }
};

// A mask image of that format written as a BMP file and loaded back as the windows load one.
QImage StoredMask(QImage::Format format, int width, int height) {
  QImage image(width, height, format);
  image.fill(QColor(10, 20, 30));
  image.setPixelColor(0, 0, QColor(200, 100, 50));
  const QString path =
      QString::fromStdString(testing_support::NewFolder("masks")) + QStringLiteral("/mask.bmp");
  EXPECT_TRUE(image.save(path, "BMP"));
  return QImage(path);
}

TEST(ContentMaskRequest, LoadedMasksAreSentWithTheirBitmapsBytes) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Masks masks;
  const struct {
    const char* name;
    QImage::Format format;
    int width, height;
    int bits, bitmapBytes;
  } cases[] = {
      {"grey 100 x 50", QImage::Format_Grayscale8, 100, 50, 8, 1064 + 5000},
      {"colour 101 x 50", QImage::Format_RGB888, 101, 50, 24, 40 + 304 * 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage loaded = StoredMask(c.format, c.width, c.height);
    ASSERT_FALSE(loaded.isNull());
    const QByteArray bitmap = MaskBitmapBytes(loaded);
    ASSERT_EQ(bitmap.size(), c.bitmapBytes);
    const auto* dib = reinterpret_cast<const uint8_t*>(bitmap.constData());
    EXPECT_EQ(BufferInt(dib, 0), 40);
    EXPECT_EQ(BufferInt(dib, 4), c.width);
    EXPECT_EQ(BufferInt(dib, 8), -c.height) << "the rows run top-down";
    int16_t planes = 0, bits = 0;
    std::memcpy(&planes, dib + 12, 2);
    std::memcpy(&bits, dib + 14, 2);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(BufferInt(dib, 16), 0) << "no compression";
    const uint8_t* pixels = dib + (c.bits == 8 ? 1064 : 40);
    if (c.bits == 8) {
      EXPECT_EQ(dib[40 + 4 * 77], 77) << "a grey palette";
      EXPECT_EQ(pixels[0], qGray(200, 100, 50));
    } else {
      // Blue, green, red.
      EXPECT_EQ(pixels[0], 50);
      EXPECT_EQ(pixels[1], 100);
      EXPECT_EQ(pixels[2], 200);
      EXPECT_EQ(pixels[304], 30) << "the second row starts after the padding";
    }

    SLWUMA_GUICtrlDataT block(18, true);
    ASSERT_EQ(BuildMaskRequest(masks.block, kMaskBitmap, 0, bitmap, &block), 1);
    EXPECT_EQ(BufferInt(block.initBuffer, 12), 1);
    ASSERT_EQ(block.workSize, kAdjustEntryBytes + kMaskRequestBytes + c.bitmapBytes);
    const uint8_t* entry = block.workBuffer;
    EXPECT_EQ(std::memcmp(entry, "DISPLAY7", 8), 0) << "the display's entry is copied";
    EXPECT_EQ(BufferInt(entry, kEntryChangeFlags), kEntryMaskRequest);
    EXPECT_EQ(BufferInt(entry, kEntryDataOffset), 392);
    EXPECT_EQ(BufferInt(entry, kEntryDataSize), 28 + c.bitmapBytes);
    const uint8_t* request = entry + 392;
    EXPECT_EQ(BufferInt(request, 0), 1);
    EXPECT_EQ(BufferInt(request, 20), c.bitmapBytes);
    EXPECT_EQ(BufferInt(request, 24), 0);
    EXPECT_EQ(std::memcmp(request + 28, bitmap.constData(), bitmap.size()), 0);
  }
  // A grey 100 x 50 mask: a work buffer of 6,484 bytes.
  SLWUMA_GUICtrlDataT grey(18, true);
  ASSERT_EQ(
      BuildMaskRequest(masks.block, kMaskBitmap, 0,
                       MaskBitmapBytes(StoredMask(QImage::Format_Grayscale8, 100, 50)), &grey),
      1);
  EXPECT_EQ(grey.workSize, 6484u);
  EXPECT_TRUE(MaskBitmapBytes(QImage()).isEmpty());
}

TEST(ContentMaskRequest, FlagsAndTheGuardOfEveryRequest) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    const char* name;
    int32_t count, hasData, flags;
    bool usable;
    uint32_t stored;
    bool contentBased;
  } cases[] = {
      {"no request in the data", 1, 1, -1, true, 0, true},
      {"a content based request", 1, 1, 0x5, true, 0x5, true},
      {"a request that is not content based", 1, 1, 0x4, true, 0x4, false},
      {"an entry without data", 1, 0, 0x1, false, 0x1, true},
      {"two entries", 2, 1, 0x0, false, 0x0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Masks masks(c.count, c.hasData, c.flags);
    EXPECT_EQ(CanRequestMask(masks.block), c.usable);
    EXPECT_EQ(StoredMaskFlags(masks.block), c.stored);
    EXPECT_EQ(StoredMaskContentBased(masks.block), c.contentBased);
    SLWUMA_GUICtrlDataT block(18, true);
    // Unchecking "content based" keeps the other bits: 0x5 becomes 0x4.
    const uint32_t flags = StoredMaskFlags(masks.block) & ~kMaskContentBased;
    EXPECT_EQ(BuildMaskRequest(masks.block, kMaskFlags, flags, {}, &block), c.usable ? 1 : 0);
    if (c.usable) {
      ASSERT_EQ(block.workSize, kAdjustEntryBytes + kMaskRequestBytes);
      EXPECT_EQ(BufferInt(block.workBuffer + 392, 0), 4);
      EXPECT_EQ(BufferInt(block.workBuffer + 392, 16), static_cast<int32_t>(c.stored & ~1u));
      EXPECT_EQ(BufferInt(block.workBuffer, kEntryDataSize), 28);
    }
  }
  // A block that is not of type 18 takes no request.
  SLWUMA_GUICtrlDataT other(17);
  SLWUMA_GUICtrlDataT block(18, true);
  EXPECT_EQ(BuildMaskRequest(other, kMaskClear, 0, {}, &block), 0);
}

}  // namespace
}  // namespace lumadesk
