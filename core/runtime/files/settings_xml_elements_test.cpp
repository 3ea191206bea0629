#include "core/runtime/files/settings_xml_elements.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/xml/dom_error.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

// The "Screen" element of a document made from the given children.
struct Screen {
  xml::Document document;
  xml::Node node;
  explicit Screen(const std::string& children = "") {
    EXPECT_TRUE(document.LoadXml("<Settings><Screen>" + children + "</Screen></Settings>"))
        << children;
    node = document.SelectSingleNode("/Settings/Screen");
  }
};

constexpr SLWSizeWords kDefaultSize{11, 22};
constexpr lwos::RECT kDefaultRoi{1, 2, 3, 4};

TEST(SettingsXmlElements, SizeReaderKeepsEachFieldWithoutAUsableAttribute) {
  struct Case {
    const char* children;
    int result;
    SLWSizeWords expected;
  };
  const Case kCases[] = {
      {"", 0, kDefaultSize},
      {"<other width='5' height='6'/>", 0, kDefaultSize},
      {"<SzDisplay width='5' height='6'/>", 0, kDefaultSize},  // element name mis-cased
      {"<szDisplay/>", 1, kDefaultSize},
      {"<szDisplay width='1920'/>", 1, {1920, 22}},
      {"<szDisplay height='1080'/>", 1, {11, 1080}},
      {"<szDisplay width='1920' height='1080'/>", 1, {1920, 1080}},
      {"<szDisplay height='1080' width='1920'/>", 1, {1920, 1080}},  // order does not matter
      {"<szDisplay width='abc' height='7'/>", 1, {11, 7}},
      {"<szDisplay width='' height='7'/>", 1, {11, 7}},
      {"<szDisplay width='12px' height='0x10'/>", 1, kDefaultSize},
      {"<szDisplay width='1e3' height='1,000'/>", 1, kDefaultSize},
      {"<szDisplay Width='5' HEIGHT='6'/>", 1, kDefaultSize},  // attribute names mis-cased
      {"<szDisplay width='2147483648' height='-2147483649'/>", 1, kDefaultSize},  // out of range
      {"<szDisplay width='-2147483648' height='2147483647'/>", 1, {INT_MIN, INT_MAX}},
      {"<szDisplay width=' -7 ' height='+3'/>", 1, {-7, 3}},
      {"<szDisplay width='5' height='6' depth='9'>text<child width='1'/></szDisplay>", 1, {5, 6}},
      {"<szDisplay width='5' height='6'/><szDisplay width='7' height='8'/>", 1, {5, 6}},
      {"<szDisplay/><szDisplay width='7' height='8'/>", 1, kDefaultSize},     // only the first
      {"<group><szDisplay width='5' height='6'/></group>", 0, kDefaultSize},  // not a child
  };
  for (const Case& c : kCases) {
    Screen screen(c.children);
    SLWSizeWords size = kDefaultSize;
    EXPECT_EQ(ReadSizeXml(screen.node, "szDisplay", &size), c.result) << c.children;
    EXPECT_EQ(size.cx, c.expected.cx) << c.children;
    EXPECT_EQ(size.cy, c.expected.cy) << c.children;
  }
}

TEST(SettingsXmlElements, RegionReaderKeepsEachFieldWithoutAUsableAttribute) {
  struct Case {
    const char* children;
    int result;
    lwos::RECT expected;
  };
  const Case kCases[] = {
      {"", 0, kDefaultRoi},
      {"<rroi left='5'/>", 0, kDefaultRoi},
      {"<rROI/>", 1, kDefaultRoi},
      {"<rROI left='10' top='20' right='30' bottom='40'/>", 1, {10, 20, 30, 40}},
      {"<rROI top='-20' bottom='x'/>", 1, {1, -20, 3, 4}},
      {"<rROI left='' top='2.5' right='9999999999' bottom='-0'/>", 1, {1, 2, 3, 0}},
      {"<rROI Left='5' right='6'/>", 1, {1, 2, 6, 4}},
      {"<rROI left='5'/><rROI left='6' top='7'/>", 1, {5, 2, 3, 4}},
  };
  for (const Case& c : kCases) {
    Screen screen(c.children);
    lwos::RECT roi = kDefaultRoi;
    EXPECT_EQ(ReadRoiXml(screen.node, &roi), c.result) << c.children;
    EXPECT_EQ(roi.left, c.expected.left) << c.children;
    EXPECT_EQ(roi.top, c.expected.top) << c.children;
    EXPECT_EQ(roi.right, c.expected.right) << c.children;
    EXPECT_EQ(roi.bottom, c.expected.bottom) << c.children;
  }
}

