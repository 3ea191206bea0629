/*
 * Checks the generated record field by field for a full HD display, then the variant without the
 * grid flag, then that rejected arguments leave the record alone. The displays come from one
 * helper that returns an acceptable one when given a positive size.
 */
#include "core/calibset_xml/dummy_camera_calib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lw {
namespace {

// resID 3 and a filled uidStr pass the argument checks, so w and h decide the outcome. copy()
// writes no terminator; the end of the text rests on what a new SLWDeviceInfo holds there.
SLWDeviceInfo Display(int32_t w, int32_t h) {
  SLWDeviceInfo info;
  info.resID = 3;
  std::u16string(u"\\\\.\\DISPLAY2").copy(info.uidStr, 127);
  info.rDimW = w;
  info.rDimH = h;
  return info;
}

TEST(DummyCameraCalib, FullHdDisplayWithGrid) {
  const SLWDeviceInfo display = Display(1920, 1080);
  SLWCalibData record;
  // A leftover value: the 0 expected for it further down shows that the old calibration mask was
  // cleared.
  record.PrjCalibMask._fKindOf = 1;
  ASSERT_EQ(MakeDummyCameraCalib(&display, &record, 1, 16, 9, 2), 1);
  EXPECT_EQ(std::memcmp(&record.PrjInfo, &display, sizeof(display)), 0);
  EXPECT_EQ(std::u16string(record.CamInfo.descStr), u"Camera DUMMY");
  EXPECT_EQ(std::u16string(record.CamInfo.uidStr), u"Camera DUMMY");
  EXPECT_EQ(record.CamInfo.resID, 2147483647);
  int32_t afterClass = 0;
  afterClass = record.CamInfo.bPresent;
  EXPECT_EQ(afterClass, 1);
  EXPECT_EQ(std::u16string(record.name), u"generated");
  EXPECT_EQ(record.MethDesc.tCorrGeom, 0);
  EXPECT_EQ(record.MethDesc.tCorrColor, 3);
  EXPECT_EQ(record.MethDesc.fDefRenderFeature, 1u);
  EXPECT_EQ(record.MethDesc.tTexMapping, 1);  // the rest at its defaults

  EXPECT_EQ(record.PrjMask._ViewW, 1920);
  EXPECT_EQ(record.PrjMask._ViewH, 1080);
  EXPECT_EQ(record.PrjMask._fKindOf, 0);
  // The bitmap keeps the display's ratio at 128 rows: 128 * 1920 / 1080 is 227.6, cut to 227. The
  // line length of 228 is the next multiple of 4.
  EXPECT_EQ(record.PrjMask.MaskBmp.desc.Width, 227);
  EXPECT_EQ(record.PrjMask.MaskBmp.desc.Height, 128);
  EXPECT_EQ(record.PrjMask.MaskBmp.desc.BytPerLn, 228);
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&record.PrjMask.MaskBmp);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->data[0], 255);
  EXPECT_EQ(record.PrjCalibMask._ViewW, 1920);
  EXPECT_EQ(record.PrjCalibMask._ViewH, 1080);
  EXPECT_EQ(record.PrjCalibMask._fKindOf, 0);
  // The calibration mask takes over the view size only, so it has no image plane.
  EXPECT_EQ(record.PrjCalibMask.MaskBmp.planes.count, 0);

  EXPECT_EQ(record.VCDef.tPtTopo, kGridTopoRegular);
  EXPECT_EQ(record.VCDef.tPtInterpolate, 2);
  EXPECT_EQ(record.VCDef.qPtRows, 2u);
  EXPECT_EQ(record.VCDef.qPtCols, 2u);
  EXPECT_EQ(record.VCDef.points.count, 4);
  EXPECT_EQ(record.VCDef.viewRatio, 1.7777778f);
  EXPECT_NE(record.timeStamp, 0u);
  EXPECT_NE(record.tmCreated.wYear, 0);
}

TEST(DummyCameraCalib, WithoutGridFlagTheGridIsTheFivePointList) {
  const SLWDeviceInfo display = Display(1280, 1024);
  SLWCalibData record;
  ASSERT_EQ(MakeDummyCameraCalib(&display, &record, 0, 4, 3, 2), 1);
  EXPECT_EQ(record.VCDef.tPtTopo, kGridTopoPointList);
  // The interpolation 2 passed in is not used without the grid flag.
  EXPECT_EQ(record.VCDef.tPtInterpolate, 0);
  EXPECT_EQ(record.VCDef.points.count, 5);
}

TEST(DummyCameraCalib, BadArgumentsChangeNothing) {
  SLWCalibData record;
  // A marker that has to survive the rejected calls below; a call that cleared the record would
  // wipe it.
  record.PrjMask._ViewW = 77;
  struct Case {
    const char* name;
    SLWDeviceInfo display;
    int32_t viewW, viewH;
  };
  Case cases[] = {
      {"negative resID", Display(10, 10), 1, 1}, {"no uid", Display(10, 10), 1, 1},
      {"no width", Display(0, 10), 1, 1},        {"no height", Display(10, -1), 1, 1},
      {"no view width", Display(10, 10), 0, 1},  {"no view height", Display(10, 10), 1, 0},
  };
  // Display() sets a good resID and uidStr, so these two cases are spoiled afterwards.
  cases[0].display.resID = -1;
  cases[1].display.uidStr[0] = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDummyCameraCalib(&c.display, &record, 1, c.viewW, c.viewH, 0), 0) << c.name;
  }
  EXPECT_EQ(MakeDummyCameraCalib(nullptr, &record, 1, 1, 1, 0), 0);
  EXPECT_EQ(record.PrjMask._ViewW, 77);
}

}  // namespace
}  // namespace lw
