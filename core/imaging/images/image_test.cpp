/*
 * Tests the image descriptor, the plane buffer and the image that owns an array of such buffers.
 * Descriptors come from Set, which derives line length, padding and channel data from a format
 * number; Create then turns a descriptor into planes, and the fill, reorder and copy tests work on
 * those. Many cases reuse one image or buffer for several steps in a row, so the order of the
 * statements matters: what a step expects often depends on the state left by the one before.
 */
#include "core/imaging/images/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Passes 0 for the last argument of Set, so a format that has a layout is stored unconverted. The
// planes value ends up in tDesired.
SLWImageDesc MakeDesc(int32_t width, int32_t height, int32_t format, int32_t planes = 1) {
  SLWImageDesc d;
  EXPECT_EQ(SLWImageDesc::Set(&d, "test", width, height, format, planes, 0, 0, 0), 1);
  return d;
}

// Line is the full length in bytes with its padding included, and pad is the part of it that holds
// no pixels. Bits counts the whole pixel, not one channel.
struct LayoutCase {
  int32_t format, width;
  int32_t line, pad, channelType, channels, bits;
};

TEST(ImageDesc, SetDerivesLayoutFromFormat) {
  // A line is width times bits / 8, rounded up to a multiple of 4. Format 0 at width 5 needs 15
  // bytes, so it gets 16 with 1 of padding; format 40 at width 3 needs 18 and gets 20 with 2.
  const LayoutCase cases[] = {
      {0, 5, 16, 1, 0, 3, 24},    {2, 5, 8, 3, 0, 1, 8},        {1, 5, 20, 0, 0, 4, 32},
      {3, 5, 32, 2, 4, 3, 48},    {5, 3, 8, 2, 4, 1, 16},       {6, 5, 60, 0, 3, 3, 96},
      {7, 3, 48, 0, 3, 4, 128},   {8, 3, 12, 0, 3, 1, 32},      {10, 3, 8, 2, 1, 3, 16},
      {11, 3, 8, 2, 2, 3, 16},    {13, 3, 8, 2, 6, 3, 16},      {17, 3, 8, 2, 5, 3, 16},
      {34, 3, 156, 0, 7, 1, 416}, {35, 2, 1192, 0, 8, 1, 4768}, {39, 3, 12, 0, 9, 2, 32},
      {40, 3, 20, 2, 9, 3, 48},   {42, 3, 8, 2, 9, 1, 16},      {43, 3, 24, 0, 10, 2, 64},
      {46, 3, 12, 0, 10, 1, 32},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.format);
    SLWImageDesc d;
    ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, c.width, 7, c.format, 1, 0, 0, 0), 1);
    EXPECT_EQ(d.tImage, c.format);
    EXPECT_EQ(d.BytPerLn, c.line);
    EXPECT_EQ(d.PadPerLn, c.pad);
    EXPECT_EQ(d.BytPerBm, c.line * 7);
    EXPECT_EQ(d.tChannel, c.channelType);
    EXPECT_EQ(d.ChnPerPx, c.channels);
    EXPECT_EQ(d.BitPerPx, c.bits);
    // Whatever Set lays out must pass the consistency check, because planes are matched against
    // descriptors by the same rule.
    EXPECT_EQ(IsConsistentImageDesc(&d), 1);
  }
}

