/*
 * Finds the projector coordinate that each camera pixel sees, by showing patterns and evaluating
 * the captures. For each axis a coarse sweep records which band lit a pixel, then a fine sweep
 * moves one line per strip and sums the coordinates of the lines that lit it. Both sweeps keep
 * their place in SLWGeomMeasure and handle at most one frame per call, returning 1 when done and
 * -1 on failure. The line method shares strips and records between the axes, so one axis must
 * finish its fine sweep before the other starts its coarse one. LineSweepResult turns the sums
 * into two maps for the session.
 */
#include "core/steps/geometry/geometry_sweeps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/agents/data_set_hold.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/images/binary_mask.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/image_statistics.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "core/steps/geometry/strip_partition.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWInterOb;
using LWRunTimeEnvironement::SLWLinkHold;
using LWRunTimeEnvironement::ThresholdWords;

constexpr int kErrMapNotRendered = 59;
constexpr int32_t kLinkReadWrite = 3;
// Channels of the session data set the line method writes.
constexpr int32_t kChannelCameraSpacePlane = 51;
constexpr int32_t kChannelCameraSpaceDesc = 52;
constexpr int32_t kChannelCameraSpaceIndex = 53;
constexpr int32_t kChannelProjectorSpacePlane = 55;
constexpr int32_t kChannelProjectorSpaceDesc = 56;
constexpr int32_t kChannelProjectorSpaceIndex = 57;
constexpr int32_t kChannelResultGrid = 99;
constexpr int32_t kChannelCornerGrid = 100;
constexpr int32_t kAgentTypeDirect3DOutput = 4;

// Returns -1 so that a caller can store the number and leave in one statement; error may be null.
int Fail(int* error, int number) {
  if (error != nullptr) *error = number;
  return -1;
}

// Whatever is not 2 runs as the line method here; unknown methods have to be refused before the
// sweeps start.
bool DotMethod(const SLWGeomMeasure& m) {
  return m.methDesc.tCorrGeom == 2;
}

// The list, the per-pixel records and the strip width of an axis: the line method keeps one
// list and one record array for both axes.
struct AxisState {
  SLWArray<SLWStripEntry>* strips;
  std::vector<SLWStripIndex>* index;
  double* width;
  int32_t length;
};

// The pointers lead into the measurement itself, so changes through the returned state are
// lasting. With the line method both axes get the X members, and a coarse sweep in Y therefore
// overwrites the strips of X.
AxisState StateOf(SLWGeomMeasure* m, GeomAxis axis) {
  const bool y = axis == GeomAxis::kY;
  const bool own = y && DotMethod(*m);
  return {own ? &m->stripsY : &m->stripsX, own ? &m->stripIndexY : &m->stripIndexX,
          own ? &m->stripWidthY : &m->stripWidth, y ? m->projectorHeight : m->projectorWidth};
}

float StartOf(const SLWStripEntry& e, GeomAxis axis) {
  return axis == GeomAxis::kX ? e.x : e.y;
}

// One line buffer serves both axes, so it must hold the longer of them; null means it is missing
// or too short.
uint8_t* LineBytes(SLWGeomMeasure* m, int32_t length) {
  SLWImageBuffer* line = SLWImage::GetPlane(&m->patternLine, 0);
  if (line == nullptr || line->data == nullptr || line->size < static_cast<uint32_t>(length))
    return nullptr;
  return line->data;
}

// Expands the pattern line into the pattern image (one row repeated for X, one value per row
// for Y) and scales it by the display-area factor map.
int ExpandLine(SLWGeomMeasure* m, GeomAxis axis, const uint8_t* line, int32_t length) {
  if (FillImageRows(&m->pattern, line, length, axis == GeomAxis::kY ? 1 : 0) != 1) return 0;
  const SLWImage& factors = m->areaMask;
  const SLWImageBuffer* plane = SLWImage::GetPlane(&factors, 0);
  // The factors apply only when their size matches the pattern exactly; with another size or no
  // map the pattern stays as expanded.
  if (plane != nullptr && plane->data != nullptr && factors.desc.Width == m->pattern.desc.Width &&
      factors.desc.Height == m->pattern.desc.Height) {
    ScaleByFactorMap(&m->pattern.desc, m->pattern.planes[0]->data,
                     reinterpret_cast<const float*>(plane->data), &factors.desc);
  }
  m->pattern.planes[0]->state = 1;
  return 1;
}

