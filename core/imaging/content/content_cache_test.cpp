// The content cache on one thread: entries, the ring and its dropped frames, reads by wanted
// time, crops and cuts, plane swaps, composes with synchronisation, waits and message 72, the
// look-up, the purge and the bitmap dump.
#include "core/imaging/content/content_cache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/imaging/content/content_cache_test_support.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

using namespace content_testing;

// Gives each test its own cache, driven directly on the test's thread. Tests reach into entries,
// slots and rings without taking the entry lock, which works only because no second thread touches
// the cache.
class ContentCacheTest : public LWRunTimeEnvironement::testing::DataSetTest {
 protected:
  SLWContentCache cache;
  const SLWImageDesc desc = FrameDesc(8, 4);

  // Looks the entry up afresh on every call. A pointer kept across a create with the same keys may
  // no longer name the current entry, because that create replaces it.
  SLWContentCacheEntry* Entry(int32_t id, int32_t source = 0) {
    return cache.FindEntry(id, source);
  }

  // Marks the ring position as held by a reader, as a read in progress does.
  void Hold(int32_t id, int32_t position) {
    // Changes the slot directly, without a lock and without looking at its old state, so the
    // position must already hold an image. Each Hold needs its Unhold, otherwise the entry counts
    // as in use and can be neither replaced nor deleted.
    SLWContentCacheSlot& s = Entry(id)->slots.data[position];
    ++s.qReaders;
    s.state = kSlotReading;
  }
  void Unhold(int32_t id, int32_t position) {
    // Goes through the real release by image pointer, so the rule for the last reader is tested
    // too: a slot in state 3 returns to 2, while a slot in another state keeps it.
    ASSERT_EQ(Entry(id)->ReleaseImage(Entry(id)->ring.data[position], kGenerous), 1);
  }

  // The wait registration (operation 9) of consumer for sources.
  static SLWCaptureFormatParam WaitRequest(LWRunTimeEnvironement::CLWAgent* consumer,
                                           SLWContentSourceArray* sources) {
    // The request only points at sources, so the array must live until the request has been
    // handled. The keys passed to Request play no part here; the owner and its id identify the
    // wait.
    SLWCaptureFormatParam r = Request(kCacheAddWait, 0);
    r.pOwner = consumer;
    r.idOwner = consumer->entityId;
    r.pSources = sources;
    return r;
  }

  // Number of queued messages 72 of agent (the queue is emptied).
  int32_t ReadyMessages(LWRunTimeEnvironement::CLWAgent* agent) {
    int32_t code = 0, found = 0;
    intptr_t value = 0;
    uint32_t cycle = 0;
    // Dequeues until the queue has nothing more to give, discarding other messages. Each call
    // therefore counts only what arrived since the previous call, and the tests rely on that when
    // they check batch by batch.
    while (LWRunTimeEnvironement::CLWAgent::Dequeue(agent, &code, &value, &cycle) == 1) {
      if (code == AM_CONTENT_READY && value == 0) ++found;
    }
    return found;
  }
};

TEST_F(ContentCacheTest, RequestsOutsideTheOperationsAndBadCreatesAreRefusedWith13) {
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, nullptr, nullptr), 0);
  // 0 and 11 lie just outside the valid operations 1 to 10; -1 covers negative numbers. The null
  // request above has no err field to fill, so only its result is checked.
  for (int32_t op : {0, 11, -1}) {
    SLWCaptureFormatParam r = Request(op, 1);
    EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0) << op;
    EXPECT_EQ(r.err, kErrCacheBadRequest) << op;
  }
  struct Case {
    int32_t id, source;
    uint32_t ring, candidates;
    double late;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case breaks a single rule: negative id, negative source, a ring of 1, no candidates, a
  // negative late factor, and NaN. NaN compares false with every number, so a plain test for
  // "below zero" would let it through.
  for (const Case& c : {Case{-1, 0, 6, 3, 1.0}, Case{1, -1, 6, 3, 1.0}, Case{1, 0, 1, 3, 1.0},
                        Case{1, 0, 6, 0, 1.0}, Case{1, 0, 6, 3, -0.5}, Case{1, 0, 6, 3, nan}}) {
    SLWCaptureFormatParam r = Request(kCacheCreateEntry, c.id, c.source);
    r.qRing = c.ring;
    r.qCandidates = c.candidates;
    r.fLateFactor = c.late;
    EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
    EXPECT_EQ(r.err, kErrCacheBadRequest);
  }
  // A refused create must leave no half-made entry in the list.
  EXPECT_EQ(cache.entries.count, 0);
  // Negative keys of the image traffic.
  for (int32_t op : {kCacheDeleteEntry, kCacheWriteImage, kCacheReadImage}) {
    // No entry exists at this point, so the expected 13 shows that the keys are checked before the
    // look-up; a look-up first would have reported 21.
    SLWCaptureFormatParam r = Request(op, -3);
    EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
    EXPECT_EQ(r.err, kErrCacheBadRequest) << op;
  }
}