TEST(ImageDesc, SetConversionTargetsAndFormatsWithoutLayout) {
  SLWImageDesc d;
  // The last argument picks the conversion: 0 keeps format 17, 1 turns it into format 0, and 2
  // turns format 11 into format 1. Format 20 is not kept even with 0; it becomes format 0, or
  // format 1 when 2 is passed.
  ASSERT_EQ(SLWImageDesc::Set(&d, "a", 4, 4, 17, 1, 0, 0, 0), 1);
  EXPECT_EQ(d.tImage, 17);
  ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 4, 4, 17, 1, 0, 0, 1), 1);
  EXPECT_EQ(d.tImage, 0);
  ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 4, 4, 11, 1, 0, 0, 2), 1);
  EXPECT_EQ(d.tImage, 1);
  ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 4, 4, 20, 1, 0, 0, 0), 1);
  EXPECT_EQ(d.tImage, 0);
  ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 4, 4, 20, 1, 0, 0, 2), 1);
  EXPECT_EQ(d.tImage, 1);
  EXPECT_STREQ(d.Name, "a");  // a null name keeps the previous one
  ASSERT_EQ(SLWImageDesc::Set(&d, nullptr, 4, 4, 1, 1, 0, 7, 0), 1);
  EXPECT_EQ(d.tOrientate, 0);

  // These numbers lie inside the accepted range but have no layout. Set then fails and also resets
  // the descriptor, unlike the bad arguments in the next test, which leave it as it was.
  for (int32_t format : {9, 32, 33, 36, 38}) {
    SLWImageDesc r = MakeDesc(4, 4, 0);
    EXPECT_EQ(SLWImageDesc::Set(&r, "x", 4, 4, format, 1, 0, 0, 0), 0);
    EXPECT_EQ(r.Width, 0);
    EXPECT_EQ(r.tDesired, -1);
  }
}

TEST(ImageDesc, SetRefusesBadArgumentsUntouched) {
  struct Bad {
    int32_t width, height, format, planes;
  };
  // A width of 800000000 at 16 bytes per pixel makes a line of 12.8 billion bytes, so the overflow
  // has to be caught on the line itself, before it is multiplied by the height.
  const Bad cases[] = {
      {0, 4, 0, 1},
      {4, 0, 0, 1},
      {-3, 4, 0, 1},
      {4, -1, 0, 1},
      {4, 4, -1, 1},
      {4, 4, 47, 1},
      {4, 4, 0, -2},
      {65536, 65536, 1, 1},  // 16 GiB: the byte count does not
                             // fit 32 bits
      {800000000, 1, 7, 1},  // one line does not fit
  };
  for (const Bad& c : cases) {
    // Begins with a valid descriptor that differs from the refused values, so any field written
    // before the refusal shows up in the byte comparison.
    SLWImageDesc d = MakeDesc(3, 3, 2);
    const SLWImageDesc before = d;
    EXPECT_EQ(SLWImageDesc::Set(&d, "n", c.width, c.height, c.format, c.planes, 1, 0, 0), 0);
    EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
  }
  EXPECT_EQ(SLWImageDesc::Set(nullptr, "n", 1, 1, 0, 1, 0, 0, 0), 0);
}

TEST(ImageDesc, ValidityAndComparisons) {
  SLWImageDesc a = MakeDesc(8, 4, 0);
  EXPECT_EQ(IsValidImageDesc(&a), 1);
  EXPECT_EQ(IsValidImageDesc(nullptr), 0);
  SLWImageDesc b = a;
  EXPECT_EQ(SLWImageDesc::Differs(&a, &b), 0);
  EXPECT_EQ(SLWImageDesc::Equals(&a, &b), 1);
  // The plane count is not part of the geometry, so only the comparison that includes planes sees
  // this change. Orientation, changed further down, does belong to the geometry.
  b.tDesired = 3;
  EXPECT_EQ(SLWImageDesc::SameGeometry(&a, &b), 1);
  EXPECT_EQ(SLWImageDesc::SameGeometryAndPlanes(&a, &b), 0);
  // A null descriptor counts as different, so a caller comparing against a missing one takes the
  // changed path.
  EXPECT_EQ(SLWImageDesc::Differs(nullptr, &b), 1);
  b = a;
  b.tOrientate = 1;
  EXPECT_EQ(SLWImageDesc::SameGeometry(&a, &b), 0);
  b = a;
  b.BytPerBm = 1;  // valid but not what the sizes need
  EXPECT_EQ(IsValidImageDesc(&b), 1);
  EXPECT_EQ(IsConsistentImageDesc(&b), 0);
  b = a;
  b.tImage = 6;  // float lines are four times wider than the stored line
  EXPECT_EQ(IsConsistentImageDesc(&b), 0);
  // The two numbers are compared in order, so 3 by 4 is not 4 by 3, and a null pair equals
  // nothing.
  const int32_t p[2] = {3, 4}, q[2] = {3, 4}, r[2] = {4, 3};
  EXPECT_EQ(SizeEquals(p, q), 1);
  EXPECT_EQ(SizeEquals(p, r), 0);
  EXPECT_EQ(SizeEquals(nullptr, q), 0);
}