// Lights the half-open range [from, to) and clips it to the line, so callers may reach past either
// end. From -1 to 33 lights pixels 0 to 32; a range wholly outside lights nothing.
void LightRange(uint8_t* line, int32_t length, int64_t from, int64_t to, uint8_t grey) {
  const int64_t a = std::max<int64_t>(0, from);
  const int64_t b = std::min<int64_t>(length, to);
  if (a < b) std::memset(line + a, grey, static_cast<size_t>(b - a));
}

int ShowBand(SLWGeomMeasure* m, IGeomStepServices* s, GeomAxis axis, double width) {
  return BuildBandPattern(m, axis, m->position, width) == 1 && s->ShowPatternImage() == 1 ? 1 : 0;
}

int ShowComb(SLWGeomMeasure* m, IGeomStepServices* s, GeomAxis axis) {
  return BuildCombPattern(m, axis, m->position) == 1 && s->ShowPatternImage() == 1 ? 1 : 0;
}

// The width of the strip shown now: one pixel more while strips are owed one.
double CurrentStripWidth(const SLWGeomMeasure& m, double s) {
  // With a width of 32 and a remainder of 2 the strips are 33, 33, 32 and so on, because
  // CoarseStripSweep takes 1 off the remainder after each wide strip.
  return m.remainder > 0.5 ? s + 1.0 : s;
}

// Returns 1 also when there is nothing to arm. The dot method arms for X alone, the line method
// for both axes.
int ArmSettleFor(SLWGeomMeasure* m, IGeomStepServices* s, GeomAxis axis, int* error) {
  if (m->methDesc.bAWBCamUsed == 0 || (DotMethod(*m) && axis != GeomAxis::kX)) return 1;
  return s->ArmCameraSettle() == 1 ? 1 : Fail(error, kErrGeomSettle);
}

// Steps by BytPerLn, which counts bytes, so the cast comes after the addition. Call it once
// BinarisedUsable has agreed.
const float* BinarisedRow(const SLWGeomMeasure& m, int32_t row) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&m.binarised, 0);
  return reinterpret_cast<const float*>(plane->data +
                                        static_cast<size_t>(row) * m.binarised.desc.BytPerLn);
}

// The loops below index the image by the camera's size and read floats, so another size or pixel
// format must stop the sweep here.
bool BinarisedUsable(const SLWGeomMeasure& m) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&m.binarised, 0);
  return plane != nullptr && plane->data != nullptr && m.binarised.desc.Width == m.cameraWidth &&
         m.binarised.desc.Height == m.cameraHeight && m.binarised.desc.tImage == LW_PF_FLOAT_GREY;
}

// Every lit camera pixel of the strip k just captured updates its record of the axis.
void MarkStrip(SLWGeomMeasure* m, std::vector<SLWStripIndex>* index, int32_t k) {
  const bool dots = DotMethod(*m);
  for (int32_t i = 0; i < m->cameraHeight; ++i) {
    const float* row = BinarisedRow(*m, i);
    SLWStripIndex* record = index->data() + static_cast<size_t>(i) * m->cameraWidth;
    for (int32_t j = 0; j < m->cameraWidth; ++j, ++record) {
      if (!(row[j] > 0.5f)) continue;
      if (!dots) {
        // Neighbouring bands overlap by PatternReach, so a pixel at an edge is lit twice and ends
        // up flagged with the later strip. With strips of 32 and a reach of 1, the first band
        // lights 0 to 32 and the second 31 to 64, so a pixel that sees 31 or 32 gets strip 2 and
        // the flag.
        if (record->strip != 0) record->boundary = 1;
        record->strip = k;
      } else if (record->strip == 0) {
        // The dot method keeps the first strip unless the very next one lights the pixel too. A
        // pixel of strip 3 that lights up again in strip 7, by stray light for instance, stays
        // with 3.
        record->strip = k;
      } else if (record->strip == k - 1 || record->strip == k) {
        record->boundary = 1;
        record->strip = k;
      }
    }
  }
}