TEST_F(ContentCacheTest, CandidateCountIsLimitedByTheRingAndTwelveAndReplacingGoesToTheEnd) {
  // The count becomes the smallest of the wish, the ring size less one and twelve. Ring 10 with
  // wish 20 gives 9, ring 30 gives 12, and ring 2 with wish 1 gives 1. One position is taken off
  // because a full ring leaves out the image that the next write will overwrite.
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 10, 20), 1);
  EXPECT_EQ(Entry(1)->qCandidates, 9u);
  ASSERT_EQ(CreateEntry(&cache, 2, 0, 30, 20), 1);
  EXPECT_EQ(Entry(2)->qCandidates, 12u);
  ASSERT_EQ(CreateEntry(&cache, 3, 0, 2, 1), 1);
  EXPECT_EQ(Entry(3)->qCandidates, 1u);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 7, 100), 1);
  // Creating with keys that already exist replaces the entry: the count stays at 3, the new entry
  // moves to the tail, and the frame written just before is gone with the old ring.
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 4, 3), 1);
  EXPECT_EQ(cache.entries.count, 3);
  EXPECT_EQ(cache.entries.tail, Entry(1));
  EXPECT_EQ(Entry(1)->RingSize(), 0) << "the replacement starts empty";
  // An entry that is being read is neither replaced nor deleted.
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 1, 100), 1);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 2, 200), 1);
  // Position 1 holds the second frame. One held slot is enough to block the whole entry, and both
  // the create and the delete report 103 rather than waiting for the reader.
  Hold(1, 1);
  int32_t err = 0;
  EXPECT_EQ(CreateEntry(&cache, 1, 0, 4, 3, &err), 0);
  EXPECT_EQ(err, kErrCacheInUse);
  SLWCaptureFormatParam del = Request(kCacheDeleteEntry, 1);
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &del, nullptr), 0);
  EXPECT_EQ(del.err, kErrCacheInUse);
  Unhold(1, 1);
  // With the reader gone the same delete request succeeds. Sent once more it finds nothing and
  // reports 21, so a request can be reused, as err is written anew on each run.
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &del, nullptr), 1);
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &del, nullptr), 0);
  EXPECT_EQ(del.err, kErrCacheNotFound);
}

TEST_F(ContentCacheTest, ARingOfTwoDropsTheFrameThatWouldOverwriteAHeldImage) {
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 2), 1);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 1, 10), 1);
  // The last argument is a duration of 5. A frame's duration is known only when its successor
  // arrives, so it is stored in slot 0, the previous frame, while slot 1 gets the interval 20 - 10
  // = 10. The ring of two is now full and iWrite is back at 0.
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 2, 20, nullptr, 5), 1);
  SLWContentCacheEntry* e = Entry(1);
  EXPECT_EQ(e->iWrite, 0);
  EXPECT_EQ(e->slots.data[0].tmDuration, 5u);
  EXPECT_EQ(e->slots.data[1].tmInterval, 10u);
  Hold(1, 1);  // a reader holds the newest frame
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 3, 30), 1) << "goes to the other position";
  EXPECT_EQ(e->iWrite, 1);
  int32_t err = 0;
  // The write position is 1, which the reader still holds, so the frame is dropped instead of
  // overwriting pixels being copied. The slot nevertheless records the stamp 40 and turns empty,
  // and the previous frame in slot 0 still gets its duration of 9.
  EXPECT_EQ(WriteFrame(&cache, 1, 0, desc, 4, 40, &err, 9), 0);
  EXPECT_EQ(err, kErrCacheWriteFailed);
  EXPECT_EQ(e->slots.data[1].state, kSlotEmpty);
  EXPECT_EQ(e->slots.data[1].tmStamp, 40u);
  EXPECT_EQ(e->slots.data[0].tmDuration, 9u);
  EXPECT_EQ(e->iWrite, 1) << "a dropped frame keeps the write position";
  // The release must not turn this slot back to filled: its stamp now belongs to the dropped frame
  // 4, while its image still shows frame 2. Readers would otherwise get old pixels under a new
  // time.
  Unhold(1, 1);
  EXPECT_EQ(e->slots.data[1].state, kSlotEmpty) << "a dropped slot stays empty";
  // The write position did not move on the drop, so frame 5 lands in position 1, fills the empty
  // slot again and only then moves iWrite to 0.
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 5, 50), 1);
  EXPECT_EQ(e->slots.data[1].state, kSlotFilled);
  EXPECT_EQ(e->iWrite, 0);
  SLWImage out;
  ASSERT_EQ(ReadFrame(&cache, 1, 0, 0, &out), 1);
  EXPECT_EQ(UniformValue(out), 5);
  EXPECT_FALSE(e->InUse());
}

// A producer that wrote one frame only (a still picture) is read and composed: while the ring
// grows the next write appends, so the image at the write position is delivered too; once the
// ring is full that image is the next one overwritten and is left out.
TEST_F(ContentCacheTest, AStillPictureOfOneFrameIsReadAndComposedUntilTheRingIsFull) {
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 3), 1);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 7, 100), 1);
  SLWImage out;
  ASSERT_EQ(ReadFrame(&cache, 1, 0, 0, &out), 1) << "the newest frame";
  EXPECT_EQ(UniformValue(out), 7);
  ASSERT_EQ(ReadFrame(&cache, 1, 0, 100, &out), 1) << "the frame of a wanted time";
  EXPECT_EQ(UniformValue(out), 7);

  ASSERT_EQ(CreateEntry(&cache, 2, 0, 3), 1);
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 20, 100), 1);
  // Source 2 offers stamps 200 and 100, source 1 only 100. No period is given, so the tolerance
  // comes from the default period and is far larger than the gap of 100; source 2 therefore
  // delivers its newest frame, value 21.
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 21, 200), 1);
  SLWContentSourceArray sources;
  sources.PushBack(Source(1, 0));
  sources.PushBack(Source(2, 0, kArrangeRight));
  SLWImage composite;
  SLWCaptureFormatParam r = Request(kCacheCompose, 0);
  r.pImage = &composite;
  r.pSources = &sources;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1) << r.err;
  ASSERT_EQ(composite.desc.Width, 2 * desc.Width);
  EXPECT_EQ(SLWImage::GetPlane(&composite, 0)->data[0], 7);
  // Byte 8 of the first row is the first pixel to the right of the 8 pixel wide first source, as
  // the frames have one byte per pixel.
  EXPECT_EQ(SLWImage::GetPlane(&composite, 0)->data[desc.Width], 21);

  SLWContentSource source = Source(1, 0);
  ASSERT_EQ(Entry(1)->CollectCandidates(&source, kGenerous), 1);
  EXPECT_EQ(source.qFound, 1);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 8, 200), 1);
  // The third write fills the ring of three and the write position is 0. From here on value 7 in
  // position 0 is the next to be overwritten, so only positions 2 and 1 are offered, newest first.
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 9, 300), 1);
  ASSERT_EQ(Entry(1)->iWrite, 0);
  ASSERT_EQ(Entry(1)->CollectCandidates(&source, kGenerous), 1);
  ASSERT_EQ(source.qFound, 2) << "the full ring's next position is left out";
  EXPECT_EQ(source.candidates[0].iPosition, 2);
  EXPECT_EQ(source.candidates[1].iPosition, 1);
  for (int32_t id : {1, 2}) EXPECT_FALSE(Entry(id)->InUse()) << id;
}