TEST(ImageDesc, ConsistencyNeedsTheFormatsOwnLayout) {
  struct Case {
    const char* what;
    int32_t format, width;
    // A pointer to member lets each row name the single field it spoils, while the loop stays the
    // same for all of them.
    int32_t SLWImageDesc::*field;
    int32_t value;  // BytPerBm follows a changed BytPerLn
  };
  // The three odd line lengths are long enough for their pixels but break alignment: 18 bytes hold
  // four floats (16), yet the second line would start off a 4-byte boundary.
  const Case cases[] = {
      {"float RGB claiming 8 channels", 6, 4, &SLWImageDesc::ChnPerPx, 8},
      {"grey bytes marked as float", 2, 8, &SLWImageDesc::tChannel, 3},
      {"24-bit pixels claiming 32 bits", 0, 4, &SLWImageDesc::BitPerPx, 32},
      {"a format without layout", 2, 8, &SLWImageDesc::tImage, 37},
      {"an 18-byte float line", 8, 4, &SLWImageDesc::BytPerLn, 18},
      {"a 7-byte line of 16-bit values", 5, 3, &SLWImageDesc::BytPerLn, 7},
      {"a 54-byte line of warp-grid entries", 34, 1, &SLWImageDesc::BytPerLn, 54},
      {"a line shorter than its pixels", 7, 2, &SLWImageDesc::BytPerLn, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SLWImageDesc d = MakeDesc(c.width, 3, c.format);
    // Checked before the change, so that the refusal below can only come from the spoiled field.
    ASSERT_EQ(IsConsistentImageDesc(&d), 1);
    d.*c.field = c.value;
    // Recomputed so that the total still agrees with the line length; otherwise a changed BytPerLn
    // would be refused for the wrong reason.
    d.BytPerBm = d.BytPerLn * d.Height;
    EXPECT_EQ(IsValidImageDesc(&d), 1);
    EXPECT_EQ(IsConsistentImageDesc(&d), 0);
  }
  // Longer lines than the format pads to are fine when they keep the values aligned.
  SLWImageDesc wide = MakeDesc(4, 3, 8);
  // 16 bytes of pixels plus 4 more keep each float on its boundary. PadPerLn is left at 0, and the
  // check does not hold that against the descriptor.
  wide.BytPerLn = 20;
  wide.BytPerBm = 60;
  EXPECT_EQ(IsConsistentImageDesc(&wide), 1);
}

TEST(ImageBuffer, AllocFillCopyAndStamps) {
  SLWImageBuffer buf;
  ASSERT_EQ(SLWImageBuffer::Alloc(&buf, 40, 4, 1), 1);
  // Rows are the size divided by the row count apart: 40 / 4 = 10 bytes, so row 3 starts at byte
  // 30.
  EXPECT_EQ(buf.rows[3], buf.data + 30);
  // Planes start on a cache line, whatever their size.
  for (uint32_t size : {40u, 3u * 320u * 240u, 1920u * 1080u * 4u + 24u}) {
    SLWImageBuffer plane;
    ASSERT_EQ(SLWImageBuffer::Alloc(&plane, size, 2, 0), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.data) % 64, 0u) << size;
    SLWImageBuffer::Free(&plane);
  }
  EXPECT_EQ(SLWImageBuffer::IsValid(&buf), 1);
  EXPECT_EQ(SLWImageBuffer::IsFilled(&buf), 0);

  std::vector<uint8_t> src(100, 7);
  // The state is 1 once bytes are in, 0 for an empty plane and -1 for an invalid one. Without a
  // previous tick there is nothing to measure from, so the interval stays 0.
  ASSERT_EQ(SLWImageBuffer::Fill(&buf, src.data(), 100, nullptr, 9), 1);  // clipped to 40
  EXPECT_EQ(buf.state, 1);
  EXPECT_EQ(buf.userWord, 9);
  EXPECT_EQ(buf.fillInterval, 0u);
  EXPECT_EQ(buf.data[39], 7);

  // Fill reads the previous tick from this variable and stores the new one back, so one variable
  // can be passed to a series of fills.
  uint32_t prev = 0xFFFFFFFFu;  // later than any tick: the counter wrapped
  ASSERT_EQ(SLWImageBuffer::Fill(&buf, src.data(), 10, &prev, 9), 1);
  EXPECT_EQ(prev, buf.fillTick);
  // After a wrap the interval is one less than the plain unsigned difference: a fillTick of 500
  // gives 501 - 1 = 500.
  EXPECT_EQ(buf.fillInterval, buf.fillTick - 0xFFFFFFFFu - 1);

  SLWImageBuffer copy;
  // The copy gets its own block but takes over the state and the user word, so freeing either
  // buffer leaves the other intact.
  ASSERT_EQ(SLWImageBuffer::CopyFrom(&copy, &buf), 1);
  EXPECT_EQ(SLWImageBuffer::LayoutEquals(&copy, &buf), 1);
  EXPECT_EQ(std::memcmp(copy.data, buf.data, 40), 0);
  EXPECT_EQ(copy.state, 1);
  EXPECT_EQ(copy.userWord, 9);
  EXPECT_NE(copy.data, buf.data);

  // A null source empties the plane: the bytes that held 7 go back to 0, and both the state and
  // the tick are cleared.
  ASSERT_EQ(SLWImageBuffer::Fill(&buf, nullptr, 0, nullptr, 3), 1);
  EXPECT_EQ(buf.state, 0);
  EXPECT_EQ(buf.fillTick, 0u);
  EXPECT_EQ(buf.data[0], 0);
  // A plane marked -1 refuses to be filled, even though its memory is still there.
  buf.state = -1;
  EXPECT_EQ(SLWImageBuffer::Fill(&buf, src.data(), 10, nullptr, 0), 0);

  // Same size and count: blocks kept.
  uint8_t* data = copy.data;
  ASSERT_EQ(SLWImageBuffer::Alloc(&copy, 40, 4, 0), 1);
  EXPECT_EQ(copy.data, data);
  // Size 0 is how Alloc gives the block back; the buffer object itself stays usable.
  ASSERT_EQ(SLWImageBuffer::Alloc(&copy, 0, 0, 0), 1);
  EXPECT_EQ(copy.data, nullptr);
  EXPECT_EQ(copy.size, 0u);
  SLWImageBuffer::Free(&buf);
  EXPECT_EQ(SLWImageBuffer::IsValid(&buf), 0);
  SLWImageBuffer::Delete(nullptr);
}

