/*
 * Checks the text helpers by direct calls and the calibration page through a running test server.
 * The page test gives a test core one row of each kind, requests the page over HTTP and searches
 * the body for exact markup. A change to the table's cells or their order therefore has to be made
 * here as well.
 */
#include "core/network/http/http_info_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/network/http/http_test_support.h"

namespace lw {
namespace {

// The last two keys are both 5 characters long. "\0012" has all 5 from the backslash on and is
// read, while "ab\12" has just 3 there and gives -1.
TEST(InfoPages, DeviceKeyNumbersComeAfterTheLastBackslash) {
  const struct {
    std::u16string key;
    int32_t number;
  } cases[] = {
      {u"abcd", -1},
      {u"abcdefgh", -1},
      {u"Control\\Class\\0007", 7},
      {u"Control\\Class\\0012\\x", -1},
      {u"\\0012", 12},
      {u"ab\\12", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceKeyNumber(c.key), c.number) << std::string(c.key.begin(), c.key.end());
  }
  char text[16];
  // The device table prints key numbers with this format. The precision counts digits without the
  // sign, so -1 becomes "-0001".
  std::snprintf(text, sizeof text, "%.4i", DeviceKeyNumber(u"abcd"));
  EXPECT_STREQ(text, "-0001");
}

TEST(InfoPages, GeometryMethodNames) {
  EXPECT_STREQ(GeometryMethodText(GeometryMethodTextIndex(0, 0)), "manual single display");
  EXPECT_STREQ(GeometryMethodText(GeometryMethodTextIndex(0x4, 2)), "simple surface");
  EXPECT_STREQ(GeometryMethodText(GeometryMethodTextIndex(0x8000, 2)), "extended simple surface");
  EXPECT_STREQ(GeometryMethodText(GeometryMethodTextIndex(0, 2)), "any surface with LoD");
  EXPECT_STREQ(GeometryMethodText(GeometryMethodTextIndex(0, 7)), "extern 3D model");
  EXPECT_STREQ(GeometryMethodText(GeometryMethodTextIndex(0, 99)), "undocumented");
}

TEST(InfoPages, TheCalibrationTableShowsEachKindOfCalibration) {
  httptest::TestCore core;
  core.coreId = 5;
  SLWHttpCalibRow single;
  single.displayNumber = 2;
  // The angle brackets show that the name is escaped on its way into the page.
  single.displayName = "Beamer <left>";
  single.compoundId = -1;
  single.width = 1920;
  single.height = 1080;
  // In the order year, month, weekday, day, hour, minute, second, millisecond. Weekdays count from
  // Sunday as 0, so 2 is a Tuesday.
  single.created = {2026, 12, 2, 29, 20, 5, 9, 0};
  single.geometryType = 2;
  single.geometryFlags = 0x4;
  single.colorMethod = 1;
  single.scattering = true;
  single.hasCamera = true;
  single.cameraName = "cam";
  single.cameraWidth = 640;
  single.cameraHeight = 480;
  SLWHttpCalibRow compound;
  compound.kind = 1;
  compound.compoundId = 3;
  compound.memberCount = 4;
  // Beyond the last method 4, so the row has to read "undocumented".
  compound.colorMethod = 9;
  SLWHttpCalibRow super;
  super.kind = 2;
  super.superCompoundId = 1;
  super.width = 0;
  core.calibrations = {single, compound, super};
  httptest::Server server(&core);
  ASSERT_EQ(server.started, 1);
  const std::string page =
      httptest::Body(httptest::Exchange(server.port, "GET /calibinfo.htm HTTP/1.1\r\n\r\n"));
  EXPECT_NE(page.find("<TR><TD>0</TD><TD>2</TD><TD>Beamer &lt;left&gt;</TD><TD>single</TD><TD>none"
                      "</TD><TD>1920</TD><TD>x</TD><TD>1080</TD><TD>Tue, 29 Dec 2026 20:05:09</TD>"
                      "<TD>simple surface</TD><TD>kernel 2 with scattering</TD><TD>cam&nbsp;&nbsp;"
                      "( 640 x 480)&nbsp;</TD></TR>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<TR><TD>1</TD><TD>multi</TD><TD>Display Compound</TD><TD>3</TD><TD>none"
                      "</TD><TD COLSPAN=\"3\">4</TD>"),
            std::string::npos);
  EXPECT_NE(page.find("<TD>undocumented</TD><TD>none</TD></TR>"), std::string::npos);
  EXPECT_NE(page.find("<TR><TD>2</TD><TD>multi</TD><TD>Super Compound</TD><TD>none</TD><TD>1</TD>"),
            std::string::npos);
  // No data exchange files: the list is offered disabled.
  EXPECT_NE(page.find("<SELECT NAME=\"file\" SIZE=\"12\" DISABLED>"), std::string::npos);
}

}  // namespace
}  // namespace lw