// Whether a pixel of value at least 1 with a strip number lies around (i, j).
bool FullyLitAround(const SLWGeomMeasure& m, const std::vector<SLWStripIndex>& index, int32_t i,
                    int32_t j) {
  for (int32_t y = std::max(0, i - 1); y <= std::min(m.cameraHeight - 1, i + 1); ++y) {
    const float* row = BinarisedRow(m, y);
    for (int32_t x = std::max(0, j - 1); x <= std::min(m.cameraWidth - 1, j + 1); ++x) {
      // The pixel itself does not count, and a lit neighbour without a strip number gives no
      // support either.
      if ((y != i || x != j) && row[x] >= 1.0f &&
          index[static_cast<size_t>(y) * m.cameraWidth + x].strip > 0) {
        return true;
      }
    }
  }
  return false;
}

// The strip whose line lights a pixel without the boundary flag. A pixel next to a pixel of the
// neighbouring strip lies on that strip edge even when the neighbouring band, taken as an area,
// left it unlit, and the lines that reach across the edge light it too: the next strip's first
// lines (offsets up to the comb's reach, early) and the previous strip's last ones (late).
// Counting them as its own strip's lines would put it a whole pitch off.
int32_t EdgeStrip(const SLWGeomMeasure& m, const std::vector<SLWStripIndex>& index, int32_t i,
                  int32_t j, int32_t u, int32_t count, bool early, bool late) {
  // In the middle of a strip no line can reach across an edge, so the search around the pixel is
  // spared.
  if (!early && !late) return u;
  bool previous = false, next = false;
  for (int32_t y = std::max(0, i - 1); y <= std::min(m.cameraHeight - 1, i + 1); ++y) {
    for (int32_t x = std::max(0, j - 1); x <= std::min(m.cameraWidth - 1, j + 1); ++x) {
      const int32_t w = index[static_cast<size_t>(y) * m.cameraWidth + x].strip;
      previous = previous || (u > 1 && w == u - 1);
      // The bound keeps u + 1 a valid entry of the strip list, which the caller indexes with the
      // result.
      next = next || (w == u + 1 && w < count);
    }
  }
  // Neighbours on both sides leave the question open, and the pixel keeps its strip. Example:
  // strip 4 starts at 96 and strip 5 at 128, and a pixel of strip 5 beside one of strip 4 is lit
  // at offset 31. It is counted as 96 + 31 = 127 and not as 159.
  if (previous && !next && late) return u - 1;
  if (next && !previous && early) return u + 1;
  return u;
}

// Adds the line at offset to the coordinate sums of the camera pixels it lit.
void AccumulateLine(SLWGeomMeasure* m, const AxisState& a, GeomAxis axis, double offset,
                    double pitch) {
  const bool dots = DotMethod(*m);
  // Partial brightness counts just when BinariseCapture used the per-pixel threshold for the
  // lines, which hangs on the same option.
  const bool graded = dots && m->geomParam.bExtLineDetection != 0;
  const int32_t count = a.strips->count;
  const std::vector<SLWStripIndex>& index = *a.index;
  const double reach = PatternReach(*m);
  // With a pitch of 32 and a reach of 2, offsets up to 2 are early and offsets from 29 on are
  // late.
  const bool early = offset <= reach, late = offset >= pitch - 1.0 - reach;
  for (int32_t i = 0; i < m->cameraHeight; ++i) {
    const float* row = BinarisedRow(*m, i);
    for (int32_t j = 0; j < m->cameraWidth; ++j) {
      const size_t p = static_cast<size_t>(i) * m->cameraWidth + j;
      const int32_t u = index[p].strip;
      // Strip 0 means that no band lit the pixel, so a line that seems to light it has no start to
      // be added to.
      if (u <= 0 || u >= count) continue;
      float v = 1.0f;
      int32_t strip = u;
      if (!dots) {
        if (!(row[j] > 0.5f)) continue;
        // A flagged pixel holds the later strip, but lines in the second half of the pitch reach
        // it from the earlier one. With strips of 32 and a reach of 1, a pixel seeing 31 is lit at
        // offsets 30, 31 and 0: strip 1 gives 30 and 31, strip 2 gives 32, and the mean is 31.
        // Without the correction the first two would be 62 and 63.
        if (u > 1 && index[p].boundary != 0 && offset > pitch / 2) strip = u - 1;
      } else {
        v = row[j];
        if (v >= 1.0f) {
          // Values above 1 are cut so that no line weighs more than a fully lit one. A partial
          // value counts only beside a fully lit pixel with a strip, which keeps isolated glimmer
          // out of the sums.
          v = 1.0f;
        } else if (!(v > 0.0f) || !graded || !FullyLitAround(*m, index, i, j)) {
          continue;
        }
        if (index[p].boundary == 0) {
          strip = EdgeStrip(*m, index, i, j, u, count, early, late);
        } else if (u > 1 && pitch / 2 <= offset) {
          strip = u - 1;
        }
      }
      // The coordinate is multiplied by the same v that is added to the weight, so dividing the
      // two sums later gives the weighted mean.
      const float coordinate =
          (StartOf(a.strips->data[strip], axis) + static_cast<float>(offset)) * v;
      SLWGeomAccumulator& acc = m->accumulators[p];
      if (axis == GeomAxis::kX) {
        acc.sumX += coordinate;
        acc.weightX += v;
      } else {
        acc.sumY += coordinate;
        acc.weightY += v;
      }
    }
  }
}

