#include "core/imaging/images/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A one-plane grey image of w x h whose bytes are all value.
void MakeImage(SLWImage* image, int32_t w, int32_t h, uint8_t value) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "thumb", w, h, LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  ASSERT_NE(plane, nullptr);
  std::memset(plane->data, value, plane->size);
}

uint8_t FirstByte(const SLWImage* image) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  return plane != nullptr && plane->data != nullptr ? plane->data[0] : 0;
}

TEST(ThumbnailKey, HashIsTheCodeUnitSumXorDeadBeef) {
  struct Case {
    const char16_t* text;
    uint32_t sum;
  };
  const Case cases[] = {{u"", 0}, {u"A", 65}, {u"ab", 97 + 98}, {u"\u00E9\uFFFF", 0xE9 + 0xFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(ThumbnailKeyHash(MakeThumbnailKey(c.text)), c.sum ^ 0xDEADBEEFu);
  }
  // A text filling all 280 units is summed to its end and no further.
  SLWThumbnailKey full;
  for (char16_t& u : full.text) u = 1;
  EXPECT_EQ(ThumbnailKeyHash(full), 280u ^ 0xDEADBEEFu);

  // Only the text up to the terminator counts.
  SLWThumbnailKey a = MakeThumbnailKey(u"movie.avi");
  SLWThumbnailKey b = a;
  b.text[20] = u'x';
  b.text[279] = u'y';
  EXPECT_TRUE(ThumbnailKeysEqual(a, b));
  EXPECT_EQ(ThumbnailKeyHash(a), ThumbnailKeyHash(b));
  EXPECT_FALSE(ThumbnailKeysEqual(a, MakeThumbnailKey(u"movie.av")));
}

TEST(ThumbnailCache, DeepCopiesAndReplaces) {
  SLWThumbnailCache cache;
  EXPECT_EQ(cache.BucketCount(), 8u);
  SLWImage image;
  MakeImage(&image, 4, 3, 7);
  const SLWThumbnailKey key = MakeThumbnailKey(u"clip.mp4");
  ASSERT_EQ(cache.Insert(key, image), 1);

  // The cache owns its copy: changing or freeing the caller's image leaves it as it was.
  std::memset(SLWImage::GetPlane(&image, 0)->data, 9, 12);
  const SLWImage* cached = cache.Find(key);
  ASSERT_NE(cached, nullptr);
  EXPECT_NE(SLWImage::GetPlane(cached, 0), SLWImage::GetPlane(&image, 0));
  EXPECT_EQ(FirstByte(cached), 7);
  EXPECT_EQ(cached->desc.Width, 4);
  SLWImage::Reset(&image);
  EXPECT_EQ(FirstByte(cache.Find(key)), 7);

  // A key that differs only after its terminator finds the same entry; inserting replaces it.
  SLWThumbnailKey same = key;
  same.text[100] = u'z';
  SLWImage other;
  MakeImage(&other, 2, 2, 5);
  ASSERT_EQ(cache.Insert(same, other), 1);
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_EQ(FirstByte(cache.Find(key)), 5);
  EXPECT_EQ(cache.Find(key)->desc.Width, 2);

  EXPECT_EQ(cache.Erase(key), 1);
  EXPECT_EQ(cache.Erase(key), 0);
  EXPECT_EQ(cache.Find(key), nullptr);
  EXPECT_EQ(cache.Count(), 0u);
}

TEST(ThumbnailCache, EqualSumsShareABucketAndStayDistinct) {
  SLWThumbnailCache cache;
  // "ad" and "bc" have the same code-unit sum.
  const SLWThumbnailKey ad = MakeThumbnailKey(u"ad");
  const SLWThumbnailKey bc = MakeThumbnailKey(u"bc");
  ASSERT_EQ(ThumbnailKeyHash(ad), ThumbnailKeyHash(bc));
  SLWImage one, two;
  MakeImage(&one, 1, 1, 1);
  MakeImage(&two, 1, 1, 2);
  ASSERT_EQ(cache.Insert(ad, one), 1);
  ASSERT_EQ(cache.Insert(bc, two), 1);
  EXPECT_EQ(cache.BucketOf(ad), cache.BucketOf(bc));
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(FirstByte(cache.Find(ad)), 1);
  EXPECT_EQ(FirstByte(cache.Find(bc)), 2);
  EXPECT_EQ(cache.Erase(ad), 1);
  EXPECT_EQ(cache.Find(ad), nullptr);
  EXPECT_EQ(FirstByte(cache.Find(bc)), 2);
}

TEST(ThumbnailCache, GrowsEightfoldPastALoadOfFour) {
  SLWThumbnailCache cache;
  SLWImage image;
  MakeImage(&image, 2, 2, 3);
  auto keyOf = [](int i) {
    const std::u16string text = u"file" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
    return MakeThumbnailKey(text.c_str());
  };
  // 8 buckets hold 32 entries at load 4.0; the 33rd makes 64 buckets, the 257th 512.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(cache.Insert(keyOf(i), image), 1);
  EXPECT_EQ(cache.BucketCount(), 8u);
  ASSERT_EQ(cache.Insert(keyOf(32), image), 1);
  EXPECT_EQ(cache.BucketCount(), 64u);
  for (int i = 33; i < 256; ++i) ASSERT_EQ(cache.Insert(keyOf(i), image), 1);
  EXPECT_EQ(cache.BucketCount(), 64u);
  ASSERT_EQ(cache.Insert(keyOf(256), image), 1);
  EXPECT_EQ(cache.BucketCount(), 512u);
  EXPECT_EQ(cache.Count(), 257u);
  // Every entry is still found after the rehashes, in the bucket its hash names.
  for (int i = 0; i < 257; ++i) {
    const SLWImage* found = cache.Find(keyOf(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(FirstByte(found), 3);
  }
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.Find(keyOf(0)), nullptr);
  EXPECT_EQ(cache.BucketCount(), 512u);
  // Entries left in the cache are destroyed with it (the leak checker of the asan build sees
  // any that are not).
  ASSERT_EQ(cache.Insert(keyOf(1), image), 1);
}

}  // namespace
}  // namespace lw
