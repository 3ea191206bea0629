#pragma once
// The data set of an image window: the one image it shows, with its planes and the plane on
// screen. It keeps no status word and has no owner rule; its channel numbers are those of every
// single-image data set.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/image.h"

namespace LWRunTimeEnvironement {

// What channel 44 reads: the descriptor and the image's own plane list (valid while the reader
// holds the lock).
struct SLWImageDescAccess {
  lw::SLWImageDesc desc;
  lw::SLWImagePlaneArray* pPlanes = nullptr;
};

// What channel 35 reads.
struct SLWImageStateWords {
  int32_t reserved0 = 0;
  int32_t planeCount = 0;  // as the descriptor gives it
  int32_t reserved2 = 0;
  int32_t ready = 0;  // 1: the current plane exists and holds a frame
};

class CLWDS_ImgDisplay : public CLWDataSet {
 public:
  lw::SLWImage image;

  CLWDS_ImgDisplay() { type = kDataSetTypeImgDisplay; }

  // Halting keeps the planes; releasing frees them.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

std::span<const LWDataSetChannel> ImgDisplayChannels();

}  // namespace LWRunTimeEnvironement