// Entry 0 is a placeholder, so fewer than three entries mean fewer than two strips and no spacing
// to measure. Otherwise the first strip sets the pitch; it is the widest, because the extra pixels
// go to the first strips, and so the comb covers the others too.
double LinePitch(const AxisState& a, GeomAxis axis) {
  if (a.strips->count < 3) return std::floor(*a.width);
  return std::floor(StartOf(a.strips->data[2], axis) - StartOf(a.strips->data[1], axis));
}

float* FloatPixels(SLWImage* image, int32_t row) {
  SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  return reinterpret_cast<float*>(plane->data + static_cast<size_t>(row) * image->desc.BytPerLn);
}

// The callers index the map by these sizes and step three floats per pixel, so all of this must
// hold before they touch it.
bool MapUsable(const SLWImage& map, int32_t width, int32_t height) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&map, 0);
  return plane != nullptr && plane->data != nullptr && map.desc.Width == width &&
         map.desc.Height == height && map.desc.tImage == LW_PF_FLOAT_RGB;
}

int RenderMap(IGeomStepServices* s, SLWImage* map) {
  SLWMapRenderRequest request;
  request.kind = kImageJobFillMap;
  request.params[2] = GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize;
  request.plane = 0;
  request.image = map;
  return s->RenderCalibMap(&request);
}

// Plane 0 of map converted into plane index of the session image behind the channels; skipped
// (1) when the session has no such image or plane.
int WriteMapPlane(CLWInterOb* link, int32_t planeChannel, int32_t descChannel, int32_t indexChannel,
                  int32_t index, const SLWImage& map) {
  SLWImageDesc desc;
  if (link->Read(descChannel, &desc) != 1 || IsValidImageDesc(&desc) != 1) return 1;
  SLWImageBuffer* plane = nullptr;
  // The index goes to the session before the pointer is read, because it chooses the plane that
  // the read returns.
  if (index >= desc.tDesired || link->Write(indexChannel, &index) != 1 ||
      link->Read(planeChannel, &plane) != 1 || plane == nullptr) {
    return 1;
  }
  // Both descriptors are cut to one plane, since a single plane is converted. Size and pixel
  // format stay those of each side, and ConvertImage bridges the difference.
  SLWImageDesc one = desc;
  one.tDesired = 1;
  SLWImageDesc from = map.desc;
  from.tDesired = 1;
  if (ConvertImage(&one, plane, map.planes[0]->data, &from) != 1) return 0;
  plane->state = 1;
  return 1;
}

int WriteLineResults(SLWGeomMeasure* m, IGeomStepServices* s) {
  CLWInterOb* link = s->SessionLink();
  SLWLinkHold hold;
  // One hold spans both maps and both grids, so a reader that locks the session does not meet a
  // new map beside an old grid.
  if (link == nullptr || hold.Lock(link, kLinkReadWrite, s->LockTimeout()) != 1) return 0;
  // With this colour option both maps go to plane 1, otherwise to plane 3 of the camera image and
  // plane 0 of the projector image.
  const bool colourPlane = m->methDesc.tCorrColor == 2 && (m->methDesc.fExtCorrColor & 1u) != 0;
  const int written =
      WriteMapPlane(link, kChannelCameraSpacePlane, kChannelCameraSpaceDesc,
                    kChannelCameraSpaceIndex, colourPlane ? 1 : 3, m->cameraToProjector) == 1 &&
      WriteMapPlane(link, kChannelProjectorSpacePlane, kChannelProjectorSpaceDesc,
                    kChannelProjectorSpaceIndex, colourPlane ? 1 : 0, m->projectorToCamera) == 1 &&
      link->Write(kChannelResultGrid, &m->resultGrid) == 1 &&
      link->Write(kChannelCornerGrid, &m->cornerGrid) == 1;
  link->DiscardNotify();
  hold.Unlock();
  return written;
}

}  // namespace

