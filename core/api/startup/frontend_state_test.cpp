/*
 * Checks what SLWFrontendObject's ResetState touches and what it leaves alone. The state words are
 * compared right after construction, then overwritten, reset and compared again. A last reset runs
 * with one thumbnail and one content space stored, and both must still be counted afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/api/startup/frontend_object.h"

namespace lw {
namespace {

TEST(FrontendObject, ResetStatePutsTheStateWordsBack) {
  SLWFrontendObject frontend;
  // The constructor ran the reset.
  EXPECT_EQ(frontend.stateWords.iCurrentIndex, -1);
  EXPECT_EQ(frontend.stateWords.qLimit, 2147483392);
  for (uint8_t b : frontend.stateWords.blockA) EXPECT_EQ(b, 0);
  for (int32_t w : frontend.stateWords.leadingWords) EXPECT_EQ(w, 0);
  EXPECT_EQ(frontend.windowClassTable.capacity, 5u);
  EXPECT_EQ(frontend.thumbnailCache.BucketCount(), 8u);
  EXPECT_EQ(frontend.contentSpaces.iWord1, 4);

  // Fills every byte with a non-zero pattern, so a word the reset skipped would fail the checks
  // below instead of passing on its constructor value.
  std::memset(&frontend.stateWords, 0x5D, sizeof(frontend.stateWords));
  frontend.ResetState();
  EXPECT_EQ(frontend.stateWords.iCurrentIndex, -1);
  EXPECT_EQ(frontend.stateWords.qLimit, 0x7FFFFF00);
  for (uint8_t b : frontend.stateWords.blockA) EXPECT_EQ(b, 0);
  for (uint8_t b : frontend.stateWords.blockB) EXPECT_EQ(b, 0);
  for (int32_t w : frontend.stateWords.leadingWords) EXPECT_EQ(w, 0);

  // The containers are the caller's to empty: the reset leaves them as they are.
  SLWImage image;
  ASSERT_EQ(frontend.thumbnailCache.Insert(MakeThumbnailKey(u"a.png"), image), 1);
  frontend.contentSpaces.spaces.PushBack(new SLWContentSpaceNode());
  frontend.ResetState();
  EXPECT_EQ(frontend.thumbnailCache.Count(), 1u);
  EXPECT_EQ(frontend.contentSpaces.spaces.Count(), 1);
}

}  // namespace
}  // namespace lw
