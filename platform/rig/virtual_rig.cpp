/*
 * Keeps the frames the displays last presented and turns them, a fixed number of camera frames
 * late, into rendered camera images. A presented frame goes through Keep into the current set,
 * TakeFrame snapshots that set at the back of a queue, and the snapshot at the front is rendered.
 * Two locks divide the state: cameraMutex_ covers rendering and the queue, mutex_ the presented
 * frames and settings. Where both are held, cameraMutex_ is taken first.
 */
#include "platform/rig/virtual_rig.h"

namespace lwos::rig {

namespace {

// Each stage runs only if the one before it succeeded, so fault holds the first failure. The error
// string is written on failure alone and keeps its old content on success.
std::shared_ptr<const RigGeometry> BuildGeometry(const RigModel& model, std::string* error) {
  std::string fault = ValidateRig(model);
  std::unique_ptr<Screen> screen;
  if (fault.empty()) screen = Screen::Create(model.screen, &fault);
  std::shared_ptr<const RigGeometry> geometry;
  if (screen != nullptr) geometry = RigGeometry::Build(model, std::move(screen), &fault);
  if (geometry == nullptr && error != nullptr) *error = fault;
  return geometry;
}

}  // namespace

std::shared_ptr<VirtualRig> VirtualRig::Create(const RigModel& model, std::string* error) {
  std::shared_ptr<const RigGeometry> geometry = BuildGeometry(model, error);
  if (geometry == nullptr) return nullptr;
  return std::shared_ptr<VirtualRig>(new VirtualRig(model, std::move(geometry)));
}

bool VirtualRig::MoveProjector(size_t projector, const Pose& pose, std::string* error) {
  if (projector >= model_.projectors.size()) {
    if (error != nullptr) *error = "no projector " + std::to_string(projector);
    return false;
  }
  RigModel moved = model_;
  moved.projectors[projector].pose = pose;
  std::shared_ptr<const RigGeometry> geometry = BuildGeometry(moved, error);
  if (geometry == nullptr) return false;
  // All that can fail or take long works on the copy before the lock is taken, so a refused pose
  // leaves the rig untouched and the camera can go on meanwhile.
  RigRenderer renderer(moved, geometry);
  std::lock_guard<std::mutex> camera(cameraMutex_);
  renderer_ = std::move(renderer);
  // The old geometry has to be stored before geometry_ is overwritten, or references handed out by
  // geometry() could dangle.
  formerGeometries_.push_back(std::move(geometry_));
  geometry_ = std::move(geometry);
  model_.projectors[projector].pose = pose;
  return true;
}

VirtualRig::VirtualRig(const RigModel& model, std::shared_ptr<const RigGeometry> geometry)
    : model_(model), geometry_(geometry), renderer_(model, geometry) {
  presented_.resize(model_.projectors.size());
  replaced_.resize(model_.projectors.size());
  presentedAt_.resize(model_.projectors.size());
  presentCounts_.resize(model_.projectors.size(), 0);
  settings_.exposureMs = model_.camera.exposureMs;
  settings_.gain = model_.camera.gain;
  // Before anything was presented the displays are black.
  for (uint32_t i = 0; i < model_.camera.latencyFrames; ++i) {
    // With a latency of 3, camera frames 0 to 2 use these empty entries and frame 3 shows the
    // displays as they were when frame 0 was taken.
    history_.emplace_back(model_.projectors.size());
    historyAt_.push_back(std::chrono::steady_clock::now());
  }
}

std::vector<size_t> VirtualRig::ServedProjectors() const {
  std::vector<size_t> served;
  for (size_t p = 0; p < projectorCount(); ++p) {
    if (Serves(p)) served.push_back(p);
  }
  return served;
}

bool VirtualRig::Present(size_t projector, cv::Mat bgra) {
  // The others see it only once it is written whole; a frame not handed over leaves theirs as
  // it was.
  const bool handedOver =
      share_ == nullptr || !share_->Serves(projector) || share_->Publish(projector, bgra, nullptr);
  Keep(projector, std::move(bgra));
  return handedOver;
}

void VirtualRig::TakeSharedFrames() {
  if (share_ == nullptr) return;
  for (size_t p = 0; p < projectorCount(); ++p) {
    const ProjectorModel& m = model_.projectors[p];
    cv::Mat frame;
    if (share_->TakeNew(p, m.intrinsics.width, m.intrinsics.height, &frame)) {
      // The frame is stamped with the moment it is taken here, not the one at which the other
      // process presented it. Call this without mutex_, which Keep locks itself.
      Keep(p, std::move(frame));
    }
  }
}

void VirtualRig::Keep(size_t projector, cv::Mat bgra) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (projector >= presented_.size()) return;
    replaced_[projector] = std::move(presented_[projector]);
    presented_[projector] = std::move(bgra);
    presentedAt_[projector] = std::chrono::steady_clock::now();
    ++presentCounts_[projector];
  }
  presentedChanged_.notify_all();
}

