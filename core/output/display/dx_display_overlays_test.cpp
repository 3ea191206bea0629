// The overlays of a display output on its GL device under the X server: a grid overlay and the
// statistics text drawn over content written into the output's data set, read back from the
// frame; point markers with their labels, and the caption.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/display/dx_output_test_support.h"
#include "core/output/display/output_overlays.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "core/output/warp/warp_mesh_cell.h"
#include "platform/os/clock.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::kWait;

// The last presented frame: width, height and pixels 0xRRGGBB, row by row.
std::mutex gFrameMutex;
// Filled by the present hook and read by the test, so it shares gFrameMutex with gFrameWidth; both
// change under one lock, since a pixel's index is worked out from the width.
std::vector<uint32_t> gFrame;
int32_t gFrameWidth = 0;

// Serves as the output's presentHook. The back buffer is read before the lock is taken, so the
// mutex covers only the copy. A failed read-back returns early and leaves the previous frame in
// place.
void KeepFrame(CLWIA_DxDisplay* agent) {
  lw::SLWImage image;
  if (lw::ReadBackBufferImage(agent->device->RenderContext(), &image) != 1) return;
  const auto* plane = lw::SLWImage::GetFirstPlane(&image);
  std::lock_guard<std::mutex> lock(gFrameMutex);
  gFrameWidth = image.desc.Width;
  gFrame.assign(static_cast<size_t>(image.desc.Width) * image.desc.Height, 0);
  for (int32_t y = 0; y < image.desc.Height; ++y) {
    for (int32_t x = 0; x < image.desc.Width; ++x) {
      uint32_t word = 0;
      // Rows are stepped by BytPerLn because a line may be longer than Width * 4 bytes. The four
      // bytes are taken as one word and the mask drops alpha: 20 40 00 FF becomes 0xFF004020 on a
      // little-endian machine, kept as 0x004020.
      std::memcpy(&word, plane->data + y * image.desc.BytPerLn + x * 4, 4);
      gFrame[static_cast<size_t>(y) * image.desc.Width + x] = word & 0xFFFFFFu;
    }
  }
}

// Before any frame is kept, or past its end, the answer is 0xFFFFFFFF, which equals no kept pixel
// because those have a zero top byte. Only the whole index is checked, so x must lie inside the
// row: x = 160 in a frame 160 wide reads the first pixel of the next row.
uint32_t FramePixel(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  const size_t i = static_cast<size_t>(y) * gFrameWidth + x;
  return gFrameWidth > 0 && i < gFrame.size() ? gFrame[i] : 0xFFFFFFFFu;
}

// Compares the three colour channels one by one, the tolerance included, and ignores the top byte.
// One channel too far off is enough to fail: 0xE5333F and 0xE5334F differ by 16 in the lowest
// channel and are not near at 12.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance) {
      return false;
    }
  }
  return true;
}

// Pixels of the frame inside x0..x1, y0..y1 (exclusive) near colour.
int CountNear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  int n = 0;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) n += Near(FramePixel(x, y), colour, 12) ? 1 : 0;
  }
  return n;
}

void RegularGrid(lw::SLWWarpGrid* grid) {
  grid->tPtTopo = lw::kGridTopoRegular;
  grid->qPtRows = 2;
  grid->qPtCols = 3;
  ASSERT_EQ(grid->points.Resize(6), 1);
  for (int32_t i = 0; i < 6; ++i) {
    lw::InitGridEntry(&grid->points.data[i]);
    grid->points.data[i].Position = {-0.3f + 0.3f * static_cast<float>(i % 3),
                                     i < 3 ? 0.1f : -0.35f, 0.0f};
  }
  // The last point, bottom right, is the only one marked as used; the grid test recognises it by
  // its different marker texture.
  grid->points.data[5].fUse = 1;
}