TEST_F(ContentCacheTest, WantedTimesTakeTheOldestTheNewestOrTheNearerOfTwoOlderOnTies) {
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 6), 1);
  // No period in the descriptor: a sixtieth of a second, late window = 1.0 x period.
  const uint64_t base = 10'000'000;
  for (uint8_t i = 0; i < 4; ++i) {
    // The frames 0 to 3 carry the stamps 10, 11, 12 and 13 million. Four frames in a ring of six
    // leave the ring growing, so the frame at the write position can be read as well.
    ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, i, base + i * 1'000'000u), 1);
  }
  SLWContentCacheEntry* e = Entry(1);
  ASSERT_EQ(e->tmPeriod, kDefaultFramePeriod);
  ASSERT_EQ(e->tmLate, kDefaultFramePeriod);
  EXPECT_EQ(e->tmSync, 100000u);
  const uint64_t late = e->tmLate;
  struct Case {
    uint64_t wanted;
    int32_t value;
  };
  // The frame is sought at the wanted time less the late window. An offset of 1500000 aims at 11.5
  // million, halfway between frames 1 and 2, and the tie goes to the older; one unit more picks
  // frame 2. A wanted time of 1 is smaller than the window, so a plain unsigned subtraction would
  // wrap and deliver the newest frame instead of the oldest. 0 asks for the newest.
  for (const Case& c :
       {Case{1, 0}, Case{base + late - 5, 0}, Case{base * 100, 3}, Case{base + late + 1'500'000, 1},
        Case{base + late + 1'500'001, 2}, Case{base + late + 2'000'000, 2}, Case{0, 3}}) {
    SLWImage out;
    ASSERT_EQ(ReadFrame(&cache, 1, 0, c.wanted, &out), 1) << c.wanted;
    EXPECT_EQ(UniformValue(out), c.value) << c.wanted;
  }
  EXPECT_FALSE(e->InUse());
}

TEST_F(ContentCacheTest, TheFirstDescriptorsPeriodSetsTheWindowsAndANewLayoutRecreatesTheImage) {
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 3), 1);
  SLWCaptureFormatParam r = Request(kCacheCreateEntry, 2);
  r.qRing = 3;
  r.fLateFactor = 1.5;
  r.fSyncFactor = 0.6;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  const SLWImageDesc timed = FrameDesc(8, 4, LW_PF_GREY8, 333333);
  ASSERT_EQ(WriteFrame(&cache, 2, 0, timed, 1, 10), 1);
  EXPECT_EQ(Entry(2)->tmPeriod, 333333u);
  // The windows are cut down, not rounded: 333333 x 1.5 = 499999.5 gives 499999, and 333333 x 0.6
  // = 199999.8 gives 199999.
  EXPECT_EQ(Entry(2)->tmLate, 499999u);
  EXPECT_EQ(Entry(2)->tmSync, 199999u);
  // Another size with a new period: the ring image follows and the windows are derived again.
  const SLWImageDesc larger = FrameDesc(16, 2, LW_PF_BGR24, 400000);
  ASSERT_EQ(WriteFrame(&cache, 2, 0, larger, 2, 20), 1);
  ASSERT_EQ(WriteFrame(&cache, 2, 0, larger, 3, 30), 1);
  ASSERT_EQ(WriteFrame(&cache, 2, 0, larger, 4, 40), 1);  // overwrites position 0
  // Position 0 first held an 8 x 4 grey image. Its new width shows that a write with another
  // layout remakes the ring image before copying; otherwise the larger frame would not fit.
  EXPECT_EQ(Entry(2)->ring.data[0]->desc.Width, 16);
  EXPECT_EQ(Entry(2)->tmPeriod, 400000u);
  SLWImage out;
  SLWImageDesc delivered;
  SLWCaptureFormatParam read = Request(kCacheReadImage, 2);
  read.pImage = &out;
  // With pDesc set, a read also reports the layout it delivered, so a consumer notices a size or
  // format change that came with the frame.
  read.pDesc = &delivered;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &read, nullptr), 1);
  EXPECT_EQ(UniformValue(out), 4);
  EXPECT_EQ(delivered.Width, 16);
  EXPECT_EQ(delivered.tImage, LW_PF_BGR24);
}