TEST(ImageBuffer, PlaneMatchesDescOnlyForTheDescriptorsOwnLayout) {
  const SLWImageDesc desc = MakeDesc(5, 3, LW_PF_BGR24);
  SLWImage image;
  ASSERT_EQ(SLWImage::Create(&image, &desc, 1), 1);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  EXPECT_TRUE(PlaneMatchesDesc(desc, plane));
  EXPECT_FALSE(PlaneMatchesDesc(desc, nullptr));
  // Five pixels need 16 bytes a line, so four lines need 64 while the plane has 48.
  SLWImageDesc taller = MakeDesc(5, 4, LW_PF_BGR24);
  EXPECT_FALSE(PlaneMatchesDesc(taller, plane)) << "more bytes than the plane holds";
  SLWImageDesc grey = desc;
  grey.ChnPerPx = 1;  // sizes unchanged, but no longer the format's layout
  EXPECT_FALSE(PlaneMatchesDesc(grey, plane));
  plane->rowCount = 2;
  EXPECT_FALSE(PlaneMatchesDesc(desc, plane)) << "row pointers that do not cover the lines";
  // Restored before the state is changed, so that the next refusal has only one possible cause.
  plane->rowCount = 3;
  plane->state = -1;
  EXPECT_FALSE(PlaneMatchesDesc(desc, plane)) << "a plane marked invalid";
}

