/*
 * Builds parts of a split monitor in a calibration, combines them and inspects the display that
 * replaces them. The fixture supplies the monitor rectangle through the lookup, so no display
 * server is asked. The tests cover two joined halves, a remapped half, blank gaps, a part of
 * another core and the cases that must leave the parts alone. The first test also sends the result
 * through the warp/blend writer and reads the file back.
 */
#include "core/export/writers/split_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/export/writers/export_writer_test_support.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/export/writers/warp_blend_reader_test_support.h"

namespace lw {
namespace {

using testing::LinearMap;

constexpr uint32_t kMonitor = 3;

// Stops at the first zero, or at capacity when the array is full.
std::u16string Wide(const char16_t* text, size_t capacity) {
  return std::u16string(text, std::find(text, text + capacity, u'\0'));
}

class CombineSplit : public testing::ExportWriterTest {
 protected:
  // A part of the split monitor at desktop column left.
  SLWExportDisplay* AddPart(int32_t column, int32_t left, int32_t width, const LinearMap& map) {
    SLWExportDisplay* d = AddDisplay(1, width, 54, map, true, left, 0);
    SLWDeviceInfo& info = d->compound.PrjInfo;
    // A nonzero handle makes MonitorOfExportDisplay return at once, without comparing rectangles.
    info.iWord0 = kMonitor;
    info.splitRowQ = 1;
    info.splitColQ = 2;
    info.splitCol = column;
    info.splitOrgDispW = 192;
    info.splitOrgDispH = 54;
    // The two blanks before the bracket make the suffix cut strip more than one. The digit
    // arithmetic holds for columns 0 to 9.
    const std::u16string name = u"Projector 1  [1x2 #" + std::u16string(1, u'0' + column) + u"]";
    std::fill(std::begin(info.descStr), std::end(info.descStr), u'\0');
    std::copy(name.begin(), name.end(), info.descStr);
    // The device path of a part as the display set-up names it: the monitor's path with the
    // part's own segment before its last component.
    const std::u16string path = u"MONITOR\\LWV0003\\{4d36e96e}\\SPLITWND_0x" +
                                std::u16string(1, u'0' + column) + u"_\\0000";
    std::copy(path.begin(), path.end(), info.uidStr);
    return d;
  }
  int Combine(bool remap, bool blank = false, lwos::RECT monitorRect = {0, 0, 192, 54}) {
    // "here" is the local core, so parts that carry no other core's name take the lookup's
    // rectangle.
    return CombineSplitParts(&task, &calib, kMonitor, remap, blank, "here",
                             [monitorRect](uint32_t monitor, lwos::RECT* rect) {
                               if (monitor != kMonitor) return false;
                               *rect = monitorRect;
                               return true;
                             });
  }
  // Points at the first channel of pixel c in row r; further channels follow by index.
  static const float* At(const SLWExportDisplay* d, int plane, int c, int r) {
    const SLWImage& image = d->images[1];
    return reinterpret_cast<const float*>(SLWImage::GetPlane(&image, plane)->rows[r]) +
           c * image.desc.ChnPerPx;
  }
};

TEST_F(CombineSplit, TwoPartsBecomeOneDisplayAndOneWarpBlock) {
  // The halves cover different x ranges, so a part copied to the wrong place would show in the
  // values.
  const LinearMap left{0.0f, 0.5f, 0.0f, 1.0f}, right{0.5f, 1.0f, 0.0f, 1.0f};
  AddPart(0, 0, 96, left);
  AddPart(1, 96, 96, right);
  // Two different factors reveal a mix-up of the order: blue must arrive in factor 0 and red in
  // factor 2.
  calib.colorFactors.primRed = 0.5f;
  calib.colorFactors.primBlue = 0.25f;
  ASSERT_EQ(Combine(false), 1);
  ASSERT_EQ(calib.displays.count, 1);
  const SLWExportDisplay* d = calib.displays.head;
  const SLWDeviceInfo& info = d->compound.PrjInfo;
  EXPECT_EQ(info.rDimW, 192);
  EXPECT_EQ(info.rDimH, 54);
  EXPECT_EQ(info.splitRowQ, 0);
  EXPECT_EQ(info.splitColQ, 0);
  EXPECT_EQ(info.splitCol, 0);
  EXPECT_EQ(Wide(info.descStr, 128), u"Projector 1");
  EXPECT_EQ(Wide(info.uidStr, 260), u"MONITOR\\LWV0003\\{4d36e96e}\\0000");
  EXPECT_EQ(d->colorFactors[0], 0.25f) << "record value 8";
  EXPECT_EQ(d->colorFactors[2], 0.5f) << "record value 6";
  const SLWImage& image = d->images[1];
  ASSERT_EQ(image.desc.Width, 192);
  EXPECT_EQ(SLWImage::GetPlane(&image, 0)->userWord, 1);
  EXPECT_EQ(SLWImage::GetPlane(&image, 1)->userWord, 3);
  // The outer columns and the two beside the seam. The remainder by 96 gives the column within the
  // part, so 96 becomes 0 and 191 becomes 95.
  for (int c : {0, 95, 96, 191}) {
    const LinearMap& m = c < 96 ? left : right;
    // Exact comparison works because the pixels are copied bytewise when remap is off.
    EXPECT_EQ(At(d, 0, c, 7)[0], m.X(static_cast<float>(c % 96), 96)) << c;
    EXPECT_EQ(At(d, 1, c, 7)[1], testing::BlendValue(c % 96, 7, 1, 96)) << c;
  }
  EXPECT_EQ(d->coverage.bValid, 1);

  // Through the warp/blend file: one block of the whole monitor.
  task.tFormat = 2;
  SLWWarpBlendWriter writer;
  writer.compoundCount = 1;
  writer.coreName = "here";
  int32_t error = -1;
  ASSERT_EQ(WriteWarpBlendFile(&files, &writer, &calib, &task, &error), 1);
  std::ifstream in(PathOf("wall.lbx"), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  const std::optional<testing::LbxFile> file = testing::ReadLbx(bytes);
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->blocks.size(), 1u);
  EXPECT_EQ(file->blocks[0].width, 192u);
  EXPECT_EQ(file->blocks[0].height, 54u);
  EXPECT_EQ(file->blocks[0].flags & kWarpBlockSplitPart, 0u);
  // The block names the monitor's device path, without the part's segment.
  std::u16string path;
  // Reads two-byte units up to the first zero; testing k + 1 keeps the last read inside the
  // header.
  for (size_t k = 4868; k + 1 < file->blocks[0].header.size(); k += 2) {
    const char16_t c = testing::ValueAt<char16_t>(file->blocks[0].header, k);
    if (c == u'\0') break;
    path += c;
  }
  EXPECT_EQ(path, u"MONITOR\\LWV0003\\{4d36e96e}\\0000");
}

TEST_F(CombineSplit, RemappingPutsAPartsContentIntoItsShareOfTheMonitor) {
  AddPart(1, 96, 96, LinearMap{});  // the right half only
  ASSERT_EQ(Combine(true), 1);
  const SLWExportDisplay* d = calib.displays.head;
  // With the union at 96 to 192 of 192, offset and scale are both 0.5, so the part's x is halved
  // and then shifted.
  EXPECT_NEAR(At(d, 0, 96, 0)[0], 0.5f + LinearMap{}.X(0, 96) / 2, 1e-6);
  EXPECT_NEAR(At(d, 0, 191, 0)[0], 0.5f + LinearMap{}.X(95, 96) / 2, 1e-6);
  // The union is as high as the monitor, which makes the vertical offset 0 and the scale 1.
  EXPECT_NEAR(At(d, 0, 191, 53)[1], LinearMap{}.Y(53, 54), 1e-6) << "the full height";
  // The uncovered half: identity map of validity 2.0 and full blend.
  EXPECT_NEAR(At(d, 0, 48, 27)[0], 48.0f / 192, 1e-6);
  EXPECT_EQ(At(d, 0, 48, 27)[2], 2.0f);
  EXPECT_EQ(At(d, 1, 48, 27)[0], 1.0f);
  // The coverage record keeps the rectangle as raw bytes; value 0 is the horizontal offset and
  // value 2 the horizontal scale.
  float rect[4];
  std::memcpy(rect, d->coverage.subRect, sizeof rect);
  EXPECT_EQ(rect[0], 0.5f);
  EXPECT_EQ(rect[2], 0.5f);
}

TEST_F(CombineSplit, BlankLeavesTheGapsInvalid) {
  AddPart(1, 96, 96, LinearMap{});
  ASSERT_EQ(Combine(false, true), 1);
  // Zero validity shows that the identity map was not written into the gap.
  EXPECT_EQ(At(calib.displays.head, 0, 48, 27)[2], 0.0f);
  // Monitor column 100 is column 4 of the part that starts at 96.
  EXPECT_EQ(At(calib.displays.head, 0, 100, 27)[0], LinearMap{}.X(4, 96)) << "not remapped";
}

TEST_F(CombineSplit, APartOfAnotherCoreTakesTheUnionWidenedToTheOriginalSize) {
  SLWExportDisplay* d = AddPart(0, 500, 96, LinearMap{});
  std::snprintf(d->coreName, sizeof d->coreName, "other");
  bool asked = false;
  // The lookup records that it was called, which must not happen for a part of another core.
  ASSERT_EQ(CombineSplitParts(&task, &calib, kMonitor, false, false, "here",
                              [&](uint32_t, lwos::RECT*) { return asked = true; }),
            1);
  EXPECT_FALSE(asked);
  EXPECT_EQ(calib.displays.head->compound.PrjInfo.rDimX, 500);
  // The part is 96 wide; the width of 192 comes from its original split size.
  EXPECT_EQ(calib.displays.head->compound.PrjInfo.rDimW, 192);
  EXPECT_STREQ(calib.displays.head->coreName, "other");
}

TEST_F(CombineSplit, NothingIsCombinedWithoutPartsMonitorOrRoom) {
  AddPart(0, 0, 96, LinearMap{});
  // No part lies on monitor 9, so the call ends before the lookup matters.
  EXPECT_EQ(CombineSplitParts(&task, &calib, 9, false, false, "here",
                              [](uint32_t, lwos::RECT*) { return true; }),
            0);
  EXPECT_EQ(CombineSplitParts(&task, &calib, kMonitor, false, false, "here",
                              [](uint32_t, lwos::RECT*) { return false; }),
            0);
  // The monitor is smaller than the part: nothing is copied, the part stays.
  EXPECT_EQ(Combine(false, false, {0, 0, 50, 54}), 0);
  EXPECT_EQ(calib.displays.count, 1);
  // The surviving display still has its split fields, so it is the original part.
  EXPECT_EQ(calib.displays.head->compound.PrjInfo.splitColQ, 2);
}

}  // namespace
}  // namespace lw
