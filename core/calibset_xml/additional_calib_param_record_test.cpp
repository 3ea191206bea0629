/*
 * Checks the additional calibration record by writing it to a DOM, storing its blocks, parsing the
 * text again and comparing the result with the source. Fill supplies the same filled record to
 * both tests, as the thing to write and as old content that a read must replace. Empty elements,
 * an unfilled pattern and a refused mask are covered as well.
 */
#include "core/calibset_xml/additional_calib_param_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/api/calibset/calib_set_file_test_support.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

void Fill(SLWAdditionalCalibParam* param) {
  param->CamDevice.iMode = 2;
  param->CamDevice.dsh.bFilled = 1;
  param->CamDevice.dsh.procAmp[3] = {1, 3, 40, 50, 2};
  SLWPatternParam& p = param->pattern;
  p.bFilled0 = 1;
  p.thresholdLnW0 = 3;
  p.areaSize0 = 2.5f;
  p.patternPadding0 = 4;
  p.vPatternCropL0 = 10;
  p.vPatternCropT0 = 11;
  p.vPatternCropR0 = 12;
  p.vPatternCropB0 = 13;
  p.reserved[0] = 99;  // not stored
  SLWImageDesc desc;
  // A failing ASSERT leaves just this helper and not the calling test, which goes on with a partly
  // filled record.
  ASSERT_EQ(SLWImageDesc::Set(&desc, "mask", 32, 24, 2, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&param->CamMask, &desc, 1), 1);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&param->CamMask);
  // Neighbouring bytes differ (0x5A, 0x5B, 0x58 and so on), so shifted or zeroed pixel data shows
  // up in the comparison.
  for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(i ^ 0x5A);
  plane->state = 1;
}

TEST(AdditionalCalibParamRecord, RoundTrip) {
  lw::testing::ScopedCommaLocale comma;
  SLWAdditionalCalibParam param;
  Fill(&param);
  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  ASSERT_EQ(WriteAdditionalCalibParam(&param, element), 1);
  EXPECT_EQ(element.AttributeNames(),
            (std::vector<std::string>{"bFilled0", "thresholdLnW0", "areaSize0", "patternPadding0",
                                      "vPatternCropL0", "vPatternCropT0", "vPatternCropR0",
                                      "vPatternCropB0"}));
  // Under a comma locale, locale-dependent formatting would give 2,5 here.
  EXPECT_EQ(element.Attribute("areaSize0"), "2.5");
  const lwos::xml::NodeList children = element.SelectNodes("*");
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].Name(), "ImageDeviceModeDefinition");
  EXPECT_EQ(children[1].Name(), "CamMask");

  BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), true);
  Document reread;
  ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
  SLWAdditionalCalibParam back;
  back.pattern.reserved[5] = 7;  // reading starts from a reset record
  ASSERT_EQ(ReadAdditionalCalibParam(&back, reread.DocumentElement(), &blocks), 1);
  SLWPatternParam expected = param.pattern;
  // The 99 that Fill puts in reserved[0] is not written, so the record read back has zero there.
  // The byte comparison below also covers reserved[5], whose preset 7 must be gone.
  expected.reserved[0] = 0;
  EXPECT_EQ(std::memcmp(&back.pattern, &expected, sizeof(expected)), 0);
  EXPECT_EQ(std::memcmp(&back.CamDevice, &param.CamDevice, sizeof(param.CamDevice)), 0);
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&back.CamMask);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(std::memcmp(plane->data, SLWImage::GetFirstPlane(&param.CamMask)->data, plane->size),
            0);
  EXPECT_EQ(WriteAdditionalCalibParam(&param, Node()), 0);
  EXPECT_EQ(ReadAdditionalCalibParam(&back, Node(), &blocks), 0);
}

TEST(AdditionalCalibParamRecord, UnfilledPatternValuesAreNeitherWrittenNorRead) {
  SLWAdditionalCalibParam param;
  Fill(&param);
  param.pattern.bFilled0 = 0;
  Document document;
  Node element = document.AppendElement("AdditionalCalibParam");
  ASSERT_EQ(WriteAdditionalCalibParam(&param, element), 1);
  EXPECT_TRUE(element.AttributeNames().empty());

  Document text;
  ASSERT_TRUE(text.LoadXml(std::string_view(R"(<A bFilled0="0" thresholdLnW0="3"/>)")));
  SLWAdditionalCalibParam back;
  // Starting from a filled record makes the reset visible: the threshold 3, the mask planes and
  // iMode 2 must all give way.
  Fill(&back);
  ASSERT_EQ(ReadAdditionalCalibParam(&back, text.DocumentElement(), nullptr), 1);
  EXPECT_EQ(back.pattern.thresholdLnW0, 0);
  EXPECT_EQ(back.CamMask.planes.count, 0);  // no CamMask: empty
  EXPECT_EQ(back.CamDevice.iMode, -5);

  // A camera mask the image reader refuses fails the record.
  ASSERT_TRUE(text.LoadXml(std::string_view(
      R"(<A><CamMask _Width="4" _Height="4" _tImage="2" _tDesired="2"><data/></CamMask></A>)")));
  // The image reader's refusal is passed on as -1 by the mask branch of the reader.
  EXPECT_EQ(ReadAdditionalCalibParam(&back, text.DocumentElement(), nullptr), -1);
}

}  // namespace
}  // namespace lw