TEST(Image, CreatePlaneCountsAndCurrentPlane) {
  SLWImage image;
  EXPECT_EQ(image.desc.tDesired, 0);
  EXPECT_EQ(image.currentPlane, -1);

  // A request for 0 planes still makes one. A single plane is selected at once; with several, as
  // below, none is current until SelectPlane or NextPlane is called.
  SLWImageDesc d = MakeDesc(5, 3, 0, 0);
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&image), 1);
  EXPECT_EQ(image.currentPlane, 0);
  EXPECT_EQ(SLWImage::IsValid(&image), 1);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image)->size, 48u);

  d.tDesired = 3;
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&image), 3);
  EXPECT_EQ(image.currentPlane, -1);

  // Here -1 means a descriptor without planes: Create succeeds and drops the three planes from the
  // step before.
  d.tDesired = -1;
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&image), 0);

  SLWImageDesc bad = d;
  bad.Width = 0;
  EXPECT_EQ(SLWImage::Create(&image, &bad, 1), 0);
  EXPECT_EQ(image.desc.Width, 5);  // unchanged

  // A null descriptor is not an error but empties the image.
  ASSERT_EQ(SLWImage::Create(&image, nullptr, 0), 1);
  EXPECT_EQ(image.desc.Width, 0);
  EXPECT_EQ(SLWImage::PlaneCount(&image), 0);
}

TEST(Image, CreateAgainKeepsBytesUnlessZeroed) {
  SLWImage image;
  SLWImageDesc d = MakeDesc(4, 2, 2);
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  plane->data[5] = 42;
  ASSERT_EQ(SLWImage::Create(&image, &d, 0), 1);
  // With an unchanged layout the same node is kept, so a plane pointer taken earlier remains
  // usable. The last argument only decides whether the bytes are cleared.
  EXPECT_EQ(SLWImage::GetFirstPlane(&image), plane);
  EXPECT_EQ(plane->data[5], 42);
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  EXPECT_EQ(plane->data[5], 0);
}

