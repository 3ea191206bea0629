// The overlays of a display output on its GL device under the X server: a grid overlay and the
// statistics text drawn over content written into the output's data set, read back from the
// frame; point markers with their labels, and the caption.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display_data_sets.h"
#include "core/output/dx_display_agent.h"
#include "core/output/dx_output_test_support.h"
#include "core/output/dx_render_context.h"
#include "core/output/output_overlays.h"
#include "core/output/stand_in_device_test_support.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::kWait;

// The last presented frame: width, height and pixels 0xRRGGBB, row by row.
std::mutex gFrameMutex;
// Guarded by gFrameMutex together with gFrameWidth: KeepFrame writes both from the output's
// present hook and FramePixel reads them in the test. Neither is cleared between tests.
std::vector<uint32_t> gFrame;
int32_t gFrameWidth = 0;

// Installed as the output's presentHook. A failed read-back returns early and leaves the previous
// frame in place.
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
      // Rows are stepped by BytPerLn, which may exceed Width * 4, while gFrame is packed without
      // padding. The mask drops the alpha byte, so comparisons see colour only.
      std::memcpy(&word, plane->data + y * image.desc.BytPerLn + x * 4, 4);
      gFrame[static_cast<size_t>(y) * image.desc.Width + x] = word & 0xFFFFFFu;
    }
  }
}

uint32_t FramePixel(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  const size_t i = static_cast<size_t>(y) * gFrameWidth + x;
  // Kept pixels have a zero top byte, so 0xFFFFFFFF can't equal one in a direct comparison. Near
  // ignores that byte and would take it for white.
  return gFrameWidth > 0 && i < gFrame.size() ? gFrame[i] : 0xFFFFFFFFu;
}

// Compares channel by channel, so one channel beyond the tolerance is enough to fail. With
// tolerance 12 a red of 0xF2 accepts 0xE6 to 0xFE.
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
    // Points run row by row: i = 4 is column 1 of the second row, at (0, -0.35). Positions are
    // fractions of the picture measured from its centre with y upwards, so on 160 x 120 that point
    // lands at 79.5 + 0 * 159 = 79.5 and 59.5 + 0.35 * 119 = 101.15.
    grid->points.data[i].Position = {-0.3f + 0.3f * static_cast<float>(i % 3),
                                     i < 3 ? 0.1f : -0.35f, 0.0f};
  }
  grid->points.data[5].fUse = 1;
}

class DxDisplayOverlaysTest : public output_testing::DxDisplayAgentTest {
 protected:
  // An output on display 1 (160 x 120) with the GL device on its window.
  CLWIA_DxDisplay* MakeOutput(int32_t statistics) {
    // Null puts the default GL maker back, whatever maker was set before. The tests need a real
    // context, since KeepFrame reads the back buffer through it.
    lw::SetDxOutputDeviceMaker(nullptr);
    CLWIAP_DxDisplay p;
    Request(&p, lw::kViewClaimDisplay, lw::kShowVisible, 1);
    p.dxParam.bgColorPacked = 0xFF000000u;
    p.dxParam.bShowStatistics = statistics;
    int32_t id = -2;
    int error = -1;
    // EXPECT rather than ASSERT, because gtest's fatal checks can't be used in a function that
    // returns a value. The tests therefore check the returned pointer themselves.
    EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    if (scheduler->LoadActivity() != kActivityActive) {
      EXPECT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1);
    }
    CLWIA_DxDisplay* output = Output(id);
    if (output != nullptr) output->presentHook = &KeepFrame;
    return output;
  }

  // Content of one colour with the overlay shown, and the overlay request, then one frame.
  void ShowWithOverlay(CLWIA_DxDisplay* output, int32_t source, const lw::SLWWarpGrid& grid) {
    SLWDxContent content;
    lw::SLWImageDesc desc{};
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 8, 6, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&content.image, &desc, 1), 1);
    auto* pixels = lw::SLWImage::GetFirstPlane(&content.image)->data;
    for (int32_t i = 0; i < 8 * 6; ++i) {
      // Bytes lie as blue, green, red, alpha. Red isn't written here, and the expected 0x004020
      // relies on it being 0. Indexing by i * 4 also needs rows of exactly 32 bytes.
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
    ASSERT_EQ(lw::SLWWarpGrid::CopyFrom(&overlay.grid, &grid), 1);
    CLWDataSet* own = output->pOwnLink->pDataSet;
    // Content and overlay are written under one lock, so a reader that takes the lock can't find
    // the new content beside the old overlay.
    ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCalibStateA, &content), 1);
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCalibStateB, &overlay), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
    ASSERT_EQ(Sync(output), 1);
    // The render request is only posted; overlayJob and gFrame may be checked once the second Sync
    // has returned.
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
  // Two rows and three columns give one strip each, 2 + 3 = 5; the six sprites are one marker per
  // point.
  EXPECT_EQ(output->overlayJob.lineStrips.count, 5);
  EXPECT_EQ(output->overlayJob.spriteItems.count, 6);
  EXPECT_EQ(output->overlayJob.spriteItems.data[5].textureIndex, 1) << "a used point";
  // Screen places of the points for 160 x 120 (half sizes 79.5 x 59.5): columns at x 31.8, 79.5
  // and 127.2, rows at y 47.6 and 101.15.
  const uint32_t line = 0xE5333Fu;
  // The three line samples lie about midway between neighbouring points, for example (31.8 + 79.5)
  // / 2 = 55.65, clear of the markers, so the bare line colour can be compared exactly.
  EXPECT_EQ(FramePixel(55, 48), line) << "along the top row between its first two points";
  EXPECT_EQ(FramePixel(103, 101), line) << "along the bottom row";
  EXPECT_EQ(FramePixel(80, 75), line) << "along the middle column";
  EXPECT_EQ(FramePixel(5, 5), 0x004020u) << "the content away from the grid";
  // The markers' bright centres (white at alpha 192 over the line).
  for (const auto& [x, y] : {std::pair{31, 47}, std::pair{79, 47}, std::pair{127, 101}}) {
    const uint32_t pixel = FramePixel(x, y);
    EXPECT_GE((pixel >> 16) & 0xFF, 0xC0u) << x << "," << y << std::hex << " " << pixel;
    // Blue is the telling channel: the line alone has 0x3F and fails, while white at alpha 192
    // over it gives about 192 + 63 * 63 / 255 = 207, or 0xCF. Red would pass on the line alone
    // with 0xE5.
    EXPECT_GE(pixel & 0xFF, 0xC0u) << x << "," << y << std::hex << " " << pixel;
  }
}

