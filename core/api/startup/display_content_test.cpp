// Display content sources and their notification, the warp/blend set form, input-stream images
// of each pixel-format family, and thumbnails.
#include "core/api/startup/display_content.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/agents/data_set_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/input_images.h"
#include "core/api/exports/thumbnail_exports.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/display_content_summary.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 5000;

// Reads a 32-bit value at any byte offset of a buffer, without asking for alignment.
int32_t Word(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// A hidden window of the test thread, and the WM_LW_PROGRESS messages it received.
class ProgressWindow {
 public:
  ProgressWindow() {
    lwos::WNDCLASS wc{};
    // The default procedure is enough, since the test takes its messages straight from the queue
    // and does not dispatch them.
    wc.lpfnWndProc = &lwos::DefWindowProc;
    wc.hInstance = lwos::GetModuleHandle(nullptr);
    wc.lpszClassName = "LWContentTest";
    lwos::RegisterClass(&wc);
    window = lwos::CreateWindowEx(0, "LWContentTest", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr);
  }
  // The window goes first, because a window class cannot be unregistered while a window of it
  // exists.
  ~ProgressWindow() {
    lwos::DestroyWindow(window);
    lwos::UnregisterClass("LWContentTest", lwos::GetModuleHandle(nullptr));
  }
  // Empties the queue of progress messages without waiting, so a second call returns only what was
  // posted since the first. It must run on the thread that created the window, as posted messages
  // go to that thread's queue.
  std::vector<lwos::WPARAM> Received() {
    std::vector<lwos::WPARAM> got;
    lwos::MSG msg;
    while (
        lwos::PeekMessage(&msg, window, lw::WM_LW_PROGRESS, lw::WM_LW_PROGRESS, lwos::PM_REMOVE)) {
      got.push_back(msg.wParam);
    }
    return got;
  }
  lwos::HWND window = nullptr;
};

class DisplayContentTest : public testing::DataSetTest {
 protected:
  lw::SLWFrontendObject& f = core.frontend;
  lw::SLWUMA_GUICtrlData block;
  void TearDown() override { block.Free(); }

  // Builds n content records back to back, 512 bytes each. Record i is 100 * (i + 1) wide and 50
  // high and has a single letter from A on as its name, so the second one can be told by its width
  // of 200.
  static std::vector<uint8_t> Records(int n) {
    std::vector<uint8_t> bytes(512 * size_t(n), 0);
    for (int i = 0; i < n; ++i) {
      lw::SLWDisplayContentSource source{};
      source.fFlags = lw::kContentSize | lw::kContentName;
      source.size[0] = 100 * (i + 1);
      source.size[1] = 50;
      source.name[0] = u'A' + i;
      lw::SLWDisplayContentEntry entry;
      lw::FillDisplayContentEntry(&entry, &source);
      std::memcpy(bytes.data() + 512 * i, &entry, 512);
    }
    return bytes;
  }
};

// Follows one source from being set, through two additions, to the fetched block, and then checks
// which targets receive a message. The two additions differ in the notify argument, so the first
// must post exactly one message and the second none.
TEST_F(DisplayContentTest, SourcesCollectRecordsAndTellOnlyModeOneTargets) {
  ProgressWindow window;
  lw::SLWContentNotifyTarget byMessage;
  byMessage.enabled = 1;
  byMessage.mode = 1;
  ASSERT_EQ(f.SetDisplayContentSource(7, window.window, &byMessage, kWait), 1);
  ASSERT_EQ(f.SetDisplayContentSource(7, window.window, &byMessage, kWait), 1);  // replaced
  ASSERT_EQ(f.displayContents.size(), 1u);
  int err = -1;
  ASSERT_EQ(f.GetDisplayContentInfo(&block, 7, &err, kWait), 1);
  EXPECT_EQ(block.type, 64);
  EXPECT_EQ(block.initSize, 104u);
  EXPECT_EQ(Word(block.initBuffer + 96), 7);
  // Setting the source a second time left one node, and its block starts with no records.
  EXPECT_EQ(Word(block.initBuffer + 100), 0);
  EXPECT_EQ(block.workSize, 0u);

  const std::vector<uint8_t> records = Records(2);
  ASSERT_EQ(f.AddDisplayContentInfo(7, 1, records.data(), 1024, kWait), 1);
  EXPECT_EQ(window.Received(), (std::vector<lwos::WPARAM>{(7 << 16) + 6}));
  ASSERT_EQ(f.AddDisplayContentInfo(7, 0, records.data(), 512, kWait), 1);
  EXPECT_TRUE(window.Received().empty());  // not asked to notify
  ASSERT_EQ(f.GetDisplayContentInfo(&block, 7, &err, kWait), 1);
  // 1024 bytes and then 512 were added, so the block holds 3 records.
  EXPECT_EQ(Word(block.initBuffer + 100), 3);
  ASSERT_EQ(block.workSize, 3u * 512u);
  EXPECT_EQ(Word(block.workBuffer + 512 + 432), 200);  // the second record's width
  // The summary is that of the records.
  std::vector<lw::SLWDisplayContentEntry> entries(3);
  std::memcpy(static_cast<void*>(entries.data()), block.workBuffer, 3 * 512);
  lw::SLWDisplayContentSummary summary{};
  lw::SummarizeDisplayContentInfo(3, entries.data(), &summary);
  // Only the first 96 bytes belong to the summary; the source id and the count follow and would
  // not compare equal.
  EXPECT_EQ(std::memcmp(block.initBuffer, &summary, 96), 0);

  // A target of another mode, or none, is not told.
  lw::SLWContentNotifyTarget otherMode = byMessage;
  otherMode.mode = 4;
  ASSERT_EQ(f.SetDisplayContentSource(8, window.window, &otherMode, kWait), 1);
  // A null target leaves the node's default, which is not enabled, although the source has a
  // window.
  ASSERT_EQ(f.SetDisplayContentSource(9, window.window, nullptr, kWait), 1);
  ASSERT_EQ(f.AddDisplayContentInfo(8, 1, records.data(), 512, kWait), 1);
  ASSERT_EQ(f.AddDisplayContentInfo(9, 1, records.data(), 512, kWait), 1);
  EXPECT_TRUE(window.Received().empty());
}

// Tells the error numbers apart: 21 for a source that was not set, 13 for a negative id or a null
// block, 12 while the front end is not initialised.
TEST_F(DisplayContentTest, RefusalsOfTheSourceForms) {
  const std::vector<uint8_t> records = Records(1);
  EXPECT_EQ(f.SetDisplayContentSource(-1, nullptr, nullptr, kWait), lw::kStatusFailed);
  EXPECT_EQ(f.AddDisplayContentInfo(3, 1, records.data(), 512, kWait), lw::kStatusFailed);
  int err = -1;
  EXPECT_EQ(f.GetDisplayContentInfo(&block, 3, &err, kWait), lw::kStatusFailed);
  EXPECT_EQ(err, 21);
  EXPECT_EQ(f.GetDisplayContentInfo(&block, -1, &err, kWait), lw::kStatusFailed);
  EXPECT_EQ(err, 13);
  EXPECT_EQ(f.GetDisplayContentInfo(nullptr, 3, &err, kWait), lw::kStatusFailed);
  EXPECT_EQ(err, 13);
  // The source has to exist here, so that the next refusal comes from the null records with a
  // non-zero length and not from an unknown id.
  ASSERT_EQ(f.SetDisplayContentSource(3, nullptr, nullptr, kWait), 1);
  EXPECT_EQ(f.AddDisplayContentInfo(3, 0, nullptr, 512, kWait), lw::kStatusFailed);
  f.initialised = 0;
  EXPECT_EQ(f.GetDisplayContentInfo(&block, 3, &err, kWait), lw::kStatusFailed);
  EXPECT_EQ(err, 12);
  EXPECT_EQ(f.SetDisplayContentSource(3, nullptr, nullptr, kWait), lw::kStatusFailed);
  f.initialised = 1;
}

// The entries "Wall" and "WALL" both match the start of "wall-left" while "Floor" does not, so 2
// of the 3 records are taken.
TEST(DisplayContentSetTest, TakesTheEntriesOfTheNameIgnoringCase) {
  lw::SLW_WarpBlendSet set;
  set.entries.Init();
  const char16_t* names[] = {u"Wall", u"Floor", u"WALL"};
  for (const char16_t* name : names) {
    lw::SLWDisplayContentSource source{};
    source.fFlags = lw::kContentName | lw::kContentSize | lw::kContentOffset | lw::kContentValue |
                    lw::kContentGeometry | lw::kContentBlock;
    // Copies the characters without a terminator, two bytes each; the zeroed source supplies the
    // end of the name.
    std::memcpy(source.name, name, 2 * std::char_traits<char16_t>::length(name));
    source.size[0] = 640;
    source.size[1] = 480;
    source.offset[0] = 10;
    source.factors[0] = source.factors[1] = source.factors[2] = 1.0f;
    set.entries.PushBack(source);
  }
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(LWGetDisplayContentInfo(block, set, u"wall-left"), 1);
  EXPECT_EQ(block.type, 64);
  EXPECT_EQ(Word(block.initBuffer + 96), -1);
  EXPECT_EQ(Word(block.initBuffer + 100), 2);
  ASSERT_EQ(block.workSize, 1024u);
  EXPECT_EQ(Word(block.workBuffer), 1);          // complete: value, geometry and block with factors
  EXPECT_EQ(Word(block.workBuffer + 440), 650);  // the size plus the offset
  // No entry of that name: an empty block of type 64.
  ASSERT_EQ(LWGetDisplayContentInfo(block, set, u"Ceiling"), 1);
  EXPECT_EQ(block.type, 64);
  EXPECT_EQ(block.initSize, 104u);
  EXPECT_EQ(Word(block.initBuffer + 100), 0);
  EXPECT_EQ(Word(block.initBuffer + 96), -1);
  EXPECT_EQ(block.workBuffer, nullptr);
  block.Free();
}

class InputImageTest : public testing::DataSetTest {
 protected:
  std::unique_ptr<testing::TestAgent> owner = MakeAgent("FILE_LOADER");
  CLWDS_FileLoader loader;
  lw::SLWUMA_GUICtrlData block;

  // The loader is created for its owner and then entered in the registry, so that the image call
  // can find it by its entity id.
  void SetUp() override {
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), "LOADER");
    ASSERT_EQ(loader.Create(&param), 1);
    int error = 0;
    ASSERT_EQ(core.dataSetRegistry.Add(&loader, kWait, &error), 1) << error;
  }
  // Takes the loader out of the registry before the fixture destroys it; the registry would
  // otherwise be left with a pointer to a dead object.
  void TearDown() override {
    block.Free();
    CLWDataSet* removed = nullptr;
    int error = 0;
    core.dataSetRegistry.RemoveByName("LOADER", &removed, kWait, &error);
  }
  // A picture of the format in the loader, every byte its offset's low bits.
  void Picture(int32_t format, int32_t width, int32_t height) {
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "in", width, height, format, 1, 0, 0, -1), 1);
    // The image is replaced under the loader's lock, which UnlockAndNotify releases at the end.
    ASSERT_EQ(loader.Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(lw::SLWImage::Create(&loader.image, &desc, 1), 1);
    lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&loader.image, 0);
    // Byte i is i * 7 cut to 8 bits, so offset 37 holds 259 - 256 = 3. Neighbouring bytes differ,
    // which makes shifted rows or columns show up in the comparison.
    for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = uint8_t(i * 7);
    // Comes back as the second word of the block's init buffer.
    plane->userWord = 42;
    CLWDataSet::UnlockAndNotify(owner.get(), &loader, nullptr, false);
  }
  int Get(int* err) {
    return lw::GetCurrentInputStreamImage(core.frontend, &block, loader.entityId, err, kWait);
  }
};