TEST(Image, PlaneNavigationAndUserWords) {
  SLWImage image;
  SLWImageDesc d = MakeDesc(2, 2, 1, 3);
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  for (int32_t i = 0; i < 3; ++i) SLWImage::GetPlane(&image, i)->userWord = 10 + i;
  EXPECT_EQ(SLWImage::GetCurrentIndex(&image), -1);
  EXPECT_EQ(SLWImage::SelectPlane(&image, 2), 1);
  EXPECT_EQ(SLWImage::SelectPlane(&image, 3), 0);
  // The refused selection of plane 3 must have left plane 2 current, or this step would not run
  // off the end. Running off clears the selection, and the following NextPlane starts again at
  // plane 0.
  EXPECT_EQ(SLWImage::NextPlane(&image), 0);  // past the last plane
  EXPECT_EQ(image.currentPlane, -1);
  EXPECT_EQ(SLWImage::GetCurrentPlane(&image), nullptr);
  EXPECT_EQ(SLWImage::NextPlane(&image), 1);
  EXPECT_EQ(SLWImage::GetCurrentPlane(&image), SLWImage::GetPlane(&image, 0));
  EXPECT_EQ(SLWImage::GetPlane(&image, -1), nullptr);

  // Each word is swapped into its place in turn. From 10, 11, 12 the word 12 gives 12, 11, 10, and
  // then 10 gives 12, 10, 11.
  const int32_t order[] = {12, 10};
  ASSERT_EQ(SLWImage::ReorderPlanes(&image, order, 2), 1);
  EXPECT_EQ(SLWImage::GetPlane(&image, 0)->userWord, 12);
  EXPECT_EQ(SLWImage::GetPlane(&image, 1)->userWord, 10);
  EXPECT_EQ(SLWImage::GetPlane(&image, 2)->userWord, 11);
  // One unknown word refuses the whole order before anything moves; otherwise the plane with word
  // 10 would now come first.
  const int32_t unknown[] = {10, 99};
  EXPECT_EQ(SLWImage::ReorderPlanes(&image, unknown, 2), 0);
  EXPECT_EQ(SLWImage::GetPlane(&image, 0)->userWord, 12);

  EXPECT_EQ(SLWImage::FindPlaneByUserWord(&image, 11), 2);
  EXPECT_EQ(SLWImage::HasPlaneWithUserWord4(&image), 0);
  SLWImageBuffer::Delete(image.planes.data[1]);
  // Delete leaves the slot pointing at freed memory, so it must be set to null by hand. Null slots
  // are legal and still count as planes.
  image.planes.data[1] = nullptr;
  SLWArray<int32_t> words;
  ASSERT_EQ(SLWImage::CollectUserWords(&image, &words), 1);
  ASSERT_EQ(words.count, 3);
  EXPECT_EQ(words[0], 12);
  EXPECT_EQ(words[1], 6);  // a null entry
  EXPECT_EQ(words[2], 11);

  SLWImagePlaneInfo info;
  SLWImage::SelectPlane(&image, 0);
  ASSERT_EQ(SLWImage::GetPlaneInfo(&image, &info), 1);
  EXPECT_EQ(info.planeCount, 3);
  EXPECT_EQ(info.currentFilled, 0);
}

TEST(Image, ReorderPlanesSwapsWithTheFirstPlaneOfEachWord) {
  struct Case {
    std::vector<int32_t> planeWords, order, expected;  // expected: original indices in order
  };
  // The search for a word starts at the front each time, including places already settled. For
  // words 2, 1, 1 and order 1, 1, the first step swaps planes 0 and 1; the second finds word 1 at
  // place 0 and swaps it back, so the original order returns.
  const Case cases[] = {
      {{2, 1, 1}, {1, 1}, {0, 1, 2}},  // the repeated word swaps the first plane back
      {{2, 1, 1}, {1}, {1, 0, 2}},    {{3, 1, 2}, {1, 2, 3}, {1, 2, 0}},
      {{5, 6, 7}, {7, 5}, {2, 0, 1}}, {{4, 4, 9}, {9, 4, 4}, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.planeWords) + " by " + testing::PrintToString(c.order));
    SLWImage image;
    const int32_t n = static_cast<int32_t>(c.planeWords.size());
    const SLWImageDesc d = MakeDesc(1, 1, 2, n);
    ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
    // Keeps the pointers rather than the contents, so the check proves that the nodes themselves
    // moved and were not copied.
    std::vector<SLWImageBuffer*> original;
    for (int32_t i = 0; i < n; ++i) {
      original.push_back(SLWImage::GetPlane(&image, i));
      original.back()->userWord = c.planeWords[static_cast<size_t>(i)];
    }
    ASSERT_EQ(SLWImage::ReorderPlanes(&image, c.order.data(), static_cast<int32_t>(c.order.size())),
              1);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(SLWImage::GetPlane(&image, i), original[static_cast<size_t>(c.expected[i])]) << i;
    }
  }
}