TEST_F(ContentCacheTest, BadWritesAndReadsChangeNothingAndLeaveNoReader) {
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 4), 1);
  std::vector<uint8_t> bytes(static_cast<size_t>(desc.BytPerBm), 1);
  SLWImageDesc broken = desc;
  // A size of 7 bytes cannot belong to an 8 x 4 image, so the descriptor contradicts itself.
  broken.BytPerBm = 7;
  SLWImageBuffer* wrongSize = new SLWImageBuffer;
  // Only 8 bytes, far fewer than the frame needs. Taking this plane into the ring by a swap would
  // make later reads run past its end.
  ASSERT_EQ(SLWImageBuffer::Alloc(wrongSize, 8, 1, 1), 1);
  SLWImageBuffer* nullBuffer = nullptr;
  struct Case {
    const SLWImageDesc* d;
    void* image;
    int32_t transfer;
  };
  // In turn: no descriptor, no image, a contradictory descriptor, an unknown transfer, a texture
  // transfer, a swap with a plane of the wrong size and a swap with no plane. For a swap, pImage
  // points at the caller's buffer pointer, not at pixels.
  for (const Case& c :
       {Case{nullptr, bytes.data(), kTransferCopy}, Case{&desc, nullptr, kTransferCopy},
        Case{&broken, bytes.data(), 3}, Case{&desc, bytes.data(), 9},
        Case{&desc, bytes.data(), kTransferTexture}, Case{&desc, &wrongSize, kTransferSwap},
        Case{&desc, &nullBuffer, kTransferSwap}}) {
    SLWCaptureFormatParam r = Request(kCacheWriteImage, 1);
    r.pDesc = const_cast<SLWImageDesc*>(c.d);
    r.pImage = c.image;
    r.tTransfer = c.transfer;
    EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
    EXPECT_EQ(r.err, kErrCacheWriteFailed);
  }
  // Every refusal came before the ring grew, so no position was added for a frame that never
  // arrived.
  EXPECT_EQ(Entry(1)->RingSize(), 0);
  // A refused swap leaves the plane with the caller, who must still delete it.
  SLWImageBuffer::Delete(wrongSize);
  int32_t err = 0;
  EXPECT_EQ(WriteFrame(&cache, 9, 0, desc, 1, 1, &err), 0);
  // A missing entry is told apart from a failed write: 21, not 74.
  EXPECT_EQ(err, kErrCacheNotFound);

  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 1, 10), 1);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 2, 20), 1);
  SLWImage out;
  // A cut of no width, one with NaN and one with an infinite edge. The last two need a check of
  // their own, because converting such a value to an integer pixel position is undefined in C++.
  float badCuts[][4] = {{0.5f, 0.f, 0.5f, 1.f}, {NAN, 0.f, 1.f, 1.f}, {0.f, 0.f, INFINITY, 1.f}};
  for (auto& cut : badCuts) {
    SLWCaptureFormatParam r = Request(kCacheReadImage, 1);
    r.pImage = &out;
    r.pCut = cut;
    EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
    EXPECT_EQ(r.err, kErrCacheReadFailed);
  }
  // A swap is accepted for a write but not for a read; delivering a ring plane by swap would put
  // the reader's plane into the ring in its place.
  for (int32_t transfer : {kTransferTexture, kTransferSwap}) {
    SLWCaptureFormatParam r = Request(kCacheReadImage, 1);
    r.pImage = &out;
    r.tTransfer = transfer;
    EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
  }
  SLWCaptureFormatParam r = Request(kCacheReadImage, 1);
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
  EXPECT_EQ(r.err, kErrCacheReadFailed);
  // The refused reads must leave no reader behind. A single forgotten one would keep its slot from
  // being written and the entry from being replaced or deleted.
  EXPECT_FALSE(Entry(1)->InUse());
}

TEST_F(ContentCacheTest, ALockTimeOutFailsTheTransferAndLeavesTheRingAsItWas) {
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 3), 1);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 1, 10), 1);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 2, 20), 1);
  SLWContentCacheEntry* e = Entry(1);
  // The lock is an auto reset event, so this successful wait takes the signal away. Each request
  // below then runs into its short timeout, until Set gives the signal back.
  ASSERT_EQ(e->lock.Wait(kGenerous), 1);  // someone else keeps the entry
  std::vector<uint8_t> bytes(static_cast<size_t>(desc.BytPerBm), 3);
  SLWCaptureFormatParam w = Request(kCacheWriteImage, 1);
  w.pDesc = const_cast<SLWImageDesc*>(&desc);
  w.pImage = bytes.data();
  w.tmStamp = 30;
  w.timeout = 20;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &w, nullptr), 0);
  EXPECT_EQ(w.err, kErrCacheWriteFailed);
  SLWImage out;
  SLWCaptureFormatParam r = Request(kCacheReadImage, 1);
  r.pImage = &out;
  r.timeout = 20;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
  EXPECT_EQ(r.err, kErrCacheReadFailed);
  SLWContentSourceArray sources;
  sources.PushBack(Source(1, 0));
  SLWCaptureFormatParam c = Request(kCacheCompose, 0);
  c.pImage = &out;
  c.pSources = &sources;
  c.timeout = 20;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &c, nullptr), 0);
  // Compose treats a source whose lock it cannot get as one without an image. As this is the only
  // source, nothing is left to compose and the result is 21, while the delete below reports the
  // lock itself with 20.
  EXPECT_EQ(c.err, kErrCacheNotFound);
  SLWCaptureFormatParam del = Request(kCacheDeleteEntry, 1);
  del.timeout = 20;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &del, nullptr), 0);
  EXPECT_EQ(del.err, kErrCacheLockFailed);
  ASSERT_EQ(e->lock.Set(), 1);
  // Still two frames: the write that timed out neither added a position nor changed a slot, and
  // the read after it delivers frame 2, not the refused one with stamp 30.
  EXPECT_EQ(e->RingSize(), 2);
  EXPECT_FALSE(e->InUse());
  ASSERT_EQ(ReadFrame(&cache, 1, 0, 0, &out), 1);
  EXPECT_EQ(UniformValue(out), 2);
}

// A frame whose byte at (x, y) is 10 y + x.
std::vector<uint8_t> PatternBytes(const SLWImageDesc& d) {
  // Zero filled, so padding at the end of a row stays 0. The values name their pixel uniquely
  // while the width is at most 10 and the values fit into a byte, as they do for 8 x 4, where the
  // largest is 37.
  std::vector<uint8_t> bytes(static_cast<size_t>(d.BytPerBm), 0);
  for (int32_t y = 0; y < d.Height; ++y) {
    for (int32_t x = 0; x < d.Width; ++x) bytes[y * d.BytPerLn + x] = uint8_t(10 * y + x);
  }
  return bytes;
}

uint8_t At(const SLWImage& image, int32_t x, int32_t y) {
  return SLWImage::GetPlane(&image, 0)->data[y * image.desc.BytPerLn + x];
}