// A 3 x 3 cubic grid whose middle row bows down, so that its cells' edges curve.
void CurvedGrid(lw::SLWWarpGrid* grid) {
  grid->tPtTopo = lw::kGridTopoRegular;
  grid->tPtInterpolate = lw::kInterpCubic;
  grid->qPtRows = 3;
  grid->qPtCols = 3;
  ASSERT_EQ(grid->points.Resize(9), 1);
  for (int32_t i = 0; i < 9; ++i) {
    lw::InitGridEntry(&grid->points.data[i]);
    const float x = -0.35f + 0.35f * static_cast<float>(i % 3);
    // Only the centre point, i = 4, is lowered, to (0, -0.1). The middle row therefore runs
    // through y = 0, -0.1, 0 while the outer rows and columns stay straight.
    const float y = 0.35f - 0.35f * static_cast<float>(i / 3) - (i == 4 ? 0.1f : 0.0f);
    grid->points.data[i].Position = {x, y, 0.0f};
  }
}

// The output's GL device, which can be told to report once that it must be reset.
std::atomic<bool> gResetOnce{false};
// The maker that was in force before MakeResettableGl was installed. MakeOutput has to set it
// before a device is made, because the wrapper's constructor calls it.
lw::DxOutputDeviceMaker gGlMaker = nullptr;

// Hands each call on to the inner device, except that CooperativeLevel can answer for itself. A
// function added to the interface needs its forward here too, or the output under test no longer
// behaves like the plain device.
class ResettableGlDevice : public lw::IDxOutputDevice {
 public:
  ResettableGlDevice() : inner_(gGlMaker()) {}
  void UseParam(const lw::SLWDxDisplayParam& param) override { inner_->UseParam(param); }
  lw::SLWDxRenderContext* RenderContext() override { return inner_->RenderContext(); }
  void OverlayWords(int32_t* font, int32_t* statistics) const override {
    inner_->OverlayWords(font, statistics);
  }
  int CreateForWindow(lwos::HWND window, int32_t kind, int32_t w, int32_t h, int* e) override {
    return inner_->CreateForWindow(window, kind, w, h, e);
  }
  int CreateFromExternal(void* device, int32_t kind, lwos::HWND* window, int* e) override {
    return inner_->CreateFromExternal(device, kind, window, e);
  }
  void Release() override { inner_->Release(); }
  bool Exists() const override { return inner_->Exists(); }
  int32_t NonPow2Textures() const override { return inner_->NonPow2Textures(); }
  void CapabilityWords(int32_t words[5]) const override { inner_->CapabilityWords(words); }
  int CheckDeviceLost() override { return inner_->CheckDeviceLost(); }
  int32_t CooperativeLevel() override {
    // The exchange reads and clears the flag in one step, so one request gives exactly one "not
    // reset" answer. The next poll reaches the inner device again, and ResetDevice goes to it for
    // real.
    return gResetOnce.exchange(false) ? lw::kDeviceNotResetCode : inner_->CooperativeLevel();
  }
  int ResetDevice(int32_t w, int32_t h) override { return inner_->ResetDevice(w, h); }
  uint32_t DeviceHandle() const override { return inner_->DeviceHandle(); }
  int ClearAndBeginScene(uint32_t argb) override { return inner_->ClearAndBeginScene(argb); }
  int EndScene() override { return inner_->EndScene(); }
  int Present() override { return inner_->Present(); }
  int RasterStatus(int32_t* inBlank) override { return inner_->RasterStatus(inBlank); }

 private:
  std::unique_ptr<lw::IDxOutputDevice> inner_;
};

std::unique_ptr<lw::IDxOutputDevice> MakeResettableGl() {
  return std::make_unique<ResettableGlDevice>();
}

