#pragma once
// Fixtures of the point-map and raster tests: a one-plane float map image and float rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/imaging/images/point_maps.h"

namespace lw {

// A one-plane float image of the given format, zero-filled.
class MapImage {
 public:
  MapImage(int width, int height, int format = 6) {
    SLWImageDesc desc;
    EXPECT_EQ(1, SLWImageDesc::Set(&desc, "map", width, height, format, 1, 0, 0, 0));
    EXPECT_EQ(1, SLWImage::Create(&image_, &desc, 1));
    channels_ = image_.desc.ChnPerPx;
  }
  SLWImage* get() { return &image_; }
  SLWImageBuffer* plane() { return SLWImage::GetFirstPlane(&image_); }
  uint8_t* const* rows() { return plane()->rows; }
  float* At(int x, int y) { return reinterpret_cast<float*>(rows()[y]) + channels_ * x; }
  void Set(int x, int y, float px, float py, float v) {
    float* p = At(x, y);
    p[0] = px;
    p[1] = py;
    p[2] = v;
  }
  // Every pixel holds (x / width, y / height, validity).
  void FillIdentity(float validity) {
    ASSERT_EQ(1, FillIdentityMap(plane()->data, &image_.desc, nullptr, validity));
  }

 private:
  SLWImage image_;
  int channels_ = 0;
};

// Float rows of one value per pixel.
class FloatRaster {
 public:
  FloatRaster(int width, int height, float value) : data_(width * height, value) {
    for (int j = 0; j < height; ++j) rows_.push_back(reinterpret_cast<uint8_t*>(&data_[j * width]));
    width_ = width;
  }
  uint8_t* const* rows() const { return rows_.data(); }
  float& At(int x, int y) { return data_[y * width_ + x]; }

 private:
  std::vector<float> data_;
  std::vector<uint8_t*> rows_;
  int width_ = 0;
};

}  // namespace lw
