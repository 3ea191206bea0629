#pragma once
// A controller's blend across cores, on the core that drives the displays. While the controller
// blends a display with the displays of every core that overlap it, it sends the display its
// blend image, which the display's node in its display compound keeps (its node image, which
// the controller reads back as the display's blend data before the merge); at the end it sends
// the display its merged blend: the node's blend weights and the colour factors the display is
// lit with. The node image the controller reads back (item 1) is the kept blend image while the
// node holds one.
#include <cstdint>

#include "core/imaging/records/calib_records.h"
#include "core/network/nci_payloads.h"

namespace lw {

// Code 17 item 1, the data behind the selector: the selector's word 10 (1 or 2) images, each a
// 128-byte head and the plane it describes, all of the first one's layout. False unless every
// image reads whole.
struct SLWNciBlendImages {
  int32_t count = 0;
  SLWImageDesc head;  // of the first image
  const uint8_t* planes[2] = {};
};
bool ReadNciBlendImages(const SLWNciSelector& in, SLWNciBlendImages* out);

// Code 17 item 4, the merged blend: the plane count (selector word 10) and the size of one plane
// (word 11), then the display's three colour factors and normalised word (16 bytes), the image's
// 128-byte head and its planes one after another. False unless the head describes planes of
// that size and every plane follows whole.
struct SLWNciMergedBlend {
  float factors[3] = {};
  int32_t normalised = 0;
  SLWImageDesc head;
  int32_t planeCount = 0;
  const uint8_t* planes = nullptr;  // planeCount planes of head.BytPerBm bytes
};
bool ReadNciMergedBlend(const SLWNciSelector& in, SLWNciMergedBlend* out);

// The node of the display whose id the selector's word 1 names in a display compound's record
// keeps the blend images in its second image (a working image that is neither transferred nor
// stored): plane 0, and plane 1 when two were sent; an image of another layout is laid out anew.
// They are kept apart from the node's blend weights, which the merged blends of the displays
// before it have replaced by the time the controller reads them back. The node and the compound
// are stamped now. 0 written; 21 no node of that display; 74 the image cannot be had.
int32_t WriteNodeBlendImages(SLWCalibData* compound, int32_t displayId,
                             const SLWNciBlendImages& images);

// The same node takes the merged blend: its image's first planes hold the merged planes, its
// colour factors (the first three of its applied colour) the display's factors. Statuses as
// WriteNodeBlendImages.
int32_t WriteNodeMergedBlend(SLWCalibData* compound, int32_t displayId,
                             const SLWNciMergedBlend& blend);

// The blend images a blend across cores keeps in the compound's display nodes let go: the
// exchange ended (the super compound of the run arrived).
void ForgetKeptBlendImages(SLWCalibData* compound);

}  // namespace lw
