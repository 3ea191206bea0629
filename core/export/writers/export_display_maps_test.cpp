/*
 * Checks the mask steps and the record lookup on maps of a few pixels whose expected values can be
 * worked out by hand. MakeImage fills the planes from a function of plane, column, row and channel
 * and sets their filled state, and At reads a float back after the call. The lookup test builds a
 * list of records that differ in their flags alone.
 */
#include "core/export/writers/export_display_maps.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// An image of one or more planes of the format, every value given by value(plane, column, row,
// channel); planes filled as asked.
template <typename Value>
void MakeImage(SLWImage* image, int32_t format, int32_t width, int32_t height, int32_t planes,
               std::vector<bool> filled, Value value) {
  SLWImageDesc desc;
  // A failed ASSERT returns from MakeImage only, so the calling test would go on with an image
  // that was not built.
  ASSERT_EQ(SLWImageDesc::Set(&desc, "t", width, height, format, planes, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  const int32_t channels = image->desc.ChnPerPx;
  for (int32_t p = 0; p < planes; ++p) {
    SLWImageBuffer* plane = SLWImage::GetPlane(image, p);
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t c = 0; c < width; ++c) {
        for (int32_t k = 0; k < channels; ++k) {
          const float v = value(p, c, r, k);
          // Channels lie interleaved in a row: channel 2 of column 1 in a three-channel image is
          // value 5.
          const int32_t at = c * channels + k;
          if (image->desc.tChannel == LW_CH_BYTE) {
            plane->rows[r][at] = static_cast<uint8_t>(v);
          } else if (image->desc.tChannel == LW_CH_FLOAT) {
            reinterpret_cast<float*>(plane->rows[r])[at] = v;
          } else {
            // Other channel kinds (16-bit pairs) are only handed to refusals: a value of their
            // width is enough.
            reinterpret_cast<int16_t*>(plane->rows[r])[at] = static_cast<int16_t>(v);
          }
        }
      }
    }
    // The state is set independently of the values, so a plane can hold numbers and still count as
    // unfilled.
    plane->state = filled[p] ? 1 : 0;
  }
}

float At(const SLWImage& image, int32_t plane, int32_t c, int32_t r, int32_t k) {
  return reinterpret_cast<const float*>(
      SLWImage::GetPlane(&image, plane)->rows[r])[c * image.desc.ChnPerPx + k];
}