class DxDisplayOverlaysTest : public output_testing::DxDisplayAgentTest {
 protected:
  // An output on display 1 (160 x 120) with the GL device on its window (through the present
  // thread with presentBuffers above 0).
  CLWIA_DxDisplay* MakeOutput(int32_t statistics, int32_t presentBuffers = 0) {
    // Clearing the maker first matters: if the wrapper were still installed, the next line would
    // get MakeResettableGl back as gGlMaker, and each wrapper would then build another one inside
    // itself without end.
    lw::SetDxOutputDeviceMaker(nullptr);
    gGlMaker = lw::SetDxOutputDeviceMaker(&MakeResettableGl);
    CLWIAP_DxDisplay p;
    Request(&p, lw::kViewClaimDisplay, lw::kShowVisible, 1);
    p.dxParam.bgColorPacked = 0xFF000000u;
    p.dxParam.bShowStatistics = statistics;
    p.dxParam.qPresentThreadBuffer = presentBuffers;
    int32_t id = -2;
    int error = -1;
    EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    if (scheduler->LoadActivity() != kActivityActive) {
      EXPECT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1);
    }
    CLWIA_DxDisplay* output = Output(id);
    // The hook is set only once the output is active, so gFrame receives frames presented from
    // here on.
    if (output != nullptr) output->presentHook = &KeepFrame;
    return output;
  }

  // The device reports once that it must be reset; the output's check resets it.
  void ResetDevice(CLWIA_DxDisplay* output) {
    gResetOnce = true;
    ASSERT_EQ(CLWAgent::PostMessage(output, kAgentMsgCheckDevice, 0, nullptr, kWait), 1);
    ASSERT_EQ(Sync(output), 1);
    ASSERT_FALSE(gResetOnce) << "the device was checked";
  }

  // Content of one colour with the overlay shown, and the overlay request, then one frame.
  void ShowWithOverlay(CLWIA_DxDisplay* output, int32_t source, const lw::SLWWarpGrid& grid,
                       bool markersOnly = false) {
    SLWDxContent content;
    // A tiny image will do: with a single colour, stretching it over the output cannot change any
    // pixel's value.
    lw::SLWImageDesc desc{};
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 8, 6, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&content.image, &desc, 1), 1);
    auto* pixels = lw::SLWImage::GetFirstPlane(&content.image)->data;
    for (int32_t i = 0; i < 8 * 6; ++i) {
      pixels[i * 4 + 1] = 0x40;  // 0x004020
      pixels[i * 4] = 0x20;
      pixels[i * 4 + 3] = 0xFF;
    }
    content.fChanged = kContentImageChanged | kContentParamsChanged;
    content.fContent = kContentShowOverlay;
    content.tSource = kContentSourcePlanes;
    SLWDxContent overlay;
    overlay.fChanged = kContentImageChanged;
    overlay.tSource = source;
    // For a grid overlay the first value of secondRect is the markers-only switch: 1 gives the
    // point markers without line strips, 0 gives both.
    overlay.secondRect[0] = markersOnly ? 1.0f : 0.0f;
    ASSERT_EQ(lw::SLWWarpGrid::CopyFrom(&overlay.grid, &grid), 1);
    CLWDataSet* own = output->pOwnLink->pDataSet;
    // Content and overlay are written under one lock and announced once after both, so the output
    // does not react to the content without its overlay.
    ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCalibStateA, &content), 1);
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCalibStateB, &overlay), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
    // The output first takes in the changed data set, and only then is the frame asked for. The
    // second Sync waits for that frame; without it the kept pixels could still be those of an
    // earlier one.
    ASSERT_EQ(Sync(output), 1);
    ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
    ASSERT_EQ(Sync(output), 1);
  }
};

