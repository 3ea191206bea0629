/*
 * Tests the edge blend and part content records directly on small elements. The cases cover the
 * exact text written, the nudge on reading, attributes that are absent and an empty node. Expected
 * floats are spelled out or computed as the nudge does it, so they are compared for equality,
 * without a tolerance.
 */
#include "core/calibset_xml/compound_part_records.h"

#include <gtest/gtest.h>

#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

// The caller owns the document and keeps it alive while the returned root element is in use.
Node Load(Document* document, const char* xml) {
  EXPECT_TRUE(document->LoadXml(std::string_view(xml)));
  return document->DocumentElement();
}

TEST(CompoundPartRecords, EdgeBlendRoundTripNudgesFractionsOnly) {
  lw::testing::ScopedCommaLocale comma;
  const SLWEdgeBlendParam blend{1, 0.5f, 0.2f, 2.0f};
  Document document;
  Node element = document.AppendElement("EdgeBlend");
  ASSERT_EQ(WriteEdgeBlendRecord(&blend, element), 1);
  // The text must have decimal points in spite of the comma locale, and 2 is written without a
  // fraction.
  EXPECT_EQ(document.ToUtf8(),
            R"(<EdgeBlend bAvailable="1" plateau="0.5" gradient="0.2" gamma="2"/>)");
  SLWEdgeBlendParam back{};
  ASSERT_EQ(ReadEdgeBlendRecord(&back, element), 1);
  EXPECT_EQ(back.bAvailable, 1);
  EXPECT_EQ(back.plateau, 0.5000001f);
  // The sum is formed in double and rounded to float once at the end; adding in float could round
  // differently.
  EXPECT_EQ(back.gradient, static_cast<float>(0.2f + static_cast<double>(1e-7f)));
  EXPECT_EQ(back.gamma, 2.0f);
}

TEST(CompoundPartRecords, AbsentAttributesKeepTheirValueAndAreNudgedToo) {
  Document document;
  SLWEdgeBlendParam blend{7, 0.5f, 3.0f, 0.25f};
  ASSERT_EQ(ReadEdgeBlendRecord(&blend, Load(&document, "<EdgeBlend/>")), 1);
  EXPECT_EQ(blend.bAvailable, 7);
  EXPECT_EQ(blend.plateau, 0.5000001f);
  EXPECT_EQ(blend.gradient, 3.0f);
  EXPECT_EQ(blend.gamma, 0.2500001f);

  // The starting values differ from the stored ones, so a position that was not read would show.
  SLWPartCntInfo part{0, 9.0f, 9.0f, 9.0f, 9.5f};
  ASSERT_EQ(ReadPartContentRecord(
                &part, Load(&document, R"(<PartCntInfo bAvailable="1" vRelPartCntPos0="0" )"
                                       R"(vRelPartCntPos1="0.25" vRelPartCntPos2="1" />)")),
            1);
  EXPECT_EQ(part.bAvailable, 1);
  EXPECT_EQ(part.vRelPartCntPos0, 0.0f);
  EXPECT_EQ(part.vRelPartCntPos1, 0.2500001f);
  EXPECT_EQ(part.vRelPartCntPos2, 1.0f);
  // Near 9.5 neighbouring floats are almost 1e-6 apart, so adding 1e-7 rounds back to 9.5.
  EXPECT_EQ(part.vRelPartCntPos3, static_cast<float>(9.5 + static_cast<double>(1e-7f)));
}

TEST(CompoundPartRecords, PartContentWritesItsFiveAttributes) {
  SLWPartCntInfo part;
  part.SetDefaults();
  Document document;
  Node element = document.AppendElement("PartCntInfo");
  ASSERT_EQ(WritePartContentRecord(&part, element), 1);
  EXPECT_EQ(document.ToUtf8(),
            R"(<PartCntInfo bAvailable="0" vRelPartCntPos0="0" vRelPartCntPos1="0" )"
            R"(vRelPartCntPos2="1" vRelPartCntPos3="1"/>)");
  // The record is valid here, so it is the empty node that causes the exception.
  EXPECT_THROW(ReadPartContentRecord(&part, Node()), lwos::xml::DomError);
}

}  // namespace
}  // namespace lw