TEST(Image, CopyKeepsNullEntriesAndIsDeep) {
  SLWImage image;
  SLWImageDesc d = MakeDesc(3, 2, 0, 2);
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  SLWImage::GetPlane(&image, 0)->data[0] = 5;
  SLWImageBuffer::Delete(image.planes.data[1]);
  image.planes.data[1] = nullptr;

  SLWImage copy(image);
  EXPECT_EQ(copy.currentPlane, -1);
  ASSERT_EQ(SLWImage::PlaneCount(&copy), 2);
  EXPECT_EQ(SLWImage::GetPlane(&copy, 1), nullptr);
  EXPECT_NE(SLWImage::GetPlane(&copy, 0), SLWImage::GetPlane(&image, 0));
  EXPECT_EQ(SLWImage::GetPlane(&copy, 0)->data[0], 5);
  EXPECT_EQ(SLWImageDesc::Equals(&copy.desc, &image.desc), 1);

  SLWImage empty;
  // The second argument is the one written to: it had two planes and now has none. This is the
  // reverse of CopyFrom, which takes its destination first.
  ASSERT_EQ(CopyImage(&empty, &copy), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&copy), 0);
}

TEST(Image, SetPlaneCountAndBytes) {
  SLWImage image;
  SLWImageDesc d = MakeDesc(4, 4, 2, 2);
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  // The new count is also written to tDesired, so descriptor and plane array stay in step. A count
  // of -1 is refused here, although Create accepts it in a descriptor.
  ASSERT_EQ(SLWImage::SetPlaneCount(&image, 4), 1);
  EXPECT_EQ(image.desc.tDesired, 4);
  EXPECT_EQ(SLWImage::PlaneCount(&image), 4);
  ASSERT_EQ(SLWImage::SetPlaneCount(&image, 1), 1);
  EXPECT_EQ(image.desc.tDesired, 1);
  EXPECT_EQ(SLWImage::SetPlaneCount(&image, -1), 0);

  std::vector<uint8_t> bytes(16, 3);
  // Only plane 0 is left after the shrink, so index 1 has to be refused.
  EXPECT_EQ(SLWImage::SetPlaneBytes(&image, 1, bytes.data()), 0);
  ASSERT_EQ(SLWImage::SetPlaneBytes(&image, 0, bytes.data()), 1);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image)->state, 1);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image)->data[15], 3);
}

TEST(Image, FillsWriteOneRowAndReplicate) {
  SLWImage image;
  SLWImageDesc d = MakeDesc(5, 3, 0);  // padded lines of 16 bytes
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  ASSERT_EQ(SLWImage::FillColor(&image, 1, 2, 3, 4), 1);
  const SLWImageBuffer* p = SLWImage::GetFirstPlane(&image);
  // Byte 12 starts the fifth pixel, and its three channels take the first three values. The fourth
  // value has no place in a 24-bit pixel.
  EXPECT_EQ(p->rows[2][12], 1);
  EXPECT_EQ(p->rows[2][14], 3);
  EXPECT_EQ(p->rows[2][15], 0);  // padding untouched

  SLWImageDesc f = MakeDesc(2, 2, 8);
  ASSERT_EQ(SLWImage::Create(&image, &f, 1), 1);
  // A single float channel takes the mean of the first three values over 255: (255 + 255 + 0) /
  // 765, about 0.667.
  ASSERT_EQ(SLWImage::FillColor(&image, 255, 255, 0, 0), 1);
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(SLWImage::GetFirstPlane(&image)->rows[1])[1],
                  510.0f / 765.0f);
  ASSERT_EQ(SLWImage::FillPlaneValue(&image, 0, 0.25f), 1);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image)->state, 1);
  // Grey levels are given in bytes whatever the format, so 51 becomes 51 / 255 = 0.2 in a float
  // plane.
  ASSERT_EQ(SLWImage::FillPlaneGrey(&image, 0, 51), 1);
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(SLWImage::GetFirstPlane(&image)->data)[3], 0.2f);
  SLWImageDesc g = MakeDesc(2, 2, 5);
  ASSERT_EQ(SLWImage::Create(&image, &g, 1), 1);
  // Format 5 holds 16-bit values, which neither of these fills supports; they fail and do not
  // convert.
  EXPECT_EQ(SLWImage::FillColor(&image, 1, 1, 1, 1), 0);
  EXPECT_EQ(SLWImage::FillPlaneValue(&image, 0, 1.0f), 0);
}