// The pixels lit on either side of a line's centre, at least 1. A line is 2 * reach + 1 wide:
// width 5 gives a reach of 2 and 5 lit pixels, while width 1 gives a reach of 1 and 3 lit pixels.
int32_t PatternReach(const SLWGeomMeasure& measure) {
  const int32_t width = ThresholdWords::LineWidth(measure.thresholdCtrl);
  return width >= 2 ? width / 2 : 1;
}

// Cuts off the fraction, so 0.8 gives 204, and limits the result to 0 to 255. The negated
// comparison sends NaN to 0 as well.
uint8_t PatternGreyByte(const SLWGeomMeasure& measure) {
  const float level = measure.patternGrey * 255.0f;
  if (!(level > 0.0f)) return 0;
  return level >= 255.0f ? 255 : static_cast<uint8_t>(level);
}

// Below 2 the margin is 2 pixels; a value of 5 gives 5 / 2 + 2 = 4, since the division is between
// integers.
float StripMargin(const SLWGeometricCorrectionParam& param) {
  return param.iReserved1 >= 2 ? static_cast<float>(param.iReserved1 / 2 + 2) : 2.0f;
}

// Lights the strip from position to position + width and PatternReach more on both sides.
// MarkStrip needs that overlap to find the pixels that lie on a strip edge.
int BuildBandPattern(SLWGeomMeasure* measure, GeomAxis axis, double position, double width) {
  const int32_t length = axis == GeomAxis::kX ? measure->projectorWidth : measure->projectorHeight;
  uint8_t* line = LineBytes(measure, length);
  if (line == nullptr || length <= 0) return 0;
  const int32_t d = PatternReach(*measure);
  std::memset(line, 0, static_cast<size_t>(length));
  LightRange(line, length, static_cast<int64_t>(std::trunc(position)) - d,
             static_cast<int64_t>(std::trunc(position + width)) + d, PatternGreyByte(*measure));
  return ExpandLine(measure, axis, line, length);
}

// Draws one line per strip, all at the same offset from their strip's start, so that a single
// frame measures the whole axis. The strips must come from a finished coarse sweep of this axis.
int BuildCombPattern(SLWGeomMeasure* measure, GeomAxis axis, double offset) {
  const AxisState a = StateOf(measure, axis);
  uint8_t* line = LineBytes(measure, a.length);
  if (line == nullptr || a.length <= 0) return 0;
  const int32_t d = PatternReach(*measure);
  const uint8_t grey = PatternGreyByte(*measure);
  std::memset(line, 0, static_cast<size_t>(a.length));
  const int32_t count = a.strips->count;
  for (int32_t k = 1; k < count; ++k) {
    // Before the start of a strip lies the end of the previous one, which has its own line. A
    // negative offset is therefore drawn for the first strip alone, to light the outer rim.
    if (offset < 0.0 && k > 1) break;
    const double at = StartOf(a.strips->data[k], axis) + offset;
    // A line that has reached the next strip's start is left out, as that strip's own line at
    // offset 0 covers the place. This happens at offset 32 in a strip of 32 when the pitch is 33.
    // The last strip has no successor and may run past the pitch.
    if (k + 1 < count && StartOf(a.strips->data[k + 1], axis) - at < 0.5) continue;
    const auto centre = static_cast<int64_t>(std::trunc(at));
    LightRange(line, a.length, centre - d, centre + d + 1, grey);
  }
  return ExpandLine(measure, axis, line, a.length);
}

