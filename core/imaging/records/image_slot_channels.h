#pragma once
// The four channels through which the session and step data sets expose each image they hold:
// its state, its current plane, its descriptor and the index of its current plane.
//   state (read only): {0, plane count of the descriptor, 0, ready}, ready being 1 when the
//     current plane exists and holds a filled frame; an out-of-range current index becomes -1;
//   plane: read hands out the current plane's address (valid under the data set's lock); write
//     copies a plane buffer of the same format into the current plane (1 when it is that very
//     plane; -1 without a current plane, for another format or without data);
//   descriptor: read copies the descriptor with its time stamp; write lays the image out anew
//     with zeroed planes (0 for an invalid descriptor or exhausted memory), without data empties
//     the image;
//   index: read gives the current plane, -1 when the image has no planes; write selects a plane
//     (0 for an index at or beyond the plane count, a negative one sets -1), without data the
//     next plane (0, current plane kept, when there is none).
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/imaging/images/image.h"

namespace lw {

enum class ImageSlotChannel { kState = 0, kPlane = 1, kDescriptor = 2, kIndex = 3 };

// The four words of the state channel.
struct SLWImageSlotState {
  int32_t reserved0;
  int32_t planeCount;
  int32_t reserved2;
  int32_t ready;
};
static_assert(sizeof(SLWImageSlotState) == 16);

// The role of channels 35, 42, 44 and 45, through which a data set with one image exposes it;
// false for any other channel.
bool SingleImageChannelRole(LWRunTimeEnvironement::LWDataSetChannel channel,
                            ImageSlotChannel* role);

// Results as the data-set channels give them: 1, 0, -1 (also for a null image or destination).
int ReadImageSlot(SLWImage* image, ImageSlotChannel channel, void* destination);
int WriteImageSlot(SLWImage* image, ImageSlotChannel channel, const void* source);

}  // namespace lw