TEST_F(ContentCacheTest, CutsAndCropsCopyTheirPartAndBottomUpFramesAreStoredTopDown) {
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 3), 1);
  const std::vector<uint8_t> pattern = PatternBytes(desc);
  for (uint64_t stamp : {10u, 20u}) {
    SLWCaptureFormatParam w = Request(kCacheWriteImage, 1);
    w.pDesc = const_cast<SLWImageDesc*>(&desc);
    w.pImage = const_cast<uint8_t*>(pattern.data());
    w.tmStamp = stamp;
    ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &w, nullptr), 1);
  }
  SLWImage out;
  float cut[4] = {0.25f, 0.5f, 0.75f, 2.0f};  // x 2..6, y 2..4 (the end limited to the image)
  SLWCaptureFormatParam r = Request(kCacheReadImage, 1);
  r.pImage = &out;
  r.pCut = cut;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  ASSERT_EQ(out.desc.Width, 4);
  ASSERT_EQ(out.desc.Height, 2);
  // The cut starts at x = 2, y = 2, so its first pixel is 10 x 2 + 2 = 22. Its last pixel (3, 1)
  // comes from x = 5, y = 3, which is 35.
  EXPECT_EQ(At(out, 0, 0), 22);
  EXPECT_EQ(At(out, 3, 1), 35);
  // Crop margins of the first source: left 1, top 1, right 2, bottom 0.
  SLWContentSourceArray sources;
  SLWContentSource s = Source(1, 0);
  s.fCrop = 1;
  s.crop[0] = 1, s.crop[1] = 1, s.crop[2] = 2, s.crop[3] = 0;
  sources.PushBack(s);
  // The cut is taken away so that the crop of the first source decides. The width becomes 8 - 1 -
  // 2 = 5 and the height 4 - 1 - 0 = 3; the corners come from (1, 1) and (5, 3), values 11 and 35.
  r.pCut = nullptr;
  r.pSources = &sources;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  ASSERT_EQ(out.desc.Width, 5);
  ASSERT_EQ(out.desc.Height, 3);
  EXPECT_EQ(At(out, 0, 0), 11);
  EXPECT_EQ(At(out, 4, 2), 35);
  // Margins that leave nothing, or negative ones, do not apply.
  for (auto margins : {std::array<int32_t, 4>{4, 0, 4, 0}, std::array<int32_t, 4>{-1, 0, 0, 0}}) {
    // The array holds its own copy of the source, so the margins must be changed there and not in
    // s. Margins of 4 and 4 use up the full width of 8; the read then succeeds with the whole
    // image instead of failing.
    std::memcpy(sources.data[0].crop, margins.data(), sizeof(margins));
    ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
    EXPECT_EQ(out.desc.Width, 8);
  }
  // A bottom-up frame is flipped into the ring.
  const SLWImageDesc upward = FrameDesc(8, 4, LW_PF_GREY8, 0, 1);
  SLWCaptureFormatParam w = Request(kCacheWriteImage, 1);
  w.pDesc = const_cast<SLWImageDesc*>(&upward);
  w.pImage = const_cast<uint8_t*>(pattern.data());
  w.tmStamp = 30;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &w, nullptr), 1);
  SLWImage flipped;
  ASSERT_EQ(ReadFrame(&cache, 1, 0, 0, &flipped), 1);
  EXPECT_EQ(flipped.desc.tOrientate, 0);
  // Row 0 of the result is the last row of the input, so x = 1 gives 10 x 3 + 1 = 31, and row 3 is
  // the first input row with 1. Readers therefore see one orientation, whichever way a producer
  // delivers.
  EXPECT_EQ(At(flipped, 1, 0), 31);
  EXPECT_EQ(At(flipped, 1, 3), 1);
}

TEST_F(ContentCacheTest, APlaneSwapTradesBuffersWithoutCopying) {
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 2), 1);
  for (uint8_t value : {1, 2, 3}) {
    SLWImageBuffer* buffer = nullptr;
    ASSERT_EQ(SLWImageBuffer::Alloc(buffer = new SLWImageBuffer, desc.BytPerBm, desc.Height, 0), 1);
    std::memset(buffer->data, value, buffer->size);
    // The address of the pixels is kept, because finding the same address in the ring proves that
    // the plane itself moved and nothing was copied.
    uint8_t* bytes = buffer->data;
    SLWImageBuffer* holder = buffer;
    SLWCaptureFormatParam w = Request(kCacheWriteImage, 1);
    w.tTransfer = kTransferSwap;
    w.pDesc = const_cast<SLWImageDesc*>(&desc);
    w.pImage = &holder;
    w.tmStamp = 10u * value;
    ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &w, nullptr), 1);
    EXPECT_NE(holder, buffer) << "the caller gets the ring's old plane back";
    // In the ring of two the values 1, 2 and 3 land in positions 0, 1 and 0. The third swap
    // therefore also covers a position that already held a frame.
    EXPECT_EQ(SLWImage::GetPlane(Entry(1)->ring.data[(value - 1) % 2], 0)->data, bytes);
    // Ownership has changed hands: buffer now belongs to the ring, and the test must delete the
    // plane it got back in holder. Deleting buffer instead would pull the plane away from under
    // the cache.
    SLWImageBuffer::Delete(holder);
  }
  SLWImage out;
  ASSERT_EQ(ReadFrame(&cache, 1, 0, 0, &out), 1);
  EXPECT_EQ(UniformValue(out), 3);
}