// Averages the captured planes, masks the mean and compares it with the reference, leaving the
// result in binarised for MarkStrip or AccumulateLine. The optional filters belong to the dot
// method: one before the masking, one on the finished mask.
int BinariseCapture(SLWGeomMeasure* m, GeomCapture kind) {
  if (CombineImagePlanes(&m->capture, &m->averaged, 1) != 1) return 0;
  const bool dots = DotMethod(*m);
  const bool coarse = kind == GeomCapture::kCoarseStrips;
  const bool fine = kind == GeomCapture::kFineLines;
  const SLWGeometricCorrectionParam& p = m->geomParam;
  if (dots && ((coarse && p.bExtAreaDetection != 0) || (fine && p.bFilterLineImages != 0)) &&
      PrefilterCameraImage(&m->averaged) != 1) {
    return 0;
  }
  if (m->bSecondReference != 0) {
    MaskImage(&m->averaged.desc, m->averaged.planes[0]->data, m->reference.planes[1]->data,
              m->methDesc.bUseVignetteEffectFilter);
  }
  // Bands use the measured threshold and other captures the set one; the clamp keeps either within
  // 0 to 1.
  const float threshold =
      std::clamp(ThresholdWords::Float(m->thresholdCtrl, coarse ? ThresholdWords::kMeasured
                                                                : ThresholdWords::kThreshold),
                 0.0f, 1.0f);
  // AccumulateLine reads the same option to decide whether partial values count, so the two
  // conditions must change together.
  const int32_t operation =
      dots && fine && p.bExtLineDetection != 0 ? kImageOpThresholdPerPixel : 10;
  if (m->binarised.planes.count < 1 ||
      ApplyImageOp(&m->averaged.desc, &m->binarised.planes.data[0], operation,
                   m->averaged.planes[0], m->reference.planes[0], threshold) != 1) {
    return 0;
  }
  if (dots && coarse && p.bExtAreaDetection != 0) return CleanBinaryMask(&m->binarised, 1);
  if (dots && fine && p.bFilterLineImages != 0) return CleanBinaryMask(&m->binarised, 0);
  return 1;
}

// The first call, with series 0, sets up the strips and shows the first band. Later calls take a
// frame, record the strip it shows and put up the next band. The index must already have one
// record per camera pixel.
int CoarseStripSweep(SLWGeomMeasure* m, IGeomStepServices* s, GeomAxis axis, int* error) {
  const AxisState a = StateOf(m, axis);
  const size_t pixels = static_cast<size_t>(m->cameraWidth) * m->cameraHeight;
  if (a.index->size() != pixels) return Fail(error, kErrGeomNoMemory);
  if (m->series == 0) {
    if (ArmSettleFor(m, s, axis, error) != 1) return -1;
    m->series = 1;
    m->capturePlane = 0;
    m->position = 0.0;
    m->end = a.length;
    if (axis == GeomAxis::kY) s->RaiseProgress(5);
    a.strips->count = 0;
    // The placeholder makes strip numbers start at 1, which leaves 0 free for pixels that no band
    // has lit.
    if (a.strips->PushBack(SLWStripEntry{}) != 1) return Fail(error, kErrGeomNoMemory);
    // With the line method these are the records of the other axis, and old strip numbers would be
    // taken for boundaries.
    std::fill(a.index->begin(), a.index->end(), SLWStripIndex{});
    const LWRunTimeEnvironement::SLWStripPartition part =
        LWRunTimeEnvironement::ComputeStripPartition(a.length, m->geomParam.AreaSizeFactor);
    *a.width = part.width;
    m->remainder = part.remainder;
    if (part.width < 1) return Fail(error, kErrGeomPattern);
    return ShowBand(m, s, axis, CurrentStripWidth(*m, *a.width)) == 1
               ? 0
               : Fail(error, kErrGeomPattern);
  }
  const int captured = s->CaptureFrame(GeomCapture::kCoarseStrips, error);
  // Passed on unchanged, with position and strips untouched, so a later call goes on waiting for
  // the same band.
  if (captured != 1) return captured;
  if (!BinarisedUsable(*m)) return Fail(error, kErrGeomImage);
  // Must be taken before the remainder goes down, since it has to be the width of the band that
  // was on display for this frame.
  const double width = CurrentStripWidth(*m, *a.width);
  SLWStripEntry entry;
  const auto start = static_cast<float>(m->position);
  (axis == GeomAxis::kX ? entry.x : entry.y) = start;
  if (DotMethod(*m)) {
    // Keeps the inner range away from both edges: a strip from 32 with width 32 and margin 2 has
    // the inner range 34 to 62. The limits keep the values on the axis, but in a very narrow strip
    // the start can lie past the end.
    const float margin = StripMargin(m->geomParam);
    entry.innerStart = std::min(start + margin, static_cast<float>(a.length - 1));
    entry.innerEnd = std::max(0.0f, start + static_cast<float>(width) - margin);
  }
  // The count before the append is the new entry's number, and MarkStrip gives that number to the
  // pixels.
  const int32_t k = a.strips->count;
  if (a.strips->PushBack(entry) != 1) return Fail(error, kErrGeomNoMemory);
  MarkStrip(m, a.index, k);
  if (m->remainder > 0.5) m->remainder -= 1.0;
  m->position += width;
  if (m->position >= m->end) {
    // Back to 0, so that the next call of a sweep starts afresh.
    m->series = 0;
    return 1;
  }
  ++m->series;
  m->capturePlane = 0;
  return ShowBand(m, s, axis, CurrentStripWidth(*m, *a.width)) == 1 ? 0
                                                                    : Fail(error, kErrGeomPattern);
}

