#pragma once
// The summary at the head of a display-content block: what all displays of a warp/blend set
// show together (the extent of their content rectangles, the average part size and how many
// parts fit across and down, the values they share, summed areas), so that a front end can lay
// out the whole canvas without walking the 512-byte content records.
#include <cstdint>

#include "core/runtime/display/display_content_info.h"

namespace lw {

// 96 bytes, the header of SLWDisplayContentInfo.
struct SLWDisplayContentSummary {
  int32_t bFilled;
  float partSize[2];      // average part width and height (content units)
  float extent[4];        // minimum left, minimum top, maximum right, maximum bottom
  float commonValue;      // 0 when the records differ
  int32_t parts[2];       // parts across and down the extent
  int32_t fullParts[2];   // parts that fit into the full width and height
  int32_t bCommonVector;  // 1 when all records share the vector
  float commonVector[4];
  int32_t areaSum;      // of the pixel rectangles
  int32_t sizeSum;      // of the sizes at offset 472, truncated
  int32_t pixelSum;     // of the float rectangles' pixel counts
  int32_t bCommonSize;  // all records share the mode word and the first has a display size
  int32_t displaySize[2];
  int32_t qFilled;
};
static_assert(sizeof(SLWDisplayContentSummary) == 96);

// Condenses count records (a record whose first four bytes are 0 is skipped) into the summary,
// which is cleared first. 1; 0 for no summary, no records, none filled, or an average part size
// of at most 1e-7.
int SummarizeDisplayContentInfo(int32_t count, const SLWDisplayContentEntry* records,
                                SLWDisplayContentSummary* summary);

}  // namespace lw