TEST_F(DxDisplayOverlaysTest, AGridOverlayIsDrawnOverTheContent) {
  CLWIA_DxDisplay* output = MakeOutput(0);
  ASSERT_NE(output, nullptr);
  lw::SLWWarpGrid grid;
  RegularGrid(&grid);
  ShowWithOverlay(output, kOverlaySourceGrid, grid);
  ASSERT_EQ(output->overlayJob.tKind, lw::kOverlayGridLines);
  // One strip for each row and each column of the 2 x 3 grid: 2 + 3 = 5. The sprites are the
  // markers, one for each of the 6 points.
  EXPECT_EQ(output->overlayJob.lineStrips.count, 5);
  EXPECT_EQ(output->overlayJob.spriteItems.count, 6);
  EXPECT_EQ(output->overlayJob.spriteItems.data[5].textureIndex, 1) << "a used point";
  // Screen places of the points for 160 x 120 (half sizes 79.5 x 59.5): columns at x 31.8, 79.5
  // and 127.2, rows at y 47.6 and 101.15.
  const uint32_t line = 0xE5333Fu;
  // The samples lie between points, clear of the markers: halfway from x 31.8 to 79.5 is 55.65, on
  // row 47.6, which rounds to 48. The colour is compared exactly, so the line has to cover the
  // content completely here.
  EXPECT_EQ(FramePixel(55, 48), line) << "along the top row between its first two points";
  EXPECT_EQ(FramePixel(103, 101), line) << "along the bottom row";
  EXPECT_EQ(FramePixel(80, 75), line) << "along the middle column";
  EXPECT_EQ(FramePixel(5, 5), 0x004020u) << "the content away from the grid";
  // The markers' bright centres (white at alpha 192 over the line).
  for (const auto& [x, y] : {std::pair{31, 47}, std::pair{79, 47}, std::pair{127, 101}}) {
    const uint32_t pixel = FramePixel(x, y);
    // White at alpha 192 adds 192 (0xC0) to each channel whatever lies beneath, hence the bound.
    // Over the line's blue of 0x3F the result is about 192 + 63 * 63 / 255 = 208.
    EXPECT_GE((pixel >> 16) & 0xFF, 0xC0u) << x << "," << y << std::hex << " " << pixel;
    EXPECT_GE(pixel & 0xFF, 0xC0u) << x << "," << y << std::hex << " " << pixel;
  }
}

TEST_F(DxDisplayOverlaysTest, TheStatisticsTextIsDrawnInsideItsBox) {
  CLWIA_DxDisplay* output = MakeOutput(1);
  ASSERT_NE(output, nullptr);
  lw::SLWWarpGrid grid;
  RegularGrid(&grid);
  ShowWithOverlay(output, 0, grid);
  EXPECT_EQ(output->overlayJob.tKind, 0) << "source 0 clears the overlay";
  const uint32_t text = 0xF24D59u;
  EXPECT_GT(CountNear(5, 5, 160, 120, text), 20) << "the text in the box";
  // The box begins at (5, 5), so the top five rows and the left five columns must hold no text
  // colour. The corner belongs to both strips and is counted twice, which does not matter for a
  // sum that must be 0.
  EXPECT_EQ(CountNear(0, 0, 160, 5, text) + CountNear(0, 0, 5, 120, text), 0)
      << "nothing outside the box";
}

