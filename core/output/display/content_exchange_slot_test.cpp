/*
 * Exercises the exchange slot and the texture uploads beneath it on an offscreen context, reading
 * texels back to see what really arrived. The first test follows one slot from opening through a
 * picture, a fill and a lock to its reset. The second hands a frame in from another thread and
 * copies it between slots. The third leaves slots aside and drives the job's content textures,
 * crops and fitting directly.
 */
#include "core/output/display/content_exchange_slot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/render_texture_upload.h"

namespace lw {
namespace {

class ExchangeSlotTest : public ::testing::Test {
 protected:
  // A fatal assertion inside a helper only returns from that helper; this macro also stops SetUp,
  // so no test runs on a half-made context.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context));
  }
  // Runs after a failed assertion too. The textures of slot and job go before the context they
  // were made with, and the slot may arrive here already reset or never opened.
  void TearDown() override {
    ResetExchangeSlot(&slot);
    ReleaseExchangeSlot(&slot);
    SLWRenderJob::Clear(&job);
    context.Release();
  }
  // Fills each byte alike, so a 32-bit texel reads back the same whatever its channel order: 0x5A
  // gives 0x5A5A5A5A. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  SLWImage Image(int32_t w, int32_t h, int32_t format, uint8_t fill) {
    SLWImage image;
    SLWImageDesc desc;
    EXPECT_EQ(SLWImageDesc::Set(&desc, nullptr, w, h, format, 1, 0, 0, 0), 1);
    EXPECT_EQ(SLWImage::Create(&image, &desc, 1), 1);
    std::memset(SLWImage::GetFirstPlane(&image)->data, fill, SLWImage::GetFirstPlane(&image)->size);
    return image;
  }
  SLWDxRenderContext context;
  SLWContentExchangeSlot slot;
  SLWRenderJob job;
};

