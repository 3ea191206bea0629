/*
 * Condenses the filled content records of a display set into one summary. Each record is unpacked
 * into ContentFields, then merged into the extent, the shared values and the running sums. Once
 * all records are read, the averages, part counts and clamped sums are derived from these totals.
 * Every refusal after the null check on the summary leaves it zeroed.
 */
#include "core/imaging/records/display_content_summary.h"

#include <cmath>
#include <cstring>

namespace lw {
namespace {

// Serves both as the smallest usable size and as the largest difference at which two values still
// count as equal.
constexpr float kTiny = 1e-7f;

// The fields of a content record the summary reads, by their byte offsets.
struct ContentFields {
  int32_t filled, mode, displaySize[2], pixelRect[4];
  float floatRect[4], partSize[2], size, contentRect[4], value, vector[4];

  // Copying by offset with memcpy avoids reading floats and integers through a cast pointer, so
  // alignment and aliasing rules do not matter.
  explicit ContentFields(const SLWDisplayContentEntry& entry) {
    const auto* b = reinterpret_cast<const uint8_t*>(&entry);
    const auto at = [b](size_t offset, void* out, size_t size) {
      std::memcpy(out, b + offset, size);
    };
    at(0, &filled, 4);
    at(404, &mode, 4);
    at(416, displaySize, 8);
    at(432, pixelRect, 16);
    at(448, floatRect, 16);
    at(464, partSize, 8);
    at(472, &size, 4);
    at(476, contentRect, 16);
    at(492, &value, 4);
    at(496, vector, 16);
  }
  bool HasVector() const { return vector[2] > kTiny && vector[3] > kTiny; }
  // The right and bottom edges are exclusive here but inclusive in PixelCount: 0 to 1920 and 0 to
  // 1919 both give a width of 1920.
  int64_t Area() const {
    return int64_t(pixelRect[2] - pixelRect[0]) * int64_t(pixelRect[3] - pixelRect[1]);
  }
  int64_t PixelCount() const {
    return Whole(floatRect[2] - floatRect[0] + 1.0f) * Whole(floatRect[3] - floatRect[1] + 1.0f);
  }
  // Truncated toward zero; 0 for values no count can hold (a damaged record).
  static int64_t Whole(float v) { return std::isfinite(v) && std::abs(v) < 2e9f ? int64_t(v) : 0; }
};

// How many parts of a size fit into an extent: the integer part, one more when the fraction
// is within 0.01 of a whole one.
int32_t PartsIn(float extent, float part) {
  // For 1 / 0.33334 the ratio is 2.99994; the floor is 2 and the remainder 0.99994 exceeds 0.99,
  // so the result is 3. A ratio of 2.5 gives 2.
  const double ratio = double(extent) / double(part);
  const double whole = std::floor(ratio);
  // The limit is one below INT32_MAX, which leaves room for the extra part added below.
  if (!std::isfinite(ratio) || whole > 2147483646.0) return 0;
  return int32_t(whole) + (ratio - whole > 0.99 ? 1 : 0);
}

int32_t Saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

}  // namespace

int SummarizeDisplayContentInfo(int32_t count, const SLWDisplayContentEntry* records,
                                SLWDisplayContentSummary* summary) {
  if (summary == nullptr) return 0;
  std::memset(summary, 0, sizeof *summary);
  if (records == nullptr || count < 1) return 0;
  SLWDisplayContentSummary& s = *summary;
  double partW = 0.0, partH = 0.0;
  int64_t area = 0, sizes = 0, pixels = 0;
  int32_t firstMode = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ContentFields r(records[i]);
    if (r.filled == 0) continue;
    // The count is raised only at the end of the loop body, so this branch runs for the first
    // filled record, even when empty ones precede it. That record sets the values the later ones
    // are compared with.
    if (s.qFilled == 0) {
      std::memcpy(s.extent, r.contentRect, sizeof s.extent);
      s.commonValue = r.value;
      s.bCommonVector = r.HasVector() ? 1 : 0;
      if (s.bCommonVector) std::memcpy(s.commonVector, r.vector, sizeof s.commonVector);
      firstMode = r.mode;
      s.bCommonSize = r.displaySize[0] > 0 && r.displaySize[1] > 0 ? 1 : 0;
      if (s.bCommonSize) std::memcpy(s.displaySize, r.displaySize, sizeof s.displaySize);
    } else {
      // Records come left to right, top to bottom: a record that moved the near edge does not
      // move the far one.
      for (int axis = 0; axis < 2; ++axis) {
        if (r.contentRect[axis] < s.extent[axis]) {
          s.extent[axis] = r.contentRect[axis];
        } else if (r.contentRect[axis + 2] > s.extent[axis + 2]) {
          s.extent[axis + 2] = r.contentRect[axis + 2];
        }
      }
      // Once set to 0 the value fails the first condition, so a later record cannot bring it back.
      if (s.commonValue > kTiny && std::abs(s.commonValue - r.value) > kTiny) s.commonValue = 0;
      for (int k = 0; s.bCommonVector && k < 4; ++k) {
        if (std::abs(s.commonVector[k] - r.vector[k]) > kTiny) s.bCommonVector = 0;
      }
      if (r.mode != firstMode) s.bCommonSize = 0;
    }
    // The flags are set only by the first filled record and can only drop afterwards, so a cleared
    // vector or size stays cleared.
    if (!s.bCommonVector) std::memset(s.commonVector, 0, sizeof s.commonVector);
    if (!s.bCommonSize) std::memset(s.displaySize, 0, sizeof s.displaySize);
    area += r.Area();
    partW += r.partSize[0];
    partH += r.partSize[1];
    sizes += ContentFields::Whole(r.size);
    pixels += r.PixelCount();
    ++s.qFilled;
  }
  if (s.qFilled == 0) {
    std::memset(summary, 0, sizeof *summary);
    return 0;
  }
  if (s.qFilled > 1) {
    partW /= s.qFilled;
    partH /= s.qFilled;
  }
  // Written as a negated comparison so that a NaN average is refused too. It must come before
  // PartsIn divides by these sizes.
  if (!(partW > kTiny) || !(partH > kTiny)) {
    std::memset(summary, 0, sizeof *summary);
    return 0;
  }
  s.partSize[0] = float(partW);
  s.partSize[1] = float(partH);
  // Snaps an extent above 0.99 to the full width, so 0.995 with parts of 0.5 still gives 2 parts.
  const float width = s.extent[2] - s.extent[0] > 0.99f ? 1.0f : s.extent[2] - s.extent[0];
  const float height = s.extent[3] - s.extent[1] > 0.99f ? 1.0f : s.extent[3] - s.extent[1];
  s.parts[0] = PartsIn(width, s.partSize[0]);
  s.parts[1] = PartsIn(height, s.partSize[1]);
  s.fullParts[0] = PartsIn(1.0f, s.partSize[0]);
  s.fullParts[1] = PartsIn(1.0f, s.partSize[1]);
  // The sums are kept in 64 bits and clamped once here, so a large total ends at the int32 limit
  // instead of wrapping.
  s.areaSum = Saturate(area);
  s.sizeSum = Saturate(sizes);
  s.pixelSum = Saturate(pixels);
  s.bFilled = 1;
  return 1;
}

}  // namespace lw