TEST_F(DxDisplayOverlaysTest, PointMarkersAreNumberedWithLabelsAsWideAsTheLargestNumber) {
  CLWIA_DxDisplay* output = MakeOutput(0);
  ASSERT_NE(output, nullptr);
  lw::SLWWarpGrid grid;
  grid.tPtTopo = lw::kGridTopoMarkerList;
  ASSERT_EQ(grid.points.Resize(7), 1);
  for (int32_t i = 0; i < 7; ++i) {
    lw::InitGridEntry(&grid.points.data[i]);
    grid.points.data[i].Position = {-0.4f + 0.12f * static_cast<float>(i), 0.0f, 0.0f};
    // The numbers shown come from fPos and not from the point's index: 1, 12, 23, 34, 45, 56 and
    // 67.
    grid.points.data[i].fPos = 11 * i + 1;
  }
  ShowWithOverlay(output, kOverlaySourcePoints, grid);
  const lw::SLWRenderJob& job = output->overlayJob;
  ASSERT_EQ(job.tKind, lw::kOverlayPointMarkers);
  ASSERT_EQ(job.spriteItems.count, 7);
  // Built from the output's own font parameters, so that the sizes measured here can be compared
  // with the label boxes to the pixel.
  lw::SLWOverlayFont font(output->param.overlayFont);
  int32_t width = 0, height = 0;
  ASSERT_TRUE(font.text.Measure("70", lwos::gfx::kTextSingleLine, 0, &width, &height));
  for (int32_t i = 0; i < 7; ++i) {
    const lw::SLWSpriteItem& item = job.spriteItems.data[i];
    // Each box has the width of "70", including that of the single digit "1", so the boxes do not
    // vary with their own text.
    EXPECT_EQ(item.textRect.right - item.textRect.left, width) << i;
    EXPECT_EQ(item.textRect.bottom - item.textRect.top, height) << i;
    EXPECT_EQ(item.textRect.left, static_cast<int32_t>(item.position[0]) + 64 + 2);
    EXPECT_EQ(std::u16string(item.text), lwos::Utf8ToUtf16(std::to_string(11 * i + 1)));
    EXPECT_EQ(item.textColor, 0xC0FF0000u);
  }
  // The label of the fourth point (34) in red over the content.
  const lw::SLWSpriteItem& fourth = job.spriteItems.data[3];
  // The label colour 0xC0FF0000 is red at alpha 192. Over the content 0x004020 it gives red 192,
  // green 64 * 63 / 255 = 16 and blue 32 * 63 / 255 = 8, which is 0xC01008. The lower edge is cut
  // at the frame's 120 rows.
  EXPECT_GT(CountNear(fourth.textRect.left, fourth.textRect.top, fourth.textRect.right,
                      std::min(fourth.textRect.bottom, 120), 0xC01008u),
            0);

  // A caption without text or prefix reads the display number, centred in its box.
  ASSERT_EQ(output->BuildCaption(nullptr, nullptr), 1);
  ASSERT_EQ(output->overlayJob.tKind, lw::kOverlayCaption);
  const lw::SLWSpriteItem& caption = output->overlayJob.spriteItems.data[0];
  EXPECT_EQ(std::u16string(caption.text), u"Display 1");
  EXPECT_EQ(caption.textureIndex, -1);
  EXPECT_EQ(caption.textColor, 0xA0FF0000u);
  // The sum of the two edges is twice the centre, here 320. This checks the centring without
  // having to know how wide the text is.
  EXPECT_EQ(caption.textRect.left + caption.textRect.right, 640);
  EXPECT_FLOAT_EQ(output->overlayJob.finalScale[0], 16.0f);
}

TEST_F(DxDisplayOverlaysTest, CurvedGridLinesFollowTheCellEdgesOfTheGridsMesh) {
  CLWIA_DxDisplay* output = MakeOutput(0);
  ASSERT_NE(output, nullptr);
  lw::SLWWarpGrid grid;
  CurvedGrid(&grid);
  ShowWithOverlay(output, kOverlaySourceGrid, grid);
  const lw::SLWRenderJob& job = output->overlayJob;
  ASSERT_EQ(job.tKind, lw::kOverlayGridLines);
  // 2 x 2 cells: a top and a left edge each, the right edges of the right column and the bottom
  // edges of the bottom row.
  ASSERT_EQ(job.lineStrips.count, 12);
  // Indexed directly by the edge value, so it must have room for the largest of the four. The
  // assertion in the loop stops any other value before it is used as an index.
  int32_t flags[17] = {};
  int32_t vertices = 0;
  for (int32_t i = 0; i < job.lineStrips.count; ++i) {
    const int32_t flag = job.lineStrips.data[i].colorSelector;
    ASSERT_TRUE(flag == lw::kGridEdgeTop || flag == lw::kGridEdgeLeft ||
                flag == lw::kGridEdgeRight || flag == lw::kGridEdgeBottom)
        << flag;
    ++flags[flag];
    vertices += job.lineStrips.data[i].pointCount;
  }
  EXPECT_EQ(flags[lw::kGridEdgeTop], 4);
  EXPECT_EQ(flags[lw::kGridEdgeLeft], 4);
  EXPECT_EQ(flags[lw::kGridEdgeRight], 2);
  EXPECT_EQ(flags[lw::kGridEdgeBottom], 2);
  // The strips keep their points back to back in linePoints, without gaps or leftovers. The loop
  // further down relies on this to find where each strip starts.
  EXPECT_EQ(vertices, job.linePoints.count);
  EXPECT_GT(vertices, 12 * 2) << "the edges are sampled along their curves";
  // Every strip is drawn: the middle of each in the line colour.
  ASSERT_GE(job.lineStrips.data[0].pointCount, 3);
  int32_t start = 0, lines = 0;
  for (int32_t i = 0; i < job.lineStrips.count; ++i) {
    const lw::SLWLineStrip& s = job.lineStrips.data[i];
    const lw::SLWLinePoint& mid = job.linePoints.data[start + s.pointCount / 2];
    const int32_t x = static_cast<int32_t>(std::lround(mid.x));
    const int32_t y = static_cast<int32_t>(std::lround(mid.y));
    // The range check is needed because FramePixel would read an x outside the row from a
    // neighbouring one. The tolerance of 40 is wider than elsewhere so that line pixels partly
    // mixed with the content still count.
    if (x >= 0 && x < 160 && y >= 0 && y < 120) lines += Near(FramePixel(x, y), 0xE5333Fu, 40);
    start += s.pointCount;
  }
  EXPECT_GE(lines, 8) << "the strips' middles are drawn in the line colour (markers cover some)";
}

