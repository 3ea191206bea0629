/*
 * Checks the spreading of one row conversion over a pool of threads against the same conversion
 * done in a single call. The fixture supplies a device from an offscreen context and a pool that a
 * test starts itself. The first test takes one pool through start, dispatch, refusals and stop,
 * and its steps must stay in that order because each works on the state the previous ones left.
 * The second compares uploads through two whole render contexts. The last needs neither device nor
 * threads and checks FillBand and the half-float conversions by value.
 */
#include "core/output/render/texture_fill_workers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/fill_band.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/render_texture_upload.h"
#include "core/runtime/base/d3d_matrix.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"

namespace lw {
namespace {

// A source row is 7 pixels of 12 bytes plus 4, so 88 bytes; a destination row is 7 pixels of 8
// bytes plus 8, so 64. Both pitches exceed the packed width, so code that ignored a pitch would
// shift the rows and fail the comparison.
constexpr int32_t kPixels = 7;
constexpr int32_t kSrcPitch = kPixels * 12 + 4;  // padded rows
constexpr int32_t kDstPitch = kPixels * 8 + 8;

// The values step by 31 from row to row while x stays below 21, so no two components are equal and
// a misplaced band shows. The one padding float of each row keeps -7, which no pixel has.
std::vector<float> FloatRows(int32_t rows) {
  std::vector<float> src(static_cast<size_t>(kSrcPitch / 4) * rows, -7.0f);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < kPixels * 3; ++x) {
      src[static_cast<size_t>(y) * (kSrcPitch / 4) + x] = 0.01f * static_cast<float>(y * 31 + x);
    }
  }
  return src;
}

class FillWorkersTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests can use context.pDevice
  // unchecked.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context));
  }
  // The workers were started for the context's device, so they stop before it is released.
  void TearDown() override {
    pool.Reset();
    context.Release();
  }
  SLWDxRenderContext context;
  SLWFillPool pool;
};

TEST_F(FillWorkersTest, TenRowsOverFourWorkersGiveBandsOfThreeThreeTwoTwoAsOneBandWould) {
  EXPECT_EQ(StartFillWorkers(nullptr, &pool, 4, 1000), 0);
  EXPECT_EQ(StartFillWorkers(context.pDevice, &pool, 0, 1000), 0);
  ASSERT_EQ(StartFillWorkers(context.pDevice, &pool, 4, 5000), 1);
  EXPECT_EQ(pool.bActive, 1);
  EXPECT_EQ(pool.workerCount, 4);
  EXPECT_EQ(StartFillWorkers(context.pDevice, &pool, 4, 1000), 0) << "already active";
  const std::vector<float> src = FloatRows(10);
  // Equal filler in both buffers lets the comparison cover the 8 padding bytes of each row too.
  std::vector<uint8_t> spread(kDstPitch * 10, 0xAB), single(kDstPitch * 10, 0xAB);
  // The key equals the first pixel of row 0 and no other, so it takes effect in the first worker's
  // band alone.
  const float key[4] = {src[0], src[1], src[2], 0.5f};
  ASSERT_EQ(DispatchFillJob(10, spread.data(), &pool, 4, kDstPitch, kPixels, src.data(), 6,
                            kSrcPitch, key),
            1);
  ASSERT_EQ(FillBand(kSrcPitch, 10, single.data(), 4, kDstPitch, src.data(), 6, kPixels, key), 1);
  EXPECT_EQ(spread, single);
  // The job blocks still hold their last band after the dispatch. 10 rows over 4 workers are 2
  // each with 2 left over, which go to the first two.
  std::vector<int32_t> bands;
  for (SLWFillWorker* w = pool.workers; w != nullptr; w = w->next) {
    bands.push_back(w->core->job.endRow - w->core->job.firstRow);
  }
  EXPECT_EQ(bands, (std::vector<int32_t>{3, 3, 2, 2}));

  // Fewer rows than workers: -1, nothing written.
  std::vector<uint8_t> untouched(kDstPitch * 3, 0xAB);
  EXPECT_EQ(DispatchFillJob(3, untouched.data(), &pool, 4, kDstPitch, kPixels, src.data(), 6,
                            kSrcPitch, nullptr),
            -1);
  EXPECT_EQ(untouched, std::vector<uint8_t>(kDstPitch * 3, 0xAB));
  // Missing arguments.
  EXPECT_EQ(
      DispatchFillJob(10, nullptr, &pool, 4, kDstPitch, kPixels, src.data(), 6, kSrcPitch, nullptr),
      0);
  EXPECT_EQ(
      DispatchFillJob(10, spread.data(), &pool, 4, kDstPitch, kPixels, nullptr, 6, 0, nullptr), 0);
  EXPECT_EQ(DispatchFillJob(0, spread.data(), &pool, 4, kDstPitch, kPixels, src.data(), 6,
                            kSrcPitch, nullptr),
            0);
  // A busy worker (its done event not signalled) refuses the dispatch.
  pool.waitTimeout = 20;
  lwos::ResetEvent(pool.workers->next->core->doneEvent);
  EXPECT_EQ(DispatchFillJob(10, spread.data(), &pool, 4, kDstPitch, kPixels, src.data(), 6,
                            kSrcPitch, nullptr),
            0);
  // No band is running that would signal this manual-reset event, so the test has to set it again
  // itself.
  lwos::SetEvent(pool.workers->next->core->doneEvent);
  // Stopped, every thread ends by the stop event.
  std::vector<lwos::HANDLE> threads;
  // The duplicated handles outlive the records that Reset frees, so the exit codes can still be
  // read: 0 after the stop event, 76 for an abandoned thread.
  for (SLWFillWorker* w = pool.workers; w != nullptr; w = w->next) {
    threads.push_back(lwos::DuplicateHandle(w->thread));
  }
  pool.Reset();
  EXPECT_EQ(pool.bActive, 0);
  for (lwos::HANDLE t : threads) {
    uint32_t code = 1;
    EXPECT_TRUE(lwos::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 0u);
    lwos::CloseHandle(t);
  }
  EXPECT_EQ(DispatchFillJob(10, spread.data(), &pool, 4, kDstPitch, kPixels, src.data(), 6,
                            kSrcPitch, nullptr),
            0)
      << "inactive";
}