// BGR24, BGRA32 and GREY8 are handed over with their bytes unchanged, while RGB565 and YUY2 arrive
// converted to 24 bits. The 8-bit header is 1064 bytes: 40 for the bitmap header and 256 palette
// entries of 4 bytes.
TEST_F(InputImageTest, EachFormatFamilyAsABitmap) {
  struct Case {
    int32_t format;
    uint32_t header;
    int16_t bits;
    bool copied;  // the plane's bytes as they stand
  } cases[] = {
      {lw::LW_PF_BGR24, 40, 24, true},  {lw::LW_PF_BGRA32, 40, 32, true},
      {lw::LW_PF_GREY8, 1064, 8, true}, {lw::LW_PF_RGB565, 40, 24, false},
      {lw::LW_PF_YUY2, 40, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Picture(c.format, 64, 8);
    int err = -1;
    ASSERT_EQ(Get(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(block.type, 5);
    ASSERT_EQ(block.initSize, 16u);
    EXPECT_EQ(Word(block.initBuffer), 1);
    EXPECT_EQ(Word(block.initBuffer + 4), 42);
    EXPECT_EQ(Word(block.initBuffer + 8), 64);
    EXPECT_EQ(Word(block.initBuffer + 12), 8);
    lw::BitmapInfoHeader header;
    std::memcpy(&header, block.workBuffer, sizeof header);
    EXPECT_EQ(header.biWidth, 64);
    EXPECT_EQ(header.biBitCount, c.bits);
    // Bitmap rows are rounded up to 4 bytes. At 64 pixels no padding arises, for example 64 * 24 /
    // 8 = 192 bytes per row and 1536 for 8 rows, so the plane can be compared in one piece.
    const uint32_t rows = 8 * ((64 * c.bits / 8 + 3) / 4 * 4);
    ASSERT_GE(block.workSize, c.header + rows);
    if (c.copied) {
      const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&loader.image, 0);
      EXPECT_EQ(std::memcmp(block.workBuffer + c.header, plane->data, plane->size), 0);
    }
  }
}

TEST_F(InputImageTest, RefusalsAndMissingImages) {
  int err = -1;
  EXPECT_EQ(Get(&err), -1);  // the loader holds no image yet
  EXPECT_EQ(err, 75);
  // Gives the block a work buffer first, so that the refused call can be seen to empty it.
  lw::CreateGUICtrlWorkBuffer(&block, 100, nullptr);
  // A bad request, such as a negative id or a null block, returns 0, whereas an unknown id, a
  // missing image or an unsuitable format returns -1.
  EXPECT_EQ(lw::GetCurrentInputStreamImage(core.frontend, &block, -1, &err, kWait), 0);
  EXPECT_EQ(err, 13);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(lw::GetCurrentInputStreamImage(core.frontend, nullptr, loader.entityId, &err, kWait),
            0);
  EXPECT_EQ(lw::GetCurrentInputStreamImage(core.frontend, &block, 99999, &err, kWait), -1);
  EXPECT_EQ(err, 23);
  // A format the bitmap cannot carry and that no conversion reaches.
  Picture(lw::LW_PF_FLOAT_RGB, 4, 4);
  EXPECT_EQ(Get(&err), -1);
  EXPECT_EQ(err, 74);
  core.frontend.initialised = 0;
  EXPECT_EQ(Get(&err), -1);
  EXPECT_EQ(err, 12);
  core.frontend.initialised = 1;
}

class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runtime is global and may already exist from an earlier test, so it is created only when
    // missing.
    if (lw::GlobalCoreRuntime == nullptr) lw::CreateCoreRuntime();
    lw::GlobalCoreRuntime->frontend.initialised = 1;
  }
  void TearDown() override {
    // A test may leave the flag at 0, and the runtime outlives the test. The flag is restored and
    // the cache cleared so that later tests do not inherit either.
    lw::GlobalCoreRuntime->frontend.initialised = 1;
    lw::GlobalCoreRuntime->frontend.thumbnailCache.Clear();
  }
  std::vector<uint8_t> bits_ = std::vector<uint8_t>(3 * 40, 0);
  // All bitmaps share the bits_ buffer, and it is refilled with the same pattern on each call, so
  // an earlier bitmap keeps its contents. The largest one used needs 3 lines of 20 bytes, well
  // within the 120 available.
  lw::BITMAP Bitmap(int32_t width, int32_t height, int32_t bpp, int32_t line) {
    for (size_t i = 0; i < bits_.size(); ++i) bits_[i] = uint8_t(i);
    return lw::BITMAP{0, width, height, line, 1, uint16_t(bpp), bits_.data()};
  }
};