TEST(ExportDisplayMaps, MaskCutsTheWarpMapBelowHalf) {
  SLWImage mask, map;
  // Mask columns 0 and 255: sampled at 0, 0.5, 1.0 and (the last column) 1.0 of the 4 pixels.
  MakeImage(&mask, LW_PF_GREY8, 2, 1, 1, {true}, [](int, int c, int, int) { return c * 255.0f; });
  // Channel 2 is the validity value, here 2.1 to 2.4, so the points start out valid. Column 1
  // holds 0.2 + 2 = 2.2 there, which the check below expects unchanged.
  MakeImage(&map, LW_PF_FLOAT_RGB, 4, 1, 2, {true, false},
            [](int, int c, int, int k) { return 0.1f * (c + 1) + k; });
  ASSERT_EQ(MaskWarpMap(&mask, &map), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(At(map, 0, 0, 0, k), 0.0f) << "below 0.5: invalid";
  EXPECT_EQ(At(map, 0, 1, 0, 2), 2.2f) << "a sample of exactly 0.5 keeps the point";
  EXPECT_EQ(At(map, 0, 3, 0, 0), 0.4f);

  SLWImage floatMask, twoChannels;
  MakeImage(&floatMask, LW_PF_FLOAT_GREY, 2, 1, 1, {true}, [](int, int, int, int) { return 1.f; });
  EXPECT_EQ(MaskWarpMap(&floatMask, &map), 0) << "the warp mask is 8-bit";
  MakeImage(&twoChannels, LW_PF_INT16x2, 2, 1, 1, {true}, [](int, int, int, int) { return 1.f; });
  EXPECT_EQ(MaskWarpMap(&mask, &twoChannels), 0);
  EXPECT_EQ(MaskWarpMap(nullptr, &map), 0);
}

TEST(ExportDisplayMaps, MaskWeighsTheBlendMapAnUnfilledOneFromOne) {
  SLWImage grey, colour, map;
  // The mask holds 0.25 and 0.5 in row 0, 0.75 and 1.0 in row 1. It has the map's size, so each
  // pixel is weighed by the mask pixel at its own place.
  MakeImage(&grey, LW_PF_FLOAT_GREY, 2, 2, 1, {true},
            [](int, int c, int r, int) { return 0.25f * (1 + c + 2 * r); });
  // Plane 1 holds 7.0 but is marked unfilled; a result built on 7.0 would show that the values had
  // been taken over.
  MakeImage(&map, LW_PF_FLOAT_RGBA, 2, 2, 2, {true, false},
            [](int p, int, int, int) { return p == 1 ? 7.0f : 0.5f; });
  ASSERT_EQ(MultiplyBlendByMask(&grey, &map), 1);
  EXPECT_EQ(SLWImageBuffer::IsFilled(SLWImage::GetPlane(&map, 1)), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(At(map, 1, 1, 1, k), 1.0f) << "7.0 was never filled";
  EXPECT_EQ(At(map, 1, 1, 0, 0), 0.5f);
  EXPECT_EQ(At(map, 1, 1, 0, 3), 1.0f) << "a one-channel mask weighs three values";

  // The bytes 255 and 51 become 1.0 and 0.2. The blend plane is filled by now, so pixel (1, 0)
  // goes from 0.5 to 0.5 in channel 0 and to 0.1 in channel 1.
  MakeImage(&colour, LW_PF_BGR24, 1, 1, 1, {true},
            [](int, int, int, int k) { return k == 0 ? 255.0f : 51.0f; });
  ASSERT_EQ(MultiplyBlendByMask(&colour, &map), 1);
  EXPECT_EQ(At(map, 1, 1, 0, 0), 0.5f);
  EXPECT_NEAR(At(map, 1, 1, 0, 1), 0.5f * 0.2f, 1e-6) << "channel by channel";

  SLWImage onePlane;
  MakeImage(&onePlane, LW_PF_FLOAT_RGB, 2, 2, 1, {true}, [](int, int, int, int) { return 1.f; });
  EXPECT_EQ(MultiplyBlendByMask(&grey, &onePlane), 0) << "no blend plane";
}

TEST(ExportDisplayMaps, ContentMaskWeighsByTheWarpPointsContentPosition) {
  SLWImage content, map;
  MakeImage(&content, LW_PF_FLOAT_GREY, 4, 1, 1, {true},
            [](int, int c, int, int) { return 0.1f * (c + 1); });
  // Pixel 0 shows content column 2, pixel 1 is invalid, pixel 2 shows column 0.
  MakeImage(&map, LW_PF_FLOAT_RGB, 3, 1, 2, {true, true}, [](int p, int c, int, int k) {
    if (p == 1) return 2.0f;
    // Times the mask width of 4, the positions are columns 2, 1 and 0 with mask values 0.3, 0.2
    // and 0.1. The middle pixel has validity 0.5, which is not above the limit, so it is cleared
    // without sampling.
    const float x[3] = {0.5f, 0.25f, 0.0f};
    return k == 0 ? x[c] : k == 1 ? 0.0f : (c == 1 ? 0.5f : 1.0f);
  });
  ASSERT_EQ(MultiplyBlendByContent(&map, &content), 1);
  // The blend plane was filled with 2.0, so the weighing starts from that value and gives 0.6, not
  // 0.3.
  EXPECT_NEAR(At(map, 1, 0, 0, 0), 2.0f * 0.3f, 1e-6);
  EXPECT_EQ(At(map, 1, 1, 0, 0), 0.0f) << "an invalid warp point (validity 0.5)";
  EXPECT_NEAR(At(map, 1, 2, 0, 2), 2.0f * 0.1f, 1e-6);
}

TEST(ExportDisplayMaps, FindsTheRecordOfEachKindOfCompound) {
  SLWCalibDataList list;
  auto add = [&](uint32_t flags, int32_t resID, int32_t compoundID, int32_t superID) {
    auto* r = new SLWCalibData();
    r->MethDesc.fExtCalib = flags;
    r->PrjInfo.resID = resID;
    r->compoundID = compoundID;
    r->superCompoundID = superID;
    list.PushBack(r);
    return r;
  };
  // All three records share id 3, compound number 1 and super number 2, so a lookup that ignored
  // the flags would return this first one.
  SLWCalibData* single = add(0x1, 3, 1, 2);
  SLWCalibData* display = add(kExtCalibDisplayCompound, 3, 1, 2);
  // Carrying both flags, this record would also fit a display compound's search if super compounds
  // were not ruled out there.
  SLWCalibData* super = add(kExtCalibSuperCompound | kExtCalibDisplayCompound, 3, 1, 2);
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t number;
    SLWCalibData* expected;
  } cases[] = {
      {"single display by its id", 0, 3, single},
      {"display compound by its number", kExtCalibDisplayCompound, 1, display},
      {"super compound by its number", kExtCalibSuperCompound, 2, super},
      {"no record of that number", kExtCalibDisplayCompound, 9, nullptr},
      {"a negative id", 0, -1, nullptr},
  };
  for (const Case& c : cases) {
    SLWCalibCompound compound;
    compound.MethDesc.fExtCalib = c.flags;
    // The case's number goes into all three fields, so the flags alone decide which field the
    // lookup uses.
    compound.PrjInfo.resID = c.number;
    compound.compoundID = c.number;
    compound.superCompoundID = c.number;
    // Starting from a real record proves that a failed lookup writes null rather than leaving the
    // pointer as it was.
    SLWCalibData* found = single;
    EXPECT_EQ(FindCalibDataOfCompound(&compound, list.head, &found), c.expected ? 1 : 0) << c.what;
    EXPECT_EQ(found, c.expected) << c.what;
  }
  SLWCalibCompound compound;
  compound.PrjInfo.resID = 3;
  SLWCalibData* found = nullptr;
  // The single record with id 3 lies before the start. The two records from there on have the same
  // id but are compounds, so they do not match.
  EXPECT_EQ(FindCalibDataOfCompound(&compound, display, &found), 0) << "walks from the record";
  list.Clear();
}

}  // namespace
}  // namespace lw