// Steps the comb through the pitch one pixel per frame. It adds to the accumulators without
// clearing them, so they must be zero before an axis is measured; X and Y use separate sums.
int FineLineSweep(SLWGeomMeasure* m, IGeomStepServices* s, GeomAxis axis, int* error) {
  const AxisState a = StateOf(m, axis);
  const size_t pixels = static_cast<size_t>(m->cameraWidth) * m->cameraHeight;
  if (a.index->size() != pixels || m->accumulators.size() != pixels)
    return Fail(error, kErrGeomNoMemory);
  const double pitch = LinePitch(a, axis);
  const double reach = DotMethod(*m) ? PatternReach(*m) : 0.0;
  // The line method with a pitch of 32 shows offsets 0 to 31, 32 frames. The dot method with a
  // reach of 2 shows -2 to 33, 36 frames, so that the outer rims are lit by complete lines.
  const double first = -reach, last = pitch + reach - 1.0;
  if (m->series == 0) {
    if (ArmSettleFor(m, s, axis, error) != 1) return -1;
    m->series = 1;
    m->capturePlane = 0;
    m->position = first;
    m->end = pitch;
    s->RaiseProgress(5);
    return ShowComb(m, s, axis) == 1 ? 0 : Fail(error, kErrGeomPattern);
  }
  const int captured = s->CaptureFrame(GeomCapture::kFineLines, error);
  if (captured != 1) return captured;
  if (!BinarisedUsable(*m)) return Fail(error, kErrGeomImage);
  // Uses the offset that was on display for this frame, so it has to run before the position moves
  // on.
  AccumulateLine(m, a, axis, m->position, pitch);
  m->position += 1.0;
  if (m->position > last) {
    m->series = 0;
    if (DotMethod(*m) && axis == GeomAxis::kY && m->bDotGridAnalysis != 0) {
      // The computation runs on the next cycle, under the progress picture.
      s->AdvanceWorkflowStep();
      s->ShowProgressPicture();
      return 0;
    }
    return 1;
  }
  ++m->series;
  m->capturePlane = 0;
  return ShowComb(m, s, axis) == 1 ? 0 : Fail(error, kErrGeomPattern);
}

// Divides the sums by their weights, which gives projector pixels. It returns without a word when
// the map does not fit, so LineSweepResult checks the map beforehand.
void ComputeCameraToProjector(SLWGeomMeasure* m) {
  if (!MapUsable(m->cameraToProjector, m->cameraWidth, m->cameraHeight)) return;
  for (int32_t i = 0; i < m->cameraHeight; ++i) {
    float* out = FloatPixels(&m->cameraToProjector, i);
    const SLWGeomAccumulator* acc =
        m->accumulators.data() + static_cast<size_t>(i) * m->cameraWidth;
    for (int32_t j = 0; j < m->cameraWidth; ++j, ++acc, out += 3) {
      // Both axes must have been lit at least once. A pixel that sees beyond the projector in one
      // axis would otherwise get a coordinate made of half a measurement.
      const bool valid = acc->weightX != 0.0f && acc->weightY != 0.0f;
      out[0] = valid ? acc->sumX / acc->weightX : 0.0f;
      out[1] = valid ? acc->sumY / acc->weightY : 0.0f;
      out[2] = valid ? 1.0f : 0.0f;
    }
  }
  m->cameraToProjector.planes[0]->state = 1;
}