TEST_F(ExchangeSlotTest, OwnerAndFillerRulesAndAFillReachingTheTexture) {
  SLWRenderJob* out = nullptr;
  EXPECT_EQ(SLWContentExchangeSlot::Acquire(7, 100, &slot, &out), -1) << "not open";
  // Class 9 and aspect -1 lie outside the accepted ranges, and the next two checks show them
  // clamped to 4 and 0.
  ASSERT_EQ(SLWContentExchangeSlot::Open(&slot, &context, 7, 9, -1.0f), 1);
  EXPECT_EQ(slot.vendorClass, 4);
  EXPECT_EQ(slot.targetAspect, 0.0f);
  EXPECT_EQ(SLWContentExchangeSlot::Open(&slot, &context, 7, 0, 1.0f), 0) << "already open";
  EXPECT_EQ(SLWContentExchangeSlot::Acquire(8, 100, &slot, &out), -1) << "another owner";
  EXPECT_EQ(SLWContentExchangeSlot::Release(&slot, 8), -1);
  EXPECT_EQ(SLWContentExchangeSlot::SetClearFlag(8, 100, &slot, 1), -1);
  ASSERT_EQ(SLWContentExchangeSlot::SetClearFlag(7, 100, &slot, 1), 1);
  EXPECT_EQ(slot.bClearOnCreate, 1);
  // No content texture yet: nothing to fill.
  int32_t pitch = 0, tImage = 0, rect[4] = {};
  uint8_t* bits = nullptr;
  // This call takes the gate before it finds no texture and must give it back, or the upload below
  // would time out. The next call fails earlier, on filler id 0.
  EXPECT_EQ(SLWContentExchangeSlot::BeginFill(&slot, &pitch, &bits, &tImage, rect, 3, 100), -2);
  EXPECT_EQ(SLWContentExchangeSlot::BeginFill(&slot, &pitch, &bits, &tImage, rect, 0, 100), -2);
  const SLWImage image = Image(6, 4, 1, 0x10);
  ASSERT_EQ(UploadImageToTexture(100, &slot, &image.desc, SLWImage::GetFirstPlane(&image)->data, 0,
                                 0, 0.0f, 11, 12),
            1);
  EXPECT_EQ(slot.job.TextureCount(), 0) << "the rows wait for the output's acquire";
  // The first Acquire after the upload creates the texture and stores the words 11 and 12 in it.
  ASSERT_EQ(SLWContentExchangeSlot::Acquire(7, 100, &slot, &out), 1);
  EXPECT_EQ(slot.job.Texture(0)->userWord1, 11);
  EXPECT_EQ(SLWContentExchangeSlot::Release(&slot, 7), 1);
  ASSERT_EQ(SLWContentExchangeSlot::BeginFill(&slot, &pitch, &bits, &tImage, rect, 3, 100), 1);
  // Six pixels of 4 bytes make 24 bytes a row; with 4 rows the memset below writes all 96 bytes
  // handed out.
  EXPECT_EQ(pitch, 24);
  EXPECT_EQ(tImage, 1);
  EXPECT_EQ(rect[2], 6);
  EXPECT_EQ(rect[3], 4);
  std::memset(bits, 0x7F, static_cast<size_t>(pitch) * 4);
  // The gate is taken by the filler; the output waits.
  EXPECT_EQ(SLWContentExchangeSlot::Acquire(7, 10, &slot, &out), 0);
  EXPECT_EQ(SLWContentExchangeSlot::EndFill(4, &slot, 1, 2), -2) << "another filler";
  // A refused EndFill changes nothing: the rows are still handed out and filler 3 can still
  // finish.
  EXPECT_EQ(slot.bLocked, 1);
  ASSERT_EQ(SLWContentExchangeSlot::EndFill(3, &slot, 21, 22), 1);
  EXPECT_EQ(slot.job.Texture(0)->userWord2, 22);
  ASSERT_EQ(SLWContentExchangeSlot::Acquire(7, 100, &slot, &out), 1);
  EXPECT_EQ(out, &slot.job);
  // Six by four pixels are 24 texels, and index 23 is the last one, so an upload that stopped
  // short would show.
  std::vector<uint32_t> texels(24);
  ASSERT_TRUE(out->Texture(0)->texture->ReadRows(texels.data(), 24));
  EXPECT_EQ(texels[23], 0x7F7F7F7Fu) << "the written rows reached the texture";
  EXPECT_EQ(SLWContentExchangeSlot::Release(&slot, 7), 1);
  // Locked for direct writing, then reset: everything goes, kind word 4.
  ASSERT_EQ(LockSlotContentTexture(&slot, &pitch, &bits, &tImage, 8, 8, 1, 5, 1, 0, 0.0f, 100), 1);
  EXPECT_EQ(slot.value, 5);
  // The lock above still holds the gate. Getting -2 and not the time-out's 0 shows that value 0 is
  // refused before any wait.
  EXPECT_EQ(LockSlotContentTexture(&slot, &pitch, &bits, &tImage, 8, 8, 1, 0, 1, 0, 0.0f, 10), -2);
  // Reset is called with the gate still taken and the rows handed out, and has to end both.
  ResetExchangeSlot(&slot);
  EXPECT_EQ(slot.kindWord, 4);
  EXPECT_EQ(slot.ownerId, 0);
  EXPECT_EQ(slot.bLocked, 0);
  EXPECT_EQ(slot.job.TextureCount(), 0);
  EXPECT_EQ(slot.gate.event, nullptr);
  // The arguments that worked before now give -1, because the reset cleared the render context.
  EXPECT_EQ(LockSlotContentTexture(&slot, &pitch, &bits, &tImage, 8, 8, 1, 5, 1, 0, 0.0f, 10), -1);
  EXPECT_EQ(UploadImageToTexture(100, &slot, &image.desc, SLWImage::GetFirstPlane(&image)->data, 0,
                                 0, 0.0f, 0, 0),
            -1);
}

