#include "platform/rig/rig_frame_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lwos::rig {
namespace {

constexpr char kMagic[4] = {'L', 'W', 'R', 'F'};
constexpr uint32_t kVersion = 1;
// A projector's frame is at most 16384 pixels a side.
constexpr uint32_t kMaxSide = 16384;

void PutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
uint32_t GetWord(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::vector<uint8_t>* bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::pread(fd, bytes->data() + done, bytes->size() - done,
                              static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::vector<uint8_t> EncodeRigFrame(const cv::Mat& bgra) {
  if (bgra.type() != CV_8UC4 || bgra.empty()) return {};
  const size_t row = static_cast<size_t>(bgra.cols) * 4;
  std::vector<uint8_t> bytes(kRigFrameHeaderSize + row * static_cast<size_t>(bgra.rows));
  std::memcpy(bytes.data(), kMagic, 4);
  PutWord(bytes.data() + 4, kVersion);
  PutWord(bytes.data() + 8, static_cast<uint32_t>(bgra.cols));
  PutWord(bytes.data() + 12, static_cast<uint32_t>(bgra.rows));
  for (int y = 0; y < bgra.rows; ++y) {
    std::memcpy(bytes.data() + kRigFrameHeaderSize + row * static_cast<size_t>(y), bgra.ptr(y),
                row);
  }
  return bytes;
}

bool DecodeRigFrame(const uint8_t* bytes, size_t size, int width, int height, cv::Mat* frame) {
  if (bytes == nullptr || size < kRigFrameHeaderSize || width <= 0 || height <= 0 ||
      std::memcmp(bytes, kMagic, 4) != 0 || GetWord(bytes + 4) != kVersion) {
    return false;
  }
  const uint32_t w = GetWord(bytes + 8), h = GetWord(bytes + 12);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w != static_cast<uint32_t>(width) ||
      h != static_cast<uint32_t>(height) ||
      size != kRigFrameHeaderSize + static_cast<size_t>(w) * h * 4) {
    return false;
  }
  cv::Mat decoded(height, width, CV_8UC4);
  std::memcpy(decoded.data, bytes + kRigFrameHeaderSize, size - kRigFrameHeaderSize);
  *frame = std::move(decoded);
  return true;
}

bool ParseServedProjectors(const std::string& list, size_t count, std::vector<bool>* served) {
  std::vector<bool> result(count, false);
  size_t at = 0;
  while (at < list.size()) {
    const size_t comma = list.find(',', at);
    const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos
                                                                        : comma - at);
    if (item.empty() || item.size() > 4 ||
        item.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    const size_t number = std::stoul(item);
    if (number < 1 || number > count) return false;
    result[number - 1] = true;
    if (comma == std::string::npos) break;
    at = comma + 1;
    if (at == list.size()) return false;  // a trailing comma
  }
  *served = std::move(result);
  return true;
}

RigFrameShare::RigFrameShare(std::string directory, std::vector<bool> served)
    : directory_(std::move(directory)), served_(std::move(served)), held_(served_.size(), -1) {}

RigFrameShare::~RigFrameShare() {
  for (int fd : held_) {
    if (fd >= 0) ::close(fd);
  }
}

std::string RigFrameShare::FramePath(size_t projector) const {
  return directory_ + "/projector-" + std::to_string(projector + 1) + ".frame";
}

bool RigFrameShare::Publish(size_t projector, const cv::Mat& bgra, std::string* error) {
  const std::vector<uint8_t> bytes = EncodeRigFrame(bgra);
  if (!Serves(projector) || bytes.empty()) {
    if (error != nullptr) *error = "no frame of a projector this process serves";
    return false;
  }
  const std::string path = FramePath(projector);
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = temporary + ": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    if (error != nullptr) *error = path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool RigFrameShare::TakeNew(size_t projector, int width, int height, cv::Mat* frame) {
  if (projector >= served_.size() || served_[projector]) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  int& held = held_[projector];
  const std::string path = FramePath(projector);
  struct stat named {}, kept {};
  if (::stat(path.c_str(), &named) != 0) return false;
  if (held >= 0 && ::fstat(held, &kept) == 0 && SameFile(named, kept)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  if (held >= 0) ::close(held);
  // Kept open even when it is not a usable frame: it is not read again until replaced.
  held = fd;
  std::vector<uint8_t> bytes;
  return ReadAll(fd, &bytes) && DecodeRigFrame(bytes.data(), bytes.size(), width, height, frame);
}

}  // namespace lwos::rig
