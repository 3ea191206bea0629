#pragma once
// A rig whose projectors are served by several processes, as projectors hang off several PCs:
// every process builds the same rig and serves some of its projectors (they are its displays);
// each frame such a projector presents is handed over through a directory all of them share,
// and the other processes' rigs (the camera's among them) take it from there before their next
// camera frame. The camera thus sees the whole screen whichever process presented what.
//
// The hand-over is one file per projector, "projector-N.frame" (N from 1): written whole under a
// temporary name and renamed over the last one, so a reader always opens one complete frame.
// Each file carries its writer's random mark and the writer's count of frames: a reader reads
// a frame whole only when that stamp differs from the one it took last (a header's read per
// camera frame otherwise), and keeps no file open.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace lwos::rig {

// The file's header: "LWRF", its version (2), the frame's width and height, the writer's mark
// and its count of frames (64 bits each); BGRA rows follow.
inline constexpr size_t kRigFrameHeaderSize = 32;

// Which frame a file holds: its writer and the writer's count.
struct RigFrameStamp {
  uint64_t writer = 0;
  uint64_t number = 0;
  bool operator==(const RigFrameStamp&) const = default;
};

// The file's bytes for a frame (8-bit BGRA, continuous or not).
std::vector<uint8_t> EncodeRigFrame(const cv::Mat& bgra, const RigFrameStamp& stamp);
// The stamp of a file's header: false unless the bytes begin with a header of this version.
bool ReadRigFrameStamp(const uint8_t* bytes, size_t size, RigFrameStamp* stamp);
// A frame from a file's bytes: false (frame untouched) unless they hold a whole frame of the
// expected size.
bool DecodeRigFrame(const uint8_t* bytes, size_t size, int width, int height, cv::Mat* frame);

class RigFrameShare {
 public:
  // The directory (made by whoever starts the processes) and, for each projector of the rig,
  // whether this process serves it.
  RigFrameShare(std::string directory, std::vector<bool> served);
  RigFrameShare(const RigFrameShare&) = delete;
  RigFrameShare& operator=(const RigFrameShare&) = delete;

  const std::string& directory() const { return directory_; }
  bool Serves(size_t projector) const {
    return projector < served_.size() && served_[projector];
  }
  std::string FramePath(size_t projector) const;

  // A frame this process's projector presented, handed over to the others. False, with the
  // reason, when it could not be written (the last handed-over frame stays).
  bool Publish(size_t projector, const cv::Mat& bgra, std::string* error);
  // Another process's projector: its frame when a new one was handed over since the last call
  // (of the given size; anything else there is passed over). False when there is none.
  bool TakeNew(size_t projector, int width, int height, cv::Mat* frame);

 private:
  std::string directory_;
  std::vector<bool> served_;
  std::mutex mutex_;  // what follows
  uint64_t writer_ = 0;
  uint64_t written_ = 0;
  std::vector<RigFrameStamp> taken_;  // per projector: the frame taken (or passed over) last
};

// "1,3": projector numbers from 1 to count; "" none. False for anything else.
bool ParseServedProjectors(const std::string& list, size_t count, std::vector<bool>* served);

}  // namespace lwos::rig