// A frame handed in on a thread without the device reaches the texture at the output's acquire;
// its copies go into further slots of the same pixel format only, each under its gate.
TEST_F(ExchangeSlotTest, AFrameFromAnotherThreadAndItsCopiesIntoFurtherSlots) {
  // These slots are local, so TearDown does not reach them; they are reset at the end of the test,
  // while the context still exists.
  SLWContentExchangeSlot second, third;
  ASSERT_EQ(SLWContentExchangeSlot::Open(&slot, &context, 7, 4, 0.0f), 1);
  ASSERT_EQ(SLWContentExchangeSlot::Open(&second, &context, 8, 4, 0.0f), 1);
  ASSERT_EQ(SLWContentExchangeSlot::Open(&third, &context, 9, 4, 0.0f), 1);
  // Both slots are open here, so the -1 comes from the missing picture.
  EXPECT_EQ(CopySlotPicture(100, &slot, &second), -1) << "nothing handed in yet";
  const SLWImage image = Image(6, 4, LW_PF_BGRA32, 0x5A);
  int uploaded = 0, copied = 0;
  // The copy runs before any Acquire, so it takes the waiting rows and not a texture. The results
  // are plain ints, which is enough because they are read only after join.
  std::thread sender([&]() {
    uploaded = UploadImageToTexture(100, &slot, &image.desc, SLWImage::GetFirstPlane(&image)->data,
                                    0, 0, 0.0f, 3, 4);
    copied = CopySlotPicture(100, &slot, &second);
  });
  sender.join();
  ASSERT_EQ(uploaded, 1);
  ASSERT_EQ(copied, 1);
  // Each slot goes with the owner id it was opened with, as Acquire refuses any other. The second
  // slot must show the same texels and words as the first.
  for (auto [s, owner] : {std::pair{&slot, 7}, std::pair{&second, 8}}) {
    SLWRenderJob* out = nullptr;
    ASSERT_EQ(SLWContentExchangeSlot::Acquire(owner, 100, s, &out), 1);
    ASSERT_NE(out->Texture(0), nullptr);
    std::vector<uint32_t> texels(24);
    ASSERT_TRUE(out->Texture(0)->texture->ReadRows(texels.data(), 24));
    EXPECT_EQ(texels[23], 0x5A5A5A5Au) << owner;
    EXPECT_EQ(out->Texture(0)->userWord2, 4) << owner;
    EXPECT_EQ(SLWContentExchangeSlot::Release(s, owner), 1);
  }
  // A slot showing another pixel format stops the copies; a held gate gives its result.
  const SLWImage grey = Image(6, 4, LW_PF_GREY8, 0x11);
  // The third slot is never acquired, so its grey format is known only from the waiting picture,
  // and that alone must stop the copy.
  ASSERT_EQ(UploadImageToTexture(100, &third, &grey.desc, SLWImage::GetFirstPlane(&grey)->data, 0,
                                 0, 0.0f, 0, 0),
            1);
  EXPECT_EQ(CopySlotPicture(100, &slot, &third), 0);
  EXPECT_EQ(third.pictureDesc.tImage, LW_PF_GREY8) << "left as it was";
  SLWRenderJob* held = nullptr;
  ASSERT_EQ(SLWContentExchangeSlot::Acquire(8, 100, &second, &held), 1);
  // Both slots hold the same pixel format, so this 0 can only come from waiting on the second
  // slot's gate. The first slot's gate is taken before that and given back.
  EXPECT_EQ(CopySlotPicture(10, &slot, &second), 0) << "the time-out's result";
  EXPECT_EQ(SLWContentExchangeSlot::Release(&second, 8), 1);
  ResetExchangeSlot(&second);
  ResetExchangeSlot(&third);
}