TEST_F(ContentCacheTest, ComposePlacesSynchronisedSourcesAndStopsAtAnotherFormat) {
  const SLWImageDesc timed = FrameDesc(4, 2, LW_PF_GREY8, 100);  // tolerance 60
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 6), 1);
  ASSERT_EQ(CreateEntry(&cache, 2, 0, 6), 1);
  ASSERT_EQ(CreateEntry(&cache, 3, 0, 6), 1);
  for (uint8_t i = 0; i < 3; ++i) {
    // Source 1 gets stamps 1000 to 1200 with values 1 to 3, source 2 stamps 1100 to 1300 with
    // values 11 to 13. The shift of one frame makes the newest pair differ by 100, more than the
    // tolerance of 60.
    ASSERT_EQ(WriteFrame(&cache, 1, 0, timed, uint8_t(1 + i), 1000 + 100 * i), 1);
    ASSERT_EQ(WriteFrame(&cache, 2, 0, timed, uint8_t(11 + i), 1100 + 100 * i), 1);
    ASSERT_EQ(WriteFrame(&cache, 3, 0, FrameDesc(4, 2, LW_PF_BGR24, 100), 50, 1000 + 100 * i), 1);
  }
  SLWContentSourceArray sources;
  sources.PushBack(Source(1, 0));
  sources.PushBack(Source(2, 0, kArrangeRight));
  SLWImage out;
  SLWImageDesc delivered;
  SLWCaptureFormatParam r = Request(kCacheCompose, 0);
  r.pImage = &out;
  r.pSources = &sources;
  r.pDesc = &delivered;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1) << r.err;
  ASSERT_EQ(out.desc.Width, 8);
  ASSERT_EQ(out.desc.Height, 2);
  EXPECT_EQ(delivered.Width, 8);
  // Newest stamps 1200 and 1300 lie 100 apart: the second source's older 1200 is in step.
  EXPECT_EQ(At(out, 0, 0), 3);
  EXPECT_EQ(At(out, 4, 1), 12);
  // The working fields of the caller's array are cleared after the compose. A pointer left there
  // would refer to a ring image that is no longer held and may be overwritten at any time.
  EXPECT_EQ(sources.data[0].bLocked, 0);
  EXPECT_EQ(sources.data[1].pImage, nullptr);
  // Below instead of right, and a cut of the right half of the lower source.
  sources.data[1].fArrange = kArrangeBelow;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  EXPECT_EQ(out.desc.Width, 4);
  EXPECT_EQ(out.desc.Height, 4);
  EXPECT_EQ(At(out, 0, 3), 12);
  // The composite is 4 x 4 here, so the cut covers x 2 to 4 and y 3 to 4: two pixels from the last
  // row of the lower source, both 12.
  float cut[4] = {0.5f, 0.75f, 1.f, 1.f};
  r.tOp = kCacheComposeCut;
  r.pCut = cut;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  EXPECT_EQ(out.desc.Width, 2);
  EXPECT_EQ(out.desc.Height, 1);
  EXPECT_EQ(At(out, 1, 0), 12);
  // A second source of another pixel format: the first alone.
  r.tOp = kCacheCompose;
  // Source 3 writes BGR24 while the first source is grey. The composite takes the format of the
  // first source, and the request still succeeds with that source alone, so a caller must look at
  // the delivered size.
  sources.data[1].idSource = 3;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  EXPECT_EQ(out.desc.Width, 4);
  EXPECT_EQ(At(out, 0, 0), 3);
  // Source 3 is checked as well: a source that was looked at but left out of the composite must
  // not remain held.
  for (int32_t id : {1, 2, 3}) EXPECT_FALSE(Entry(id)->InUse()) << id;

  // Empty, missing and unknown sources.
  SLWContentSourceArray none;
  // An empty list gives 5, a missing list 13, and a list whose only source has no entry 21. The
  // last case below, a cut operation without a cut, is again a malformed request with 13.
  r.pSources = &none;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
  EXPECT_EQ(r.err, kErrCacheEmptySources);
  r.pSources = nullptr;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
  EXPECT_EQ(r.err, kErrCacheBadRequest);
  SLWContentSourceArray unknown;
  unknown.PushBack(Source(77, 0));
  r.pSources = &unknown;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
  EXPECT_EQ(r.err, kErrCacheNotFound);
  r.pSources = &sources;
  r.tOp = kCacheComposeCut;
  r.pCut = nullptr;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
  EXPECT_EQ(r.err, kErrCacheBadRequest);
}

TEST_F(ContentCacheTest, RowArrangementsPlaceSourcesAndUnmatchedStampsFallBackToTheNewest) {
  const SLWImageDesc timed = FrameDesc(4, 2, LW_PF_GREY8, 100);
  for (int32_t id = 1; id <= 4; ++id) {
    ASSERT_EQ(CreateEntry(&cache, id, 0, 4), 1);
    for (uint8_t i = 0; i < 3; ++i) {
      // Source 4 runs far ahead of the others: no candidate of it is ever in step.
      const uint64_t stamp = (id == 4 ? 90000 : 1000) + 100 * i;
      ASSERT_EQ(WriteFrame(&cache, id, 0, timed, uint8_t(10 * id + i), stamp), 1);
    }
  }
  struct Case {
    uint32_t arrange;
    int32_t count, width, height;
    std::array<std::array<int32_t, 2>, 4> at;  // top-left corner of each source
  };
  // The frames are 4 x 2. Two per row puts the third source at (0, 2), giving 8 x 4; three per row
  // puts the fourth there, giving 12 x 4. The fourth corner of the first case is filler, as only
  // count corners are checked.
  for (const Case& c : {Case{kArrangeTwoPerRow, 3, 8, 4, {{{0, 0}, {4, 0}, {0, 2}, {0, 0}}}},
                        Case{kArrangeThreePerRow, 4, 12, 4, {{{0, 0}, {4, 0}, {8, 0}, {0, 2}}}}}) {
    SLWContentSourceArray sources;
    for (int32_t i = 0; i < c.count; ++i) sources.PushBack(Source(i + 1, 0, c.arrange));
    SLWImage out;
    SLWCaptureFormatParam r = Request(kCacheCompose, 0);
    r.pImage = &out;
    r.pSources = &sources;
    ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1) << r.err;
    ASSERT_EQ(out.desc.Width, c.width);
    ASSERT_EQ(out.desc.Height, c.height);
    for (int32_t i = 0; i < c.count; ++i) {
      // The newest frame of each source (value 10 id + 2): source 4 is never in step.
      EXPECT_EQ(At(out, c.at[i][0], c.at[i][1]), 10 * (i + 1) + 2) << c.arrange << " " << i;
      // The opposite corner of the 4 x 2 tile, so that the check covers the tile's extent and not
      // only its origin.
      EXPECT_EQ(At(out, c.at[i][0] + 3, c.at[i][1] + 1), 10 * (i + 1) + 2);
    }
  }
  for (int32_t id = 1; id <= 4; ++id) EXPECT_FALSE(Entry(id)->InUse());
}