TEST(SettingsXmlElements, EmptyParentHandles) {
  const xml::Node none;
  SLWSizeWords size = kDefaultSize;
  lwos::RECT roi = kDefaultRoi;
  EXPECT_EQ(ReadSizeXml(none, "szDisplay", &size), 0);
  EXPECT_EQ(ReadRoiXml(none, &roi), 0);
  EXPECT_EQ(size.cx, 11);
  EXPECT_EQ(roi.bottom, 4);
  EXPECT_TRUE(WriteSizeXml(none, "szDisplay", &size).IsEmpty());
  EXPECT_TRUE(WriteRoiXml(none, &roi).IsEmpty());
}

// A repeated attribute makes the settings text not well-formed: the document does not load, so
// no reader ever sees the element and the caller's defaults stay.
TEST(SettingsXmlElements, ARepeatedAttributeRefusesTheWholeDocument) {
  for (const char* children : {"<szDisplay width='5' width='7' height='6'/>",
                               "<rROI left='1' top='2' top='3' right='4' bottom='5'/>"}) {
    xml::Document document;
    EXPECT_FALSE(
        document.LoadXml(std::string("<Settings><Screen>") + children + "</Screen></Settings>"))
        << children;
    const xml::Node node = document.SelectSingleNode("/Settings/Screen");
    SLWSizeWords size = kDefaultSize;
    lwos::RECT roi = kDefaultRoi;
    EXPECT_EQ(ReadSizeXml(node, "szDisplay", &size), 0) << children;
    EXPECT_EQ(ReadRoiXml(node, &roi), 0) << children;
    EXPECT_EQ(size.cx, kDefaultSize.cx);
    EXPECT_EQ(size.cy, kDefaultSize.cy);
    EXPECT_EQ(roi.top, kDefaultRoi.top);
  }
}

TEST(SettingsXmlElements, WritersAppendOneElementWithAttributesInOrder) {
  Screen screen("<first/>");
  const SLWSizeWords size{1920, 1080};
  xml::Node written = WriteSizeXml(screen.node, "szDisplay", &size);
  ASSERT_FALSE(written.IsEmpty());
  EXPECT_EQ(written.Name(), "szDisplay");
  EXPECT_EQ(written.Parent(), screen.node);
  EXPECT_EQ(written.AttributeNames(), (std::vector<std::string>{"width", "height"}));
  EXPECT_EQ(written.Attribute("width"), "1920");
  EXPECT_EQ(written.Attribute("height"), "1080");
  EXPECT_EQ(written.Text(), "");

  // Again under the same parent: a second element of the same name, the first stays.
  const SLWSizeWords other{-5, 0};
  xml::Node second = WriteSizeXml(screen.node, "szDisplay", &other);
  const lwos::RECT roi{-1, INT_MIN, INT_MAX, 0};
  xml::Node region = WriteRoiXml(screen.node, &roi);
  ASSERT_FALSE(region.IsEmpty());
  EXPECT_EQ(region.AttributeNames(), (std::vector<std::string>{"left", "top", "right", "bottom"}));
  EXPECT_EQ(screen.document.ToUtf8(),
            "<Settings><Screen><first/>"
            "<szDisplay width=\"1920\" height=\"1080\"/>"
            "<szDisplay width=\"-5\" height=\"0\"/>"
            "<rROI left=\"-1\" top=\"-2147483648\" right=\"2147483647\" bottom=\"0\"/>"
            "</Screen></Settings>");
  EXPECT_EQ(screen.node.SelectNodes("szDisplay").size(), 2u);
}

