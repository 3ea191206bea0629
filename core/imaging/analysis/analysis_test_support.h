#pragma once
// Fixtures of the analysis tests: float and grey images with pixel access, and synthetic rigs of
// projectors side by side whose neighbouring pixels land one camera pixel apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw::analysis_test {

// An image of the given format with `planes` zero-filled planes.
inline void MakeImage(SLWImage* image, int width, int height, int format, int planes = 1) {
  ASSERT_EQ(1, CreateAnalysisImage(image, width, height, format, planes, 1));
}

inline float* FloatAt(SLWImage* image, int plane, int x, int y) {
  return reinterpret_cast<float*>(SLWImage::GetPlane(image, plane)->rows[y]) +
         static_cast<ptrdiff_t>(image->desc.ChnPerPx) * x;
}
inline float FloatAt(const SLWImage* image, int plane, int x, int y, int channel) {
  return reinterpret_cast<const float*>(
      SLWImage::GetPlane(image, plane)
          ->rows[y])[static_cast<ptrdiff_t>(image->desc.ChnPerPx) * x + channel];
}
inline uint8_t& ByteAt(SLWImage* image, int plane, int x, int y) {
  return SLWImage::GetPlane(image, plane)->rows[y][x];
}

// Owned images handed to the analyses as a list of pointers.
struct ImageList {
  std::vector<std::unique_ptr<SLWImage>> owned;
  SLWImageList list;

  SLWImage* Add(int width, int height, int format, int planes = 1) {
    owned.push_back(std::make_unique<SLWImage>());
    SLWImage* image = owned.back().get();
    MakeImage(image, width, height, format, planes);
    list.PushBack(image);
    return image;
  }
  SLWImage* operator[](int i) { return owned[static_cast<size_t>(i)].get(); }
};

// Projectors of width x height pixels placed at camera columns `left` (row `top`); projector
// pixel (px, py) lands at camera (left + px + offset, top + py + offset).
struct Rig {
  int cameraWidth, cameraHeight, width, height, top;
  std::vector<int> left;
  float offset = 0.25f;
  ImageList coverages;  // per display: float RGB, coverage in the third channel
  ImageList pointMaps;  // per display: float RGB point map
  SLWImage shared;      // one float grey plane per display (the common image space)

  Rig(int cameraWidth, int cameraHeight, int width, int height, int top, std::vector<int> left)
      : cameraWidth(cameraWidth),
        cameraHeight(cameraHeight),
        width(width),
        height(height),
        top(top),
        left(std::move(left)) {
    const int n = static_cast<int>(this->left.size());
    MakeImage(&shared, cameraWidth, cameraHeight, LW_PF_FLOAT_GREY, n);
    for (int d = 0; d < n; ++d) {
      SLWImage* c = coverages.Add(cameraWidth, cameraHeight, LW_PF_FLOAT_RGB);
      SLWImage* p = pointMaps.Add(width, height, LW_PF_FLOAT_RGB);
      for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
          const int cx = this->left[d] + px, cy = top + py;
          FloatAt(c, 0, cx, cy)[2] = 1.0f;
          FloatAt(&shared, d, cx, cy)[0] = 1.0f;
          float* q = FloatAt(p, 0, px, py);
          q[0] = (static_cast<float>(cx) + offset) / static_cast<float>(cameraWidth);
          q[1] = (static_cast<float>(cy) + offset) / static_cast<float>(cameraHeight);
          q[2] = 1.0f;
        }
      }
    }
  }
  int Count() const { return static_cast<int>(left.size()); }
  // Whether display d lights camera column cx, row cy, at least `margin` pixels from its edges.
  bool Inside(int d, int cx, int cy, int margin) const {
    return cx >= left[d] + margin && cx < left[d] + width - margin && cy >= top + margin &&
           cy < top + height - margin;
  }
};

}  // namespace lw::analysis_test