TEST_F(DxDisplayOverlaysTest, TheAdjustmentEntryShowsItsCaptionAndTakesItAway) {
  CLWIA_DxDisplay* output = MakeOutput(0);
  ASSERT_NE(output, nullptr);
  lw::SLWWarpGrid grid;
  RegularGrid(&grid);
  ShowWithOverlay(output, 0, grid);
  lw::SLWMaskLayerList entries;
  auto* entry = new lw::SLWMaskLayer();
  // Must be the number of the display that MakeOutput claims.
  entry->displayId = 1;
  entry->changeBits = lw::kLayerChangedValue;
  entry->value = 1;
  std::strcpy(entry->coreName, "Wall");
  // copy writes the four characters without a terminator, so descStr must already hold a zero
  // after them.
  std::u16string(u"Left").copy(entry->descStr, 4);
  // The pointer stays in use after this: the test changes the entry through it and writes the list
  // again. FreeMaskLayerList at the end releases the entry, so it is not deleted separately.
  entries.PushBack(entry);
  CLWDataSet* own = output->pOwnLink->pDataSet;
  // Captures by reference, so each call sends the entries as they stand at that moment. It waits
  // for the output to take them in, after which overlayJob can be checked.
  const auto write = [&] {
    ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCorrectionEntries, &entries), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
    ASSERT_EQ(Sync(output), 1);
  };
  write();
  ASSERT_EQ(output->overlayJob.tKind, lw::kOverlayCaption);
  EXPECT_EQ(std::u16string(output->overlayJob.spriteItems.data[0].text), u"Wall\nLeft");
  EXPECT_EQ(output->bOverlayInUse, 1);
  // Its value taken back: no caption, no overlay.
  entry->changeBits = lw::kLayerChangedValue;
  entry->value = 0;
  write();
  EXPECT_EQ(output->overlayJob.tKind, 0);
  EXPECT_EQ(output->bOverlayInUse, 0);
  lw::FreeMaskLayerList(&entries);
}

