#pragma once
// One camera frame of a rig: per projector one remap of the frame it presented through the
// rig's tables, its response and light factor; then the sum with ambient light, exposure, gain,
// noise, the camera's response and quantisation. Noise comes from the rig's seed and the frame
// number alone, so equal inputs give byte-identical frames whatever the threads do.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/rig/rig_geometry.h"
#include "platform/rig/rig_model.h"

namespace lwos::rig {

struct CameraSettings {
  double exposureMs = 10.0;
  double gain = 1.0;
};

class RigRenderer {
 public:
  RigRenderer(const RigModel& model, std::shared_ptr<const RigGeometry> geometry);

  // frames: per projector the presented frame, 8-bit BGRA of the projector's size; an empty or
  // differently sized frame shows black (its black-level light). out: 8-bit BGR of the
  // camera's size. Not for two threads at once (the remap buffers are the renderer's).
  void Render(const std::vector<cv::Mat>& frames, const CameraSettings& settings,
              uint64_t frameNumber, cv::Mat* out);

  // The code value the camera reads at a camera pixel (without noise and quantisation) when
  // every projector shows one flat colour (BGR), worked out in double precision from the rig's
  // model, independently of the tables.
  cv::Vec3d PredictCode(const std::vector<cv::Vec3b>& flatColours, const CameraSettings& settings,
                        const cv::Point& cameraPixel) const;
  // A projector's light of one primary (0 red, 1 green, 2 blue) for a pixel value.
  double PrimaryLight(size_t projector, int primary, int value) const;

  const RigGeometry& geometry() const { return *geometry_; }

 private:
  double SignalScale(const CameraSettings& settings) const;
  // Adds projector p's light to the row y of blue, green, red accumulators.
  void AddProjector(size_t p, int y, const cv::Mat* shown, float* acc) const;
  double ResponseCode(double signal) const;

  RigModel model_;
  std::shared_ptr<const RigGeometry> geometry_;
  // Per projector, per primary (red, green, blue): the light of each value.
  std::vector<std::array<std::array<float, 256>, 3>> lut_;
  std::vector<bool> mixes_;
  std::vector<cv::Mat> remapped_;
  std::vector<std::vector<cv::Mat>> reduced_;  // per projector its halved frames
  std::vector<float> normals_;                 // standard normal variates from the seed
  std::vector<float> sigma_;                   // noise sigma of 1024 signal steps
  std::vector<uint8_t> response_;  // code of each of 4096 signal steps (gamma other than 1)
};

}  // namespace lwos::rig