cv::Mat VirtualRig::WaitForPresented(size_t projector,
                                     const std::function<bool(const cv::Mat&)>& shows,
                                     std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> lock(mutex_);
  if (projector >= presented_.size()) return cv::Mat();
  // Frame and count are read under the same lock, so a frame presented while shows() runs unlocked
  // changes the count and ends the next wait at once. Of several presented in that time, only the
  // latest is asked.
  uint64_t asked = presentCounts_[projector];
  for (;;) {
    // The matrix is shared, not copied: a display replaces its frame, never writes into it.
    cv::Mat frame = presented_[projector];
    lock.unlock();
    if (!frame.empty() && shows(frame)) return frame;
    lock.lock();
    if (!presentedChanged_.wait_until(lock, deadline,
                                      [&] { return presentCounts_[projector] != asked; })) {
      return cv::Mat();
    }
    asked = presentCounts_[projector];
  }
}

cv::Mat VirtualRig::LastPresented(size_t projector) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return projector < presented_.size() ? presented_[projector] : cv::Mat();
}

uint64_t VirtualRig::PresentCount(size_t projector) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return projector < presentCounts_.size() ? presentCounts_[projector] : 0;
}

CameraSettings VirtualRig::Settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

void VirtualRig::SetSettings(const CameraSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
}

uint64_t VirtualRig::TakeFrame(cv::Mat* out, std::chrono::steady_clock::time_point* exposedAt) {
  std::lock_guard<std::mutex> camera(cameraMutex_);
  TakeSharedFrames();
  CameraSettings settings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The matrices are shared, not copied: a display replaces its frame, never writes into it.
    history_.push_back(presented_);
    historyAt_.push_back(std::chrono::steady_clock::now());
    settings = settings_;
  }
  const std::vector<cv::Mat> shown = std::move(history_.front());
  history_.pop_front();
  if (exposedAt != nullptr) *exposedAt = historyAt_.front();
  historyAt_.pop_front();
  const uint64_t number = frameNumber_++;
  lastFrameAt_ = std::chrono::steady_clock::now();
  // mutex_ is free again here, so displays can present while the image is rendered.
  renderer_.Render(shown, settings, number, out);
  return number;
}

void VirtualRig::RestartFrames() {
  std::lock_guard<std::mutex> camera(cameraMutex_);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  const auto interval = std::chrono::nanoseconds(1'000'000'000LL / model_.camera.fps);
  // Frames taken less than a frame interval ago: the stream has not paused.
  if (now - lastFrameAt_ < interval) return;
  const size_t latency = history_.size();
  for (size_t i = 0; i < latency; ++i) {
    // The moment frame i of the new stream shows: latencyFrames intervals before it is taken.
    const auto shown = now - static_cast<int64_t>(latency - i) * interval;
    std::vector<cv::Mat>& frames = history_[i];
    historyAt_[i] = shown;
    for (size_t p = 0; p < presented_.size(); ++p) {
      frames[p] = presentedAt_[p] <= shown ? presented_[p] : replaced_[p];
    }
  }
}

}  // namespace lwos::rig