// Uploads one 9 x 7 image through a context with three workers and through the fixture's context;
// the texels read back must be the same.
TEST_F(FillWorkersTest, ARenderContextAskedForWorkersConvertsUploadsThroughThem) {
  SLWDxRenderContext withWorkers;
  withWorkers.param.qTexFillThreads = 3;
  withWorkers.param.tmOutAccessDefault = 5000;
  ASSERT_EQ(withWorkers.Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(withWorkers.bFillWorkers, 1);
  EXPECT_EQ(withWorkers.fillPool.workerCount, 3);
  SLWTextureDesc desc;
  desc.Reset();
  ASSERT_EQ(SLWTextureDesc::Describe(0, &desc, 1, 4, 0, nullptr, 1), 1);
  std::vector<uint8_t> bgr(9 * 3 * 7);
  // Multiplying by 7 modulo 256 gives all 189 bytes a different value, so swapped pixels or rows
  // cannot pass.
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 7);
  SLWRenderTexture a, b;
  ASSERT_EQ(CreateRenderTexture(&withWorkers, &desc, 9, 7, 0, &a), 1);
  ASSERT_EQ(LoadSurfaceFromImage(nullptr, &a, &withWorkers, bgr.data(), 0, 27), 1);
  std::vector<uint32_t> spread(63), single(63);
  ASSERT_TRUE(a.texture->ReadRows(spread.data(), 36));
  // The texture goes before the context it was created with.
  a.Clear();
  withWorkers.Release();
  EXPECT_EQ(withWorkers.fillPool.bActive, 0);
  ASSERT_TRUE(context.pDevice->MakeCurrent());
  ASSERT_EQ(CreateRenderTexture(&context, &desc, 9, 7, 0, &b), 1);
  ASSERT_EQ(LoadSurfaceFromImage(nullptr, &b, &context, bgr.data(), 0, 27), 1);
  ASSERT_TRUE(b.texture->ReadRows(single.data(), 36));
  EXPECT_EQ(spread, single);
  // The last texel of the 63: the source has three bytes a pixel and no alpha, so the result must
  // be opaque.
  EXPECT_EQ(single[62] >> 24, 0xFFu);
}

// Two pixels of three floats (24 bytes) become two of four halves (16 bytes), so halves 3 and 7
// are the alphas. The way back drops them, and entries 4 and 5 are the second pixel's 2 and -1.
TEST(FillBandTest, HalfFloatPairsAndTheColourKey) {
  const float rgb[6] = {0.25f, 0.5f, 1.0f, 0.0f, 2.0f, -1.0f};
  uint16_t halves[8] = {};
  const float key[4] = {0.25f, 0.5f, 1.0f, 0.125f};
  ASSERT_EQ(FillBand(24, 1, halves, 4, 16, rgb, 6, 2, key), 1);
  float back[3] = {};
  d3d::Float16To32Array(back, halves, 3);
  EXPECT_EQ(back[0], 0.25f);
  EXPECT_EQ(back[2], 1.0f);
  d3d::Float16To32Array(back, halves + 3, 1);
  EXPECT_EQ(back[0], 0.125f) << "the keyed pixel takes the key's alpha";
  d3d::Float16To32Array(back, halves + 7, 1);
  EXPECT_EQ(back[0], 1.0f) << "the others alpha 1";
  float wide[6] = {};
  ASSERT_EQ(FillBand(16, 1, wide, 6, 24, halves, 4, 2, nullptr), 1);
  EXPECT_EQ(wide[4], 2.0f);
  EXPECT_EQ(wide[5], -1.0f);
  EXPECT_EQ(FillBand(16, 1, wide, 46, 24, halves, 45, 2, nullptr), 0) << "unsupported pair";
  EXPECT_EQ(FillBand(16, 0, wide, 6, 24, halves, 4, 2, nullptr), 0);
  EXPECT_EQ(FillBand(16, 1, nullptr, 6, 24, halves, 4, 2, nullptr), 0);
  // Rounding to nearest even, overflow to infinity, subnormals.
  const float edge[4] = {65520.0f, 1.0f + 1.0f / 2048.0f, 5.9604645e-8f, -0.0f};
  uint16_t h[4] = {};
  d3d::Float32To16Array(h, edge, 4);
  // 65520 lies halfway between 65504, the largest half, and 65536, so it becomes infinity. 1 +
  // 1/2048 lies halfway between two halves and takes the even one, 1. The third value is 2^-24,
  // the smallest subnormal, and minus zero keeps its sign bit.
  EXPECT_EQ(h[0], 0x7C00);
  EXPECT_EQ(h[1], 0x3C00);
  EXPECT_EQ(h[2], 0x0001);
  EXPECT_EQ(h[3], 0x8000);
}

}  // namespace
}  // namespace lw