TEST_F(ExchangeSlotTest, ContentTexturesTheirCompanionsAndRegions) {
  SLWTextureDesc desc;
  desc.Reset();
  // Kind 3: a staging texture in system memory beside the content texture.
  ASSERT_EQ(SLWTextureDesc::Describe(3, &desc, 1, 4, 0, nullptr, 1), 1);
  ASSERT_EQ(CreateJobContentTexture(&context, &desc, 10, 6, 0, &job), 1);
  EXPECT_EQ(job.tKind, 2);
  EXPECT_EQ(job.Texture(0)->tConvert, 3);
  ASSERT_EQ(job.TextureCount(), 2);
  EXPECT_EQ(job.Texture(1)->desc.pool, kPoolSystemMemory);
  // Asking again for the same size and kind must keep this very texture, yet set the sub-rectangle
  // back: the 0.5 written below returns to 1.0.
  SLWDeviceTexture* kept = job.Texture(0)->texture;
  job.Texture(0)->subRect[2] = 0.5f;
  ASSERT_EQ(CreateJobContentTexture(&context, &desc, 10, 6, 0, &job), 1);
  EXPECT_EQ(job.Texture(0)->texture, kept) << "kept";
  EXPECT_EQ(job.Texture(0)->subRect[2], 1.0f);
  const SLWImage image = Image(10, 6, 1, 0x33);
  ASSERT_EQ(UploadImageToJob(nullptr, &context, &job, &image.desc,
                             SLWImage::GetFirstPlane(&image)->data, 0, 0, nullptr, 0, 0),
            1);
  uint32_t texel = 0;
  // Ten by six pixels are 60 texels with 40 bytes a row, and index 59 is the last.
  std::vector<uint32_t> texels(60);
  ASSERT_TRUE(job.Texture(0)->texture->ReadRows(texels.data(), 40));
  texel = texels[59];
  EXPECT_EQ(texel, 0x33333333u) << "through the staging texture";
  // Kind 1: a surface companion.
  ASSERT_EQ(SLWTextureDesc::Describe(1, &desc, 1, 4, 0, nullptr, 1), 1);
  // Same size as before but another kind, so the job's texture must change from conversion 3 to 1.
  ASSERT_EQ(CreateJobContentTexture(&context, &desc, 10, 6, 0, &job), 1);
  EXPECT_EQ(job.Texture(0)->tConvert, 1);
  EXPECT_NE(job.Texture(0)->surface, nullptr);
  EXPECT_EQ(job.Texture(0)->tImageSurface, 1);
  const SLWImage other = Image(10, 6, 1, 0x5A);
  ASSERT_EQ(UploadImageToJob(nullptr, &context, &job, &other.desc,
                             SLWImage::GetFirstPlane(&other)->data, 0, 0, nullptr, 0, 0),
            1);
  ASSERT_TRUE(job.Texture(0)->texture->ReadRows(texels.data(), 40));
  EXPECT_EQ(texels[0], 0x5A5A5A5Au) << "through the surface";
  // Kind 5: a packed-row texture as wide as a row's 32-bit words (24-bit, 1001 pixels: 751).
  ASSERT_EQ(SLWTextureDesc::Describe(5, &desc, 0, 4, 0, nullptr, 0), 1);
  // A row of 1001 pixels at 3 bytes is 3003 bytes, or 750.75 words of 4 bytes, rounded up to 751.
  ASSERT_EQ(CreateJobContentTexture(&context, &desc, 1001, 4, 0, &job), 1);
  ASSERT_EQ(job.TextureCount(), 2);
  EXPECT_EQ(job.Texture(0)->tConvert, 5);
  EXPECT_EQ(job.Texture(1)->contentWidth, 751.0f);

  // Regions: a YUV crop starting at column 5 starts at 4, one column wider.
  SLWImage yuv = Image(16, 8, 17, 0x80);
  const float crop[4] = {5, 2, 9, 6};
  ASSERT_EQ(UploadImageRegionToJob(&yuv, &context, &job, &yuv.desc, crop, 2.0f, 0, nullptr, 0, 0),
            1);
  // From column 4 to 9 are 5 columns, and the 6 expected is the next even number. The height stays
  // 6 - 2 = 4.
  EXPECT_EQ(job.Texture(0)->contentWidth, 6.0f);
  EXPECT_EQ(job.Texture(0)->contentHeight, 4.0f);
  // The placement uses the column asked for, 5 of 16, not the column 4 where the upload starts.
  EXPECT_FLOAT_EQ(job.Texture(0)->subRect[0], 5.0f / 16.0f) << "placed where the crop is";
  // Refused: bytes that differ from the descriptor, formats above 17, a crop outside the image.
  SLWImageDesc lying = yuv.desc;
  // Only the descriptor changes, not the image, so the two disagree by 2 bytes.
  lying.BytPerBm += 2;
  EXPECT_EQ(UploadImageRegionToJob(&yuv, &context, &job, &lying, crop, 2.0f, 0, nullptr, 0, 0), 0);
  SLWImageDesc above = yuv.desc;
  above.tImage = 18;
  EXPECT_EQ(UploadImageRegionToJob(&yuv, &context, &job, &above, nullptr, 1.0f, 0, nullptr, 0, 0),
            0);
  // The image is 16 x 8, so this crop shares no pixel with it.
  const float outside[4] = {40, 40, 50, 50};
  EXPECT_EQ(
      UploadImageRegionToJob(&yuv, &context, &job, &yuv.desc, outside, 2.0f, 0, nullptr, 0, 0), 0);
  // The whole image, fitted.
  SLWImage whole = Image(8, 4, 1, 0x44);
  ASSERT_EQ(
      UploadImageRegionToJob(&whole, &context, &job, &whole.desc, nullptr, 1.0f, 0, nullptr, 0, 0),
      1);
  // An 8 x 4 image has aspect 2. In a target of aspect 1 it fills the width and half the height,
  // leaving a quarter free above and below.
  EXPECT_FLOAT_EQ(job.Texture(0)->subRect[1], 0.25f) << "letter-boxed";
  SLWRenderTexture rt;
  EXPECT_EQ(UploadImageFitted(&whole.desc, &rt, &context, SLWImage::GetFirstPlane(&whole)->data,
                              SLWImage::GetFirstPlane(&whole)->size, 1.0f, 0, 0.0f),
            1);
  // Three bytes cannot hold 8 x 4 pixels of 4 bytes, which need 128, so the size check must refuse
  // the same call that worked above.
  EXPECT_EQ(UploadImageFitted(&whole.desc, &rt, &context, SLWImage::GetFirstPlane(&whole)->data, 3,
                              1.0f, 0, 0.0f),
            0);
}

}  // namespace
}  // namespace lw
