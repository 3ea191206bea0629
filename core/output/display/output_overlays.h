#pragma once
// What the overlay job of a display output holds and how it is laid out: grid points placed on the
// screen through the view-projection matrix, the straight grid lines and quad outlines as line
// strips, the curved cell edges of a warp mesh, the caption's box, the statistics figures and
// their text, and the output's own marker pictures. The agent's builders (dx_display_overlays.cpp)
// fill the job with them; these functions need no device.
#include <cstdint>
#include <string>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/output/render/frame_interval_average.h"
#include "core/output/render/render_job.h"
#include "platform/os/types.h"

namespace lw {

struct SLWWarpMesh;

// Overlay job kinds.
inline constexpr int32_t kOverlayGridLines = 15;
inline constexpr int32_t kOverlayPointMarkers = 28;
inline constexpr int32_t kOverlayCaption = 29;
inline constexpr int32_t kOverlayBlackQuad = 1;
inline constexpr int32_t kGridTopoMarkerList = 6;
inline constexpr uint32_t kOverlayLineColour = 0xFFE5333Fu;
inline constexpr uint32_t kMarkerLabelColour = 0xC0FF0000u;
inline constexpr uint32_t kCaptionColour = 0xA0FF0000u;
inline constexpr uint32_t kStatisticsColour = 0xFFF24D59u;
inline constexpr int32_t kMarkerPictureSize = 64;

// Where a point of output coordinates lands on the screen: through the row-vector matrix
// viewProj (divided by w), x = vx hw + hw, y = hh - vy hh.
void PlaceOnScreen(const float viewProj[16], float hw, float hh, float x, float y, float z,
                   float* sx, float* sy);

// The line parameters every overlay build sets: enabled, width lineSize (clamped to 0.1..101),
// pattern -1, colour 0xFFE5333F.
void SetOverlayLineParams(SLWRenderJob* job, float lineSize);

// Straight lines of a regular grid (columns x rows points): 2 x points vertices, one strip per
// row through its points left to right, then one per column top to bottom, flag words 0. 1; -1
// when an array cannot grow.
int BuildStraightGridLines(SLWRenderJob* job, const SLWWarpGrid& grid, const float viewProj[16],
                           float hw, float hh);
// The closed outline of a quad grid (topologies 0 and 1): points 1 to 4 and point 1 again, z 0,
// flag word 0. 1; -1 when an array cannot grow.
int BuildQuadOutline(SLWRenderJob* job, const SLWWarpGrid& grid, const float viewProj[16], float hw,
                     float hh);
// Appends the curved cell edges of mesh (cells of cubic or perspective interpolation) as strips:
// top and left edges of every such cell, the right one of the last column and the bottom one of
// the last row, each edge sampled along its subdivision, transformed to the screen; a strip's
// flag word is the edge's bit (2 top, 4 left, 8 right, 16 bottom). 1; 0 for a mesh in a state
// above 2 or none; -1 when an edge cannot be sampled (its strip removed again) or an array
// cannot grow.
int BuildCellEdgeStrips(const SLWWarpMesh* mesh, SLWArray<SLWLinePoint>* vertices,
                        SLWArray<SLWLineStrip>* strips, const float viewProj[16], float hw,
                        float hh);

// The caption's label rectangle: centred in a box of at least 640 x 480 (the back buffer's size
// when larger); a text wider than the box starts at its left edge and takes two lines' height.
lwos::RECT CaptionRect(int32_t backWidth, int32_t backHeight, int32_t textWidth,
                       int32_t textHeight);
// "<prefix>\n<caption>", the caption alone, or with no caption "<prefix>\nDisplay <n>" or
// "Display <n>" (UTF-8; an empty prefix counts as none).
std::string CaptionText(const char* prefix, const char16_t* caption, int32_t displayNumber);

// The figures of the statistics text.
struct SLWStatisticsFigures {
  double secondsPerFrame = 0;
  int32_t contentWidth = 0, contentHeight = 0;
  int32_t bInputBuffer = 0;  // content flag 0x10
  int32_t bTimeSync = 0;
  int32_t bAntiAlias = 0;  // the anti-aliasing job of kind 25 is drawn
  int32_t aaFactor = 0;
  int32_t bAaHalf = 0;
  double fill[3] = {0, 0, 0};  // current, lowest, highest in counter units
  double counterFrequency = 0;
  const char* formatName = "";
  // Mapping statistics.
  int32_t bMapping = 0;
  float usedRect[4] = {0, 0, 0, 0};  // display pixels that show content: left, top, right, bottom
  int32_t spanX = 0, spanY = 0;      // content pixels spanned
  uint32_t usedPixels = 0;
  float contentRect[4] = {0, 0, 1, 1};
  int32_t outputWidth = 0, outputHeight = 0;
};
// The statistics text in the order the overlay shows it (lines end in "\r\n").
std::string StatisticsText(const SLWStatisticsFigures& f);

// The output's statistics state: the box the text is drawn in (F12 moves it), the three
// fill-time figures and the mean present interval.
struct SLWOutputStatistics {
  static constexpr lwos::RECT kCornerBox{5, 5, 560, 130};
  lwos::RECT box = kCornerBox;
  double fill[3] = {0, 0, 0};
  double counterFrequency = 0;
  SLWFrameIntervalAverage frames;
  // The mapping statistics of the content preparation.
  int32_t bMapping = 0;
  float usedRect[4] = {0, 0, 0, 0};
  int32_t spanX = 0, spanY = 0;
  uint32_t usedPixels = 0;
  float defaultContentRect[4] = {0, 0, 1, 1};
};

// The output's marker pictures (64 x 64, 24-bit, black where transparent): the two line-and-
// marker pictures of regular grids (0 unused point, 1 used point) and of other topologies.
const SLWImage& GridMarkerPicture(bool regular, int32_t used);
// A 24-bit picture as 32-bit BGRA whose black pixels (each channel within 1/170 of 0) are
// transparent. 1; 0 for another format; -1 without memory.
int KeyOutBlack(const SLWImageDesc& desc, const uint8_t* pixels, SLWImage* out);

}  // namespace lw