TEST_F(ContentCacheTest, AWaitTellsItsAgentOncePerBatchAndAKeptSourceCountsForTheNext) {
  auto consumer = MakeAgent("PA_CONSUMER");
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 4), 1);
  ASSERT_EQ(CreateEntry(&cache, 2, 0, 4), 1);
  SLWContentSourceArray sources;
  sources.PushBack(Source(1, 0, kArrangeRight | kArrangeKeepArrived));
  sources.PushBack(Source(2, 0));
  SLWCaptureFormatParam r = Request(kCacheAddWait, 0);
  // Registration needs an agent, its id and sources.
  struct Case {
    LWRunTimeEnvironement::CLWAgent* owner;
    int32_t id;
    SLWContentSourceArray* list;
  };
  SLWContentSourceArray empty;
  // The cases lack the agent, a valid id, the list, and any source in the list. The request is
  // reused for all of them and filled correctly afterwards.
  for (const Case& c : {Case{nullptr, 5, &sources}, Case{consumer.get(), -1, &sources},
                        Case{consumer.get(), 5, nullptr}, Case{consumer.get(), 5, &empty}}) {
    r.pOwner = c.owner;
    r.idOwner = c.id;
    r.pSources = c.list;
    EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 0);
    EXPECT_EQ(r.err, kErrCacheBadRequest);
  }
  r.pOwner = consumer.get();
  r.idOwner = consumer->entityId;
  r.pSources = &sources;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  // An agent has at most one wait. A second one left beside the first would send the agent two
  // messages per batch.
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1) << "replaces";
  EXPECT_EQ(cache.waits.count, 1);

  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 1, 10), 1);
  // Source 1 has now arrived twice, but the batch stays open until source 2 delivers; repeated
  // frames of one source do not stand in for another.
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 2, 20), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 0);
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 3, 20), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 1);
  // Source 1 delivered two frames and keeps counting as arrived: source 2 alone completes.
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 4, 30), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 1);
  // A kept source counts for as many batches as it has delivered frames. Its two frames served the
  // two batches above, so source 2 alone no longer completes one, and the next message comes only
  // with a new frame of source 1.
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 5, 40), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 0);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 6, 40), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 1);

  SLWCaptureFormatParam remove = Request(kCacheRemoveWait, 0);
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &remove, nullptr), 0);
  EXPECT_EQ(remove.err, kErrCacheBadRequest);
  remove.pOwner = consumer.get();
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &remove, nullptr), 1);
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &remove, nullptr), 0);
  EXPECT_EQ(remove.err, kErrCacheNotFound);
  // Both sources deliver again, which would have completed a batch, but without the wait nobody is
  // told.
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 7, 50), 1);
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 7, 50), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 0);
}

// A frame already in the cache when a consumer registers counts for its first batch: a still
// picture written once before (the file loader shows a file's image once) completes the batch
// with the other source's next frame, and a consumer that registers again while every source
// holds a frame is told at once.
TEST_F(ContentCacheTest, FramesWrittenBeforeTheWaitCountForItsFirstBatch) {
  auto consumer = MakeAgent("PA_CONSUMER");
  ASSERT_EQ(CreateEntry(&cache, 1, 0, 4), 1);
  ASSERT_EQ(CreateEntry(&cache, 2, 0, 4), 1);
  ASSERT_EQ(CreateEntry(&cache, 3, 0, 4), 1);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 1, 10), 1);  // the still picture, written once
  SLWContentSourceArray sources;
  sources.PushBack(Source(1, 0, kArrangeRight));
  sources.PushBack(Source(2, 0));
  SLWCaptureFormatParam r = WaitRequest(consumer.get(), &sources);
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 0);
  // Source 1 counted as arrived from the registration on, so this single frame of source 2
  // completes the batch.
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 2, 20), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 1) << "the still picture did not count";
  // The next batch waits for both again.
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 3, 30), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 0);

  // Registering again starts a new wait that looks at the entries afresh. Both hold a frame, so
  // the message is already queued when the request returns, and a consumer must be ready for it by
  // then.
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1) << "replaces";
  EXPECT_EQ(cache.waits.count, 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 1) << "both sources hold a frame";
  ASSERT_EQ(WriteFrame(&cache, 2, 0, desc, 4, 40), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 0);
  ASSERT_EQ(WriteFrame(&cache, 1, 0, desc, 5, 40), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 1);

  // A source whose entry is still empty, or has none, is waited for.
  sources.PushBack(Source(3, 0));
  sources.PushBack(Source(4, 0));
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &r, nullptr), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 0);
  ASSERT_EQ(WriteFrame(&cache, 3, 0, desc, 6, 50), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 0);
  // The wait goes by source keys and not by entry, so an entry created after the registration
  // still takes part in it, and its first frame completes the batch of four.
  ASSERT_EQ(CreateEntry(&cache, 4, 0, 4), 1);
  ASSERT_EQ(WriteFrame(&cache, 4, 0, desc, 7, 60), 1);
  EXPECT_EQ(ReadyMessages(consumer.get()), 1);
}

