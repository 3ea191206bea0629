/*
 * Fills the headers of the data blocks for remote cores, finds the next core to serve and searches
 * a blend image for the pixels nearest to its corners. The header functions share one helper and
 * add only the addressing their kind needs. The search runs over the image once and keeps the best
 * pixel for all four corners side by side.
 */
#include "core/sessions/network_calib_transfer.h"

#include <limits>

namespace LWRunTimeEnvironement {

namespace {

// Fields not set here keep the entry's defaults, so a display, compound or list entry that a block
// does not address stays -1.
SLWRemoteEntry Entry(int32_t type, int32_t kind, int32_t count) {
  SLWRemoteEntry entry;
  entry.tAddressing = type;
  entry.iKind = kind;
  entry.bPayload = count;
  return entry;
}

}  // namespace

SLWRemoteEntry DisplayCalibrationsEntry(int32_t remoteIndex, int32_t count) {
  SLWRemoteEntry entry = Entry(3, kRemoteKindDisplayCalibs, count);
  // The core's remote index travels in the compound field.
  entry.iCompound = remoteIndex;
  return entry;
}

SLWRemoteEntry BlendImagesEntry(int32_t display, int32_t compound, int32_t count) {
  SLWRemoteEntry entry = Entry(3, kRemoteKindBlendImages, count);
  entry.iDisplay = display;
  entry.iCompound = compound;
  return entry;
}

SLWRemoteEntry CorrectionResultEntry(int32_t itemSize) {
  SLWRemoteEntry entry = Entry(4, kRemoteKindCorrection, 1);
  entry.qPayloadSize = itemSize;
  return entry;
}

SLWRemoteEntry ReleaseSuperCompoundEntry(int32_t entryIndex) {
  SLWRemoteEntry entry = Entry(4, kRemoteKindReleaseSuper, 0);
  entry.iEntry = entryIndex;
  return entry;
}

// To go on after a core, pass its index plus 1; a start at or past the end returns the size.
size_t NextCoreWithDisplays(const std::vector<SLWNetCalibCoreNode>& cores, size_t from) {
  for (size_t i = from; i < cores.size(); ++i) {
    if (cores[i].bConnected != 0 && !cores[i].vDisplays.empty()) return i;
  }
  return cores.size();
}

size_t FindBlendCorners(const float* rgb, int32_t width, int32_t height, SLWBlendCorners* corners,
                        float* mark) {
  if (rgb == nullptr || corners == nullptr || width <= 0 || height <= 0) return 0;
  int64_t best[4];
  for (int64_t& b : best) b = std::numeric_limits<int64_t>::max();
  size_t valid = 0;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      // The offset of the pixel's first channel: row 2, column 3 in an image 6 wide gives (12 + 3)
      // * 3 = 45, so channel 47 is tested.
      const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(width) +
                         static_cast<size_t>(column)) * 3;
      // Written as a negation so that a NaN counts as not valid too.
      if (!(rgb[at + 2] > 0.5f)) continue;
      ++valid;
      if (mark != nullptr) mark[at] = mark[at + 1] = mark[at + 2] = 0.9f;
      // The distances are 64-bit because the square of a side above 46340 no longer fits 32 bits.
      const int64_t left = column;
      const int64_t right = int64_t{width} - 1 - column;
      const int64_t top = row;
      const int64_t bottom = int64_t{height} - 1 - row;
      // The order matches the corners' order. In a 6 x 5 image, pixel (4, 1) lies at 1 + 1 = 2
      // from the top right and beats (2, 0) at 9.
      const int64_t distance[4] = {left * left + top * top, right * right + top * top,
                                   left * left + bottom * bottom, right * right + bottom * bottom};
      // One pixel may win several corners; a single valid pixel takes all four.
      for (int corner = 0; corner < 4; ++corner) {
        // Strictly nearer only: a tie keeps the pixel found first in row order.
        if (distance[corner] >= best[corner]) continue;
        best[corner] = distance[corner];
        corners->column[corner] = column;
        corners->row[corner] = row;
      }
    }
  }
  return valid;
}

}  // namespace LWRunTimeEnvironement