TEST_F(ThumbnailTest, StoredFetchedAndRemoved) {
  const lw::SLWThumbnailKey key = lw::MakeThumbnailKey(u"clip.mp4");
  // The negative height means the rows run from the top down; it must come back with its sign.
  const lw::BITMAP topDown = Bitmap(5, -3, 32, 20);
  ASSERT_EQ(LWSetThumbnail(key, &topDown, kWait), 1);
  // With a null output the call only tells whether the key is stored.
  EXPECT_EQ(LWGetThumbnail(nullptr, key, kWait), 1);
  lw::BITMAP out{};
  ASSERT_EQ(LWGetThumbnail(&out, key, kWait), 1);
  EXPECT_EQ(out.bmWidth, 5);
  EXPECT_EQ(out.bmHeight, -3);
  EXPECT_EQ(out.bmBitsPixel, 32);
  EXPECT_EQ(out.bmWidthBytes, 20);
  EXPECT_EQ(std::memcmp(out.bmBits, bits_.data(), 60), 0);
  // The fetched bits belong to the caller and are released with the control-data function.
  lw::FreeCtrlDataBuffer(out.bmBits);

  // 24 bits: the stored rows are padded to 4 bytes; bottom-up stays bottom-up.
  const lw::BITMAP bottomUp = Bitmap(5, 2, 24, 15);
  // Storing under a key already in use replaces the picture, as the new height of 2 shows.
  ASSERT_EQ(LWSetThumbnail(key, &bottomUp, kWait), 1);
  ASSERT_EQ(LWGetThumbnail(&out, key, kWait), 1);
  EXPECT_EQ(out.bmHeight, 2);
  EXPECT_EQ(out.bmWidthBytes, 16);
  // The second row starts at byte 16 in the stored picture but at byte 15 in the source, whose
  // lines of 5 * 3 bytes have no padding.
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(out.bmBits) + 16, bits_.data() + 15, 15), 0);
  lw::FreeCtrlDataBuffer(out.bmBits);

  EXPECT_EQ(LWRemoveThumbnail(key, kWait), 1);
  EXPECT_EQ(LWGetThumbnail(nullptr, key, kWait), 0);
}