TEST(Image, PowPlaneRaisesFloatAndByteValues) {
  SLWImage image;
  SLWImageDesc f = MakeDesc(2, 2, 8);
  ASSERT_EQ(SLWImage::Create(&image, &f, 1), 1);
  ASSERT_EQ(SLWImage::FillPlaneValue(&image, 0, 0.25f), 1);
  ASSERT_EQ(SLWImage::PowPlane(&image, 0, 0.5f), 1);
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(SLWImage::GetFirstPlane(&image)->rows[1])[1], 0.5f);
  SLWImageDesc b = MakeDesc(2, 2, 0);
  ASSERT_EQ(SLWImage::Create(&image, &b, 1), 1);
  ASSERT_EQ(SLWImage::FillPlaneGrey(&image, 0, 64), 1);
  // Bytes are raised on a scale of 0 to 1: the root of 64 / 255 is about 0.501, times 255 is
  // 127.7. Rounding would give 128, so this pins the cut.
  ASSERT_EQ(SLWImage::PowPlane(&image, 0, 0.5f), 1);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image)->rows[1][2], 127) << "255 (64 / 255)^0.5, cut";
  EXPECT_EQ(SLWImage::PowPlane(&image, 1, 0.5f), 0) << "no such plane";
}

TEST(Image, FillImageRows) {
  SLWImage image;
  SLWImageDesc d = MakeDesc(3, 4, 0);  // lines of 12 bytes (9 + 3 padding)
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  std::vector<uint8_t> whole(48);
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i);
  // With 0 as the last argument only the first line of the source is used and repeated into each
  // row, even though all 48 bytes are supplied.
  ASSERT_EQ(FillImageRows(&image, whole.data(), 48, 0), 1);
  const SLWImageBuffer* p = SLWImage::GetFirstPlane(&image);
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(std::memcmp(p->rows[y], whole.data(), 12), 0);
  EXPECT_EQ(FillImageRows(&image, whole.data(), 0, 0), 0);

  const uint8_t perRow[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // With 1 the source holds one colour per row, 3 bytes for each of 4 rows. Row 3 takes bytes 9 to
  // 11, which are 10, 11 and 12, and repeats them across its pixels; 11 bytes are one too few.
  ASSERT_EQ(FillImageRows(&image, perRow, 12, 1), 1);
  EXPECT_EQ(p->rows[3][6], 10);
  EXPECT_EQ(p->rows[3][8], 12);
  EXPECT_EQ(FillImageRows(&image, perRow, 11, 1), 0);
}

TEST(Image, MarkDarkPixels) {
  SLWImage image;
  SLWImageDesc d = MakeDesc(2, 1, 1);
  ASSERT_EQ(SLWImage::Create(&image, &d, 1), 1);
  uint8_t* px = SLWImage::GetFirstPlane(&image)->data;
  const uint8_t init[8] = {1, 1, 1, 9, 2, 1, 1, 9};
  std::memcpy(px, init, 8);
  ASSERT_EQ(SLWImage::MarkDarkPixels(&image), 1);
  // The first pixel, with 1 in all three colour channels, is painted over, and its fourth byte of
  // 9 does not save it. A single channel of 2 is enough to keep the second pixel unchanged.
  const uint8_t want[8] = {20, 20, 200, 255, 2, 1, 1, 9};
  EXPECT_EQ(std::memcmp(px, want, 8), 0);
}

}  // namespace
}  // namespace lw