TEST_F(DxDisplayOverlaysTest, AfterADeviceResetTheOverlayIsBuiltAgainAsItWas) {
  CLWIA_DxDisplay* output = MakeOutput(0);
  ASSERT_NE(output, nullptr);
  lw::SLWWarpGrid grid;
  RegularGrid(&grid);
  ShowWithOverlay(output, kOverlaySourceGrid, grid);
  ASSERT_EQ(output->overlayJob.lineStrips.count, 5);
  ResetDevice(output);
  // Markers and lines again, drawn in the frame the reset renders.
  ASSERT_EQ(output->overlayJob.tKind, lw::kOverlayGridLines);
  EXPECT_EQ(output->overlayJob.lineStrips.count, 5);
  EXPECT_EQ(output->overlayJob.spriteItems.count, 6);
  EXPECT_NE(output->overlayJob.Texture(1), nullptr) << "the marker textures made again";
  EXPECT_EQ(FramePixel(55, 48), 0xE5333Fu) << "along the top row";
  // A grid overlay of markers alone comes back as markers alone.
  ShowWithOverlay(output, kOverlaySourceGrid, grid, true);
  // The kind stays kOverlayGridLines even without lines, so only the strip count shows that the
  // markers-only switch survived the reset.
  ASSERT_EQ(output->overlayJob.lineStrips.count, 0);
  ResetDevice(output);
  EXPECT_EQ(output->overlayJob.tKind, lw::kOverlayGridLines);
  EXPECT_EQ(output->overlayJob.spriteItems.count, 6);
  EXPECT_EQ(output->overlayJob.lineStrips.count, 0);
  // A caption comes back without its prefix and text.
  lw::SLWMaskLayerList entries;
  // descStr is left unset this time, so the second line of the caption falls back to the display's
  // number: "Wall\nDisplay 1".
  auto* entry = new lw::SLWMaskLayer();
  entry->displayId = 1;
  entry->changeBits = lw::kLayerChangedValue;
  entry->value = 1;
  std::strcpy(entry->coreName, "Wall");
  entries.PushBack(entry);
  CLWDataSet* own = output->pOwnLink->pDataSet;
  ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCorrectionEntries, &entries), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
  ASSERT_EQ(Sync(output), 1);
  ASSERT_EQ(std::u16string(output->overlayJob.spriteItems.data[0].text), u"Wall\nDisplay 1");
  ResetDevice(output);
  ASSERT_EQ(output->overlayJob.tKind, lw::kOverlayCaption);
  // The same text that BuildCaption gives for two null arguments: the name from the entry is not
  // kept across the reset.
  EXPECT_EQ(std::u16string(output->overlayJob.spriteItems.data[0].text), u"Display 1");
  lw::FreeMaskLayerList(&entries);
}

TEST_F(DxDisplayOverlaysTest, ThroughThePresentThreadTheStatisticsAreDrawnToo) {
  CLWIA_DxDisplay* output = MakeOutput(1, 2);
  ASSERT_NE(output, nullptr);
  ASSERT_NE(output->device->RenderContext(), nullptr);
  // Makes sure the frames really go through the present thread; otherwise the test would only
  // repeat the direct path.
  ASSERT_EQ(output->device->RenderContext()->bPresentThread, 1);
  lw::SLWWarpGrid grid;
  RegularGrid(&grid);
  ShowWithOverlay(output, 0, grid);
  // The present thread shows the frame on the server: display 1 lies at (200, 0).
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const uint32_t text = 0xF24D59u;
  // Sync waits for the output but not for the present thread, so the screen is polled until the
  // text appears, for at most five seconds.
  const uint64_t deadline = lwos::GetTickCount64() + 5000;
  int inside = 0, outside = 0;
  do {
    XSync(d, False);
    // Reads the screen through the root window, which includes the windows lying on it. The
    // rectangle must be wholly on the screen, or the X server rejects the request.
    XImage* image = XGetImage(d, DefaultRootWindow(d), 200, 0, 160, 120, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Counted afresh for each picture, so the final checks speak of the last one read and not of a
    // sum over all rounds.
    inside = outside = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) {
        const bool near = Near(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF, text, 12);
        (x >= 5 && y >= 5 ? inside : outside) += near ? 1 : 0;
      }
    }
    XDestroyImage(image);
  } while (inside <= 20 && lwos::GetTickCount64() < deadline);
  XCloseDisplay(d);
  EXPECT_GT(inside, 20) << "the text in the box";
  EXPECT_EQ(outside, 0) << "nothing outside the box";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