// Refused are a zero width, a zero height, 16 bits per pixel, and a line of 19 bytes where 5
// pixels of 32 bits need 20; after them a bitmap without bits and a null bitmap.
TEST_F(ThumbnailTest, UnusableBitmapsAreRefused) {
  const lw::SLWThumbnailKey key = lw::MakeThumbnailKey(u"x");
  const lw::BITMAP cases[] = {
      Bitmap(0, 3, 32, 20), Bitmap(5, 0, 32, 20), Bitmap(5, 3, 16, 20),
      Bitmap(5, 3, 32, 19),  // lines shorter than their pixels
  };
  for (const lw::BITMAP& b : cases) EXPECT_EQ(LWSetThumbnail(key, &b, kWait), 0);
  lw::BITMAP noBits = Bitmap(5, 3, 32, 20);
  noBits.bmBits = nullptr;
  EXPECT_EQ(LWSetThumbnail(key, &noBits, kWait), 0);
  EXPECT_EQ(LWSetThumbnail(key, nullptr, kWait), 0);
  lw::GlobalCoreRuntime->frontend.initialised = 0;
  // This bitmap is usable, so only the cleared flag can be the reason for the refusal.
  const lw::BITMAP good = Bitmap(5, 3, 32, 20);
  EXPECT_EQ(LWSetThumbnail(key, &good, kWait), 0);
  EXPECT_EQ(LWGetThumbnail(nullptr, key, kWait), 0);
  EXPECT_EQ(LWRemoveThumbnail(key, kWait), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
