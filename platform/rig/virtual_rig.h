#pragma once
// One virtual rig: its model, screen, geometry (worked out once when it is made), the frames
// its displays presented last and the camera that takes frames of them. Displays present from
// any thread; the camera's frames are taken one at a time (the capture thread, or a test).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/rig/rig_frame_share.h"
#include "platform/rig/rig_geometry.h"
#include "platform/rig/rig_model.h"
#include "platform/rig/rig_render.h"

namespace lwos::rig {

class VirtualRig {
 public:
  // Checks the model and works out the geometry. Null, with the fault in error, for a model
  // that is not usable (ValidateRig, a screen the camera does not see, a projector that lights
  // none of it); nothing is kept then.
  static std::shared_ptr<VirtualRig> Create(const RigModel& model, std::string* error);

  const RigModel& model() const { return model_; }
  const RigGeometry& geometry() const { return *geometry_; }
  const RigRenderer& renderer() const { return renderer_; }
  size_t projectorCount() const { return model_.projectors.size(); }

  // The rig's projectors are served by several processes (rig_frame_share.h): this one's
  // present their frames to the others through share, the others' frames are taken from it
  // before each camera frame. Before the rig's displays are made (ActivateRig), not while the
  // rig is in use.
  void ShareFrames(std::shared_ptr<RigFrameShare> share) { share_ = std::move(share); }
  // Whether this process serves the projector (every one of an unshared rig), and those it
  // serves in order: the process's displays.
  bool Serves(size_t projector) const {
    return projector < projectorCount() && (share_ == nullptr || share_->Serves(projector));
  }
  std::vector<size_t> ServedProjectors() const;

  // A display's newly presented frame (8-bit BGRA of the projector's size; the rig keeps the
  // matrix, so the caller hands over one it does not write again). False when the frame of a
  // projector this process serves could not be handed over to the others (this rig keeps it).
  bool Present(size_t projector, cv::Mat bgra);
  cv::Mat LastPresented(size_t projector) const;
  uint64_t PresentCount(size_t projector) const;
  // Waits until the display's last presented frame is one that shows() accepts (asked of the
  // frame there now, then of each new one as it is presented, outside the rig's lock) or until
  // limit passes. The accepted frame, or an empty one on time-out.
  cv::Mat WaitForPresented(size_t projector, const std::function<bool(const cv::Mat&)>& shows,
                           std::chrono::milliseconds limit) const;

  CameraSettings Settings() const;
  void SetSettings(const CameraSettings& settings);

  // The camera's next frame (8-bit BGR): the displays' frames as they are now join the
  // history; the frame shows the ones of latencyFrames frames earlier (black before the first),
  // with the settings as they are now. Returns the frame's number (from 0); *exposedAt (when
  // given) is the moment the displays were as the frame shows them, its exposure, as a camera
  // stamps its frames: what came later is not in it.
  uint64_t TakeFrame(cv::Mat* out, std::chrono::steady_clock::time_point* exposedAt = nullptr);

  // The camera's stream starts (again). After a pause of a frame interval or more, the frames
  // latencyFrames frames before the first one lie in the pause, so the history becomes the
  // displays as they were at those moments, a frame interval apart up to now. Without it, the
  // first frames after a pause would show the displays as they were before the pause, however
  // long it was.
  void RestartFrames();

  // The projector is moved to the pose, as a user moves a projector between two captures: the
  // geometry is worked out again and the camera's next frame sees it from there. False, the rig
  // unchanged and the fault in error, for a pose the rig cannot use (ValidateRig, a projector
  // that lights none of what the camera sees). References to the geometry taken before stay
  // valid (the rig keeps the former ones); the model's other fields do not change. Not while
  // another thread reads the projector's pose from model().
  bool MoveProjector(size_t projector, const Pose& pose, std::string* error);

 private:
  VirtualRig(const RigModel& model, std::shared_ptr<const RigGeometry> geometry);
  void Keep(size_t projector, cv::Mat bgra);
  // The frames the other processes' projectors presented since the last camera frame.
  void TakeSharedFrames();

  RigModel model_;
  std::shared_ptr<const RigGeometry> geometry_;
  std::vector<std::shared_ptr<const RigGeometry>> formerGeometries_;
  RigRenderer renderer_;
  std::shared_ptr<RigFrameShare> share_;

  mutable std::mutex mutex_;  // presented frames, counts and settings
  mutable std::condition_variable presentedChanged_;
  std::vector<cv::Mat> presented_;
  std::vector<cv::Mat> replaced_;  // each display's frame before its last one
  std::vector<std::chrono::steady_clock::time_point> presentedAt_;
  std::vector<uint64_t> presentCounts_;
  CameraSettings settings_;

  std::mutex cameraMutex_;  // the renderer's buffers, the history and the frame number
  std::deque<std::vector<cv::Mat>> history_;
  std::deque<std::chrono::steady_clock::time_point> historyAt_;  // when each entry was taken
  uint64_t frameNumber_ = 0;
  std::chrono::steady_clock::time_point lastFrameAt_;
};

}  // namespace lwos::rig