TEST(SettingsXmlElements, ExtremeValuesRoundTripThroughTheFileText) {
  const SLWSizeWords sizes[] = {{INT_MIN, INT_MAX}, {0, -1}, {1920, 1200}};
  const lwos::RECT regions[] = {{INT_MIN, INT_MAX, -1, 1}, {INT_MAX, INT_MIN, 0, -2147483647}};
  for (const SLWSizeWords& size : sizes) {
    for (const lwos::RECT& roi : regions) {
      Screen written;
      ASSERT_FALSE(WriteSizeXml(written.node, "szOverlapDisplay", &size).IsEmpty());
      ASSERT_FALSE(WriteRoiXml(written.node, &roi).IsEmpty());
      Screen read;
      ASSERT_TRUE(read.document.LoadXml(written.document.ToUtf16()));
      read.node = read.document.SelectSingleNode("/Settings/Screen");
      SLWSizeWords sizeBack{7, 7};
      lwos::RECT roiBack{7, 7, 7, 7};
      ASSERT_EQ(ReadSizeXml(read.node, "szOverlapDisplay", &sizeBack), 1);
      ASSERT_EQ(ReadRoiXml(read.node, &roiBack), 1);
      EXPECT_EQ(sizeBack.cx, size.cx);
      EXPECT_EQ(sizeBack.cy, size.cy);
      EXPECT_EQ(roiBack.left, roi.left);
      EXPECT_EQ(roiBack.top, roi.top);
      EXPECT_EQ(roiBack.right, roi.right);
      EXPECT_EQ(roiBack.bottom, roi.bottom);
    }
  }
}

TEST(SettingsXmlElements, DocumentParentGivesAnEmptyHandleAndCreatesNothing) {
  xml::Document document;
  const SLWSizeWords size{1, 2};
  const lwos::RECT roi{1, 2, 3, 4};
  EXPECT_TRUE(WriteSizeXml(document.Root(), "szDisplay", &size).IsEmpty());
  EXPECT_TRUE(WriteRoiXml(document.Root(), &roi).IsEmpty());
  EXPECT_EQ(document.ToUtf8(), "");
  EXPECT_TRUE(document.DocumentElement().IsEmpty());
}

// Runs a call that must raise the layer's error with the given code.
template <typename Call>
void ExpectDomError(Call call, xml::HRESULT code, const char* what) {
  try {
    call();
    ADD_FAILURE() << what << ": no error raised";
  } catch (const xml::DomError& error) {
    EXPECT_EQ(error.Error(), code) << what;
  }
}

TEST(SettingsXmlElements, DomFailuresRaiseTheLayersError) {
  Screen screen("<szDisplay width='5'/>text");
  SLWSizeWords size = kDefaultSize;
  lwos::RECT roi = kDefaultRoi;
  ExpectDomError([&] { WriteSizeXml(screen.node, "bad name", &size); }, xml::E_FAIL,
                 "an element name that is not an XML name");
  ExpectDomError([&] { WriteSizeXml(screen.node, "", &size); }, xml::E_FAIL, "an empty name");
  const xml::Node text = screen.node.SelectSingleNode("text()");
  ASSERT_EQ(text.Kind(), xml::NodeKind::kText);
  ExpectDomError([&] { WriteRoiXml(text, &roi); }, xml::E_FAIL, "a text node as the parent");
  ExpectDomError([&] { ReadSizeXml(screen.node, "szDisplay[", &size); }, xml::E_FAIL,
                 "a query that does not compile");
  ExpectDomError([&] { ReadSizeXml(screen.node, "text()", &size); }, xml::E_POINTER,
                 "a selected node without attributes");
  ExpectDomError([&] { ReadSizeXml(screen.node, nullptr, &size); }, xml::E_POINTER, "no name");
  ExpectDomError([&] { ReadRoiXml(screen.node, nullptr); }, xml::E_POINTER, "no region");
  ExpectDomError([&] { WriteSizeXml(screen.node, "szDisplay", nullptr); }, xml::E_POINTER,
                 "no size");
  EXPECT_EQ(size.cx, 11) << "nothing stored by a failed read";
  EXPECT_EQ(screen.node.SelectNodes("*").size(), 1u) << "nothing appended by a failed write";
}

}  // namespace
}  // namespace lw