TEST_F(DxDisplayOverlaysTest, TheStatisticsTextIsDrawnInsideItsBox) {
  CLWIA_DxDisplay* output = MakeOutput(1);
  ASSERT_NE(output, nullptr);
  lw::SLWWarpGrid grid;
  RegularGrid(&grid);
  ShowWithOverlay(output, 0, grid);
  // The grid was still copied into the overlay record, so the source alone decides that nothing is
  // built from it.
  EXPECT_EQ(output->overlayJob.tKind, 0) << "source 0 clears the overlay";
  const uint32_t text = 0xF24D59u;
  // Only pixels close to the full text colour count; glyph edges blended further into the content
  // fall outside the tolerance of 12.
  EXPECT_GT(CountNear(5, 5, 160, 120, text), 20) << "the text in the box";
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
    // The numbers are 1, 12, 23, 34, 45, 56 and 67, so one-digit and two-digit labels share one
    // list.
    grid.points.data[i].fPos = 11 * i + 1;
  }
  ShowWithOverlay(output, kOverlaySourcePoints, grid);
  // A reference, not a copy: BuildCaption below refills the same overlayJob, so the marker checks
  // have to come before that call.
  const lw::SLWRenderJob& job = output->overlayJob;
  ASSERT_EQ(job.tKind, lw::kOverlayPointMarkers);
  ASSERT_EQ(job.spriteItems.count, 7);
  lw::SLWOverlayFont font(output->param.overlayFont);
  int32_t width = 0, height = 0;
  // Measured with the output's own font setting. Even the label "1" must be as wide as "70".
  ASSERT_TRUE(font.text.Measure("70", lwos::gfx::kTextSingleLine, 0, &width, &height));
  for (int32_t i = 0; i < 7; ++i) {
    const lw::SLWSpriteItem& item = job.spriteItems.data[i];
    EXPECT_EQ(item.textRect.right - item.textRect.left, width) << i;
    EXPECT_EQ(item.textRect.bottom - item.textRect.top, height) << i;
    // The cast cuts the fraction before the offset is added: a position of 73.9 gives 73 + 66 =
    // 139.
    EXPECT_EQ(item.textRect.left, static_cast<int32_t>(item.position[0]) + 64 + 2);
    EXPECT_EQ(std::u16string(item.text), lwos::Utf8ToUtf16(std::to_string(11 * i + 1)));
    EXPECT_EQ(item.textColor, 0xC0FF0000u);
  }
  // The label of the fourth point (34) in red over the content.
  const lw::SLWSpriteItem& fourth = job.spriteItems.data[3];
  // The expected colour is the label's red at alpha 0xC0 blended over 0x004020: red 192, green 64
  // * 63 / 255 = 16, blue 32 * 63 / 255 = 8, hence 0xC01008.
  EXPECT_GT(CountNear(fourth.textRect.left, fourth.textRect.top, fourth.textRect.right,
                      std::min(fourth.textRect.bottom, 120), 0xC01008u),
            0);

  // A caption without text or prefix reads the display number, centred in its box.
  ASSERT_EQ(output->BuildCaption(nullptr, nullptr), 1);
  ASSERT_EQ(output->overlayJob.tKind, lw::kOverlayCaption);
  const lw::SLWSpriteItem& caption = output->overlayJob.spriteItems.data[0];
  // The number is that of the display MakeOutput requested.
  EXPECT_EQ(std::u16string(caption.text), u"Display 1");
  EXPECT_EQ(caption.textureIndex, -1);
  EXPECT_EQ(caption.textColor, 0xA0FF0000u);
  // Left and right adding up to 640 puts the centre at 320 whatever the text's width.
  EXPECT_EQ(caption.textRect.left + caption.textRect.right, 640);
  EXPECT_FLOAT_EQ(output->overlayJob.finalScale[0], 16.0f);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