TEST_F(ContentCacheTest, LookUpByContentIdAndPurgeOfAProducer) {
  auto producer = MakeAgent("IA_CAMERA");
  auto consumer = MakeAgent("PA_CONSUMER");
  SLWCaptureFormatParam c = Request(kCacheCreateEntry, producer->entityId, 1);
  c.idContent = kContentIdFilePlayback;
  c.tKind = 1;
  c.iInfo = 44;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &c, nullptr), 1);
  // Same producer and content id, another source number: a second entry beside the first, so that
  // the look-up below has two matches to choose from.
  c.iSource = 2;
  c.iInfo = 45;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &c, nullptr), 1);
  ASSERT_EQ(CreateEntry(&cache, 3, 0, 4), 1);
  // The source keys are outputs of this operation, so -1 on input is fine and only the content id
  // is checked: -1 is refused with 13, an unknown id gives 21.
  SLWCaptureFormatParam find = Request(kCacheFindContent, -1, -1);
  find.idContent = -1;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &find, nullptr), 0);
  EXPECT_EQ(find.err, kErrCacheBadRequest);
  find.idContent = 12345;
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &find, nullptr), 0);
  EXPECT_EQ(find.err, kErrCacheNotFound);
  find.idContent = kContentIdFilePlayback;
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &find, nullptr), 1);
  EXPECT_EQ(find.idSource, producer->entityId);
  // Of the two matching entries the first in creation order is reported, with its kind and info,
  // so 44 and not 45.
  EXPECT_EQ(find.iSource, 1);
  EXPECT_EQ(find.tKind, 1);
  EXPECT_EQ(find.iInfo, 44);

  SLWContentSourceArray sources;
  sources.PushBack(Source(3, 0));
  SLWCaptureFormatParam wait = WaitRequest(consumer.get(), &sources);
  ASSERT_EQ(SLWContentCache::HandleRequest(&cache, &wait, nullptr), 1);
  // An entry being read stays.
  ASSERT_EQ(WriteFrame(&cache, producer->entityId, 2, desc, 1, 10), 1);
  ASSERT_EQ(WriteFrame(&cache, producer->entityId, 2, desc, 2, 20), 1);
  SLWContentCacheSlot& held = cache.FindEntry(producer->entityId, 2)->slots.data[1];
  // Only the reader count is raised and the state stays filled, which shows that a reader alone is
  // enough to keep an entry from the purge. The reference held points into the entry and must not
  // be used once the second purge has removed it.
  ++held.qReaders;
  EXPECT_EQ(cache.PurgeAgent(producer.get()), 0);
  // The purge does not stop at the entry in use: the producer's other entry went, and the held one
  // and that of id 3 remain. The result 0 tells the caller to try again later.
  EXPECT_EQ(cache.entries.count, 2);
  --held.qReaders;
  EXPECT_EQ(cache.PurgeAgent(producer.get()), 1);
  EXPECT_EQ(cache.entries.count, 1);
  EXPECT_EQ(cache.waits.count, 1);
  EXPECT_EQ(cache.PurgeAgent(consumer.get()), 1);
  EXPECT_EQ(cache.waits.count, 0);
  // Purging the consumer removed its wait but not the entry of id 3 that it waited for, as that
  // belongs to another id.
  EXPECT_EQ(cache.entries.count, 1);
}

TEST(ContentCacheDump, NamesCarryKeysTimeRemainderDurationStateAndPosition) {
  lwos::SYSTEMTIME t{2026, 12, 0, 27, 1, 2, 3, 456};
  lwos::FILETIME ft{};
  ASSERT_TRUE(lwos::SystemTimeToFileTime(&t, &ft));
  // A FILETIME counts units of 100 ns, so 7890 is less than one millisecond (10000 units). It
  // cannot show up in the time part and is printed after it as the remainder.
  const uint64_t stamp = lwos::FileTimeToUint64(ft) + 7890;
  char name[512];
  FormatContentDumpName(name, sizeof(name), "/tmp/x/", 5, 1, stamp, 250, kSlotFilled, 3, true);
  // The trailing _F marks the write position. The folder is put in front as it stands, so it must
  // bring its own separator at the end.
  EXPECT_STREQ(name, "/tmp/x/Cache_5_1__1-2-3-456--7890__250__filled__3_F.bmp");
  FormatContentDumpName(name, sizeof(name), "", 5, 0, stamp, 0, kSlotEmpty, 0, false);
  EXPECT_STREQ(name, "Cache_5_0__1-2-3-456--7890__0__empty__0.bmp");
  // Empty and filled have names of their own; a slot being written is printed as "unknown".
  FormatContentDumpName(name, sizeof(name), "", 5, 0, stamp, 0, kSlotWriting, 0, false);
  EXPECT_STREQ(name, "Cache_5_0__1-2-3-456--7890__0__unknown__0.bmp");
}

TEST(ContentCacheDump, EveryRingImageIsWrittenUnderTheSavePath) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("lw_cache_dump_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  char saved[sizeof(GlobalDefaultSavePath)];
  std::memcpy(saved, GlobalDefaultSavePath, sizeof(saved));
  // The save path is a global of the whole process, so it is saved first and put back right after
  // the dump. The added slash is needed because the dump uses the path as a plain prefix.
  std::snprintf(GlobalDefaultSavePath, sizeof(GlobalDefaultSavePath), "%s/", folder.c_str());
  SLWContentCache cache;
  ASSERT_EQ(CreateEntry(&cache, 4, 2, 3), 1);
  const SLWImageDesc d = FrameDesc(8, 4, LW_PF_BGR24);
  ASSERT_EQ(WriteFrame(&cache, 4, 2, d, 1, 10), 1);
  ASSERT_EQ(WriteFrame(&cache, 4, 2, d, 2, 20), 1);
  SLWCaptureFormatParam dump = Request(kCacheDumpBitmaps, 0);
  EXPECT_EQ(SLWContentCache::HandleRequest(&cache, &dump, nullptr), 1);
  std::memcpy(GlobalDefaultSavePath, saved, sizeof(saved));
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
  // A directory is listed in no particular order. After sorting, the frame with stamp 10 comes
  // first: both names show the same clock time and differ from the remainder on, 10 against 20.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind("Cache_4_2__", 0), 0u);
  // With two frames the ring of three still grows and its write position is 0, so the first image
  // carries the _F mark and the second does not. There is no third file, as the third position has
  // no image yet.
  EXPECT_NE(names[0].find("__filled__0_F.bmp"), std::string::npos) << names[0];
  EXPECT_NE(names[1].find("__filled__1.bmp"), std::string::npos) << names[1];
  fs::remove_all(folder);
}

}  // namespace
}  // namespace lw