// Inverts the camera map: each valid camera pixel adds its own position to the projector pixel it
// sees, and the mean is taken at the end. Afterwards both maps hold fractions of the image sizes.
void SplatProjectorToCamera(SLWGeomMeasure* m) {
  const int32_t pw = m->projectorWidth, ph = m->projectorHeight;
  const int32_t cw = m->cameraWidth, ch = m->cameraHeight;
  if (!MapUsable(m->cameraToProjector, cw, ch) || !MapUsable(m->projectorToCamera, pw, ph)) return;
  SLWImageBuffer* target = m->projectorToCamera.planes[0];
  std::memset(target->data, 0, target->size);
  for (int32_t i = 0; i < ch; ++i) {
    float* c2p = FloatPixels(&m->cameraToProjector, i);
    for (int32_t j = 0; j < cw; ++j, c2p += 3) {
      if (!(c2p[2] > 0.5f)) continue;
      const float x = std::trunc(c2p[0]), y = std::trunc(c2p[1]);
      // Written as a negated range so that NaN is skipped too. Because the fraction is cut off
      // first, -0.4 becomes 0 and still counts.
      if (!(x >= 0.0f && x < static_cast<float>(pw) && y >= 0.0f && y < static_cast<float>(ph)))
        continue;
      float* p2c =
          FloatPixels(&m->projectorToCamera, static_cast<int32_t>(y)) + 3 * static_cast<int32_t>(x);
      p2c[0] += static_cast<float>(j);
      p2c[1] += static_cast<float>(i);
      p2c[2] += 1.0f;
    }
  }
  // The scaling to fractions must follow the loop above, which needs projector pixels to find its
  // target.
  for (int32_t i = 0; i < ch; ++i) {
    float* c2p = FloatPixels(&m->cameraToProjector, i);
    for (int32_t j = 0; j < cw; ++j, c2p += 3) {
      c2p[0] /= static_cast<float>(pw);
      c2p[1] /= static_cast<float>(ph);
    }
  }
  for (int32_t y = 0; y < ph; ++y) {
    float* p2c = FloatPixels(&m->projectorToCamera, y);
    for (int32_t x = 0; x < pw; ++x, p2c += 3) {
      if (!(p2c[2] > 0.5f)) continue;
      // Mean and scaling in one division: columns 40 and 42 from a camera 160 wide give 82 / (160
      // * 2) = 0.25625, which is column 41. The count must be replaced by the flag 1 last, as it
      // is the divisor here.
      p2c[0] /= static_cast<float>(cw) * p2c[2];
      p2c[1] /= static_cast<float>(ch) * p2c[2];
      p2c[2] = 1.0f;
    }
  }
  target->state = 1;
}

int LineSweepResult(SLWGeomMeasure* m, IGeomStepServices* s, int* error) {
  // Checked up front because the two map functions return silently on a map that does not fit.
  if (!MapUsable(m->cameraToProjector, m->cameraWidth, m->cameraHeight) ||
      !MapUsable(m->projectorToCamera, m->projectorWidth, m->projectorHeight) ||
      m->accumulators.size() != static_cast<size_t>(m->cameraWidth) * m->cameraHeight) {
    return Fail(error, kErrGeomImage);
  }
  s->WriteEndStatus();
  ComputeCameraToProjector(m);
  // The camera map is rendered while it still holds projector pixels and before it is inverted, so
  // the projector map is built from the rendered version.
  if (RenderMap(s, &m->cameraToProjector) != 1) return Fail(error, kErrMapNotRendered);
  SplatProjectorToCamera(m);
  if (RenderMap(s, &m->projectorToCamera) != 1) return Fail(error, kErrMapNotRendered);
  const bool direct3D = m->displayAgentType == kAgentTypeDirect3DOutput;
  const float ratio = static_cast<float>(m->cameraWidth) / static_cast<float>(m->cameraHeight);
  if (SLWWarpGrid::InitRegular(
          &m->resultGrid, ratio, direct3D ? kGridTopoRegular : kGridTopoPointList,
          direct3D ? static_cast<uint32_t>(m->gridInterpolation) : 0u, 2, 2) != 1) {
    return Fail(error, kErrGeomNoMemory);
  }
  // Whatever goes wrong in writing, be it the lock, a conversion or a grid, is reported under this
  // one number.
  if (WriteLineResults(m, s) != 1) return Fail(error, kErrDataSetBusy);
  return 1;
}

}  // namespace lw
