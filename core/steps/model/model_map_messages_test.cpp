// The map messages of the 3D-model computation as they travel: the header words of each kind,
// the description with the planes sent, the planes' bytes, and the maps that cannot be sent.
#include "core/steps/model/model_map_messages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace LWRunTimeEnvironement {
namespace {

// A w x h map of three floats a pixel with planes planes, plane p's bytes all p + 1.
void MakeMap(lw::SLWImage* map, int32_t w, int32_t h, int32_t planes) {
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, w, h, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(map, &desc, 1), 1);
  for (int32_t p = 0; p < planes; ++p) {
    lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(map, p);
    std::memset(plane->data, p + 1, plane->size);
  }
}

std::array<int32_t, 12> Header(const std::vector<uint8_t>& message) {
  std::array<int32_t, 12> words{};
  std::memcpy(words.data(), message.data(), sizeof words);
  return words;
}

TEST(ModelMapMessage, EachKindAddressesItsDisplayAndSizesItsPayload) {
  lw::SLWImage map;
  ASSERT_NO_FATAL_FAILURE(MakeMap(&map, 4, 3, 3));
  const int32_t plane = 4 * 3 * 12;
  struct Case {
    int32_t kind;
    bool interactive;
    std::array<int32_t, 12> header;
    int32_t planes;
  };
  const Case cases[] = {
      {kModelMapPositions, false, {0, 7, -1, -1, 6, 0, 0, 0, 0, 0, 1, plane}, 1},
      {kModelMapTextureCoordinates, false, {0, 7, -1, -1, 2, 0, 0, 0, 0, 0, 1, plane + 128}, 1},
      {kModelMapTextureCoordinates, true, {0, 7, -1, -1, 2, 0, 0, 0, 0, 0, 1, plane}, 1},
      {kModelMapBlend, false, {3, 7, 12, -1, 3, 0, 0, 0, 0, 0, 2, plane}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.interactive ? " interactive" : ""));
    std::vector<uint8_t> message;
    ASSERT_TRUE(BuildModelMapMessage(c.kind, 7, 12, c.interactive, map, &message));
    ASSERT_EQ(message.size(), 48u + 128u + static_cast<size_t>(c.planes) * plane);
    EXPECT_EQ(Header(message), c.header);
    lw::SLWImageDesc desc;
    std::memcpy(&desc, message.data() + 48, sizeof desc);
    EXPECT_EQ(desc.Width, 4);
    EXPECT_EQ(desc.BytPerBm, plane);
    EXPECT_EQ(desc.tDesired, c.planes);
    for (int32_t p = 0; p < c.planes; ++p) {
      EXPECT_EQ(message[48 + 128 + static_cast<size_t>(p) * plane], p + 1) << "plane " << p;
      EXPECT_EQ(message[48 + 128 + static_cast<size_t>(p + 1) * plane - 1], p + 1);
    }
  }
}

TEST(ModelMapMessage, AMapWithoutItsPlanesOrAStepWithoutLinkSendsNothing) {
  lw::SLWImage empty;
  std::vector<uint8_t> message;
  EXPECT_FALSE(BuildModelMapMessage(kModelMapPositions, 1, -1, false, empty, &message));
  lw::SLWImage map;
  ASSERT_NO_FATAL_FAILURE(MakeMap(&map, 4, 3, 1));
  EXPECT_TRUE(BuildModelMapMessage(kModelMapBlend, 1, 2, false, map, &message));
  EXPECT_EQ(Header(message)[10], 1) << "a blend of one plane sends one";
  int error = 0;
  EXPECT_EQ(SendModelMapMessage(nullptr, nullptr, "CORE", message, &error), -1);
  EXPECT_EQ(error, kErrMapNotSent);
}

// The receiving core keeps a display's node in the display compound that holds it, also when
// that compound is a member of the set's super compound: the blend names that compound.
TEST(ModelMapMessage, TheBlendNamesTheDisplayCompoundThatHoldsTheDisplaysNode) {
  struct Case {
    const char* what;
    int32_t ownerKind;  // 3 display compound, 4 super compound
    int32_t ownerId;
    int32_t recordCompound;  // the display's own record's compound number
    int32_t expected;
  };
  const Case cases[] = {
      {"display of a super compound's member compound", 4, 87, 88, 88},
      {"display of a display compound", 3, 5, 5, 5},
      {"record without compound number, display compound owner", 3, 5, -1, 5},
      {"record without compound number, super compound owner", 4, 87, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lw::SLWCalibSetCompound owner;
    owner.kind = c.ownerKind;
    owner.id = c.ownerId;
    lw::SLWCalibSetDisplay display;
    display.displayId = 7;
    display.owner = &owner;
    display.compound.compoundID = c.recordCompound;
    EXPECT_EQ(BlendCompoundNumber(display), c.expected);
  }
  lw::SLWCalibSetDisplay alone;
  EXPECT_EQ(BlendCompoundNumber(alone), -1) << "no owner, no compound number";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
