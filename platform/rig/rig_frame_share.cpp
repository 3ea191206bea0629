/*
 * Passes projector frames between the processes of a split rig through files in a shared
 * directory, one file for each projector. Publish encodes a frame behind a header with a stamp and
 * renames it into place; TakeNew opens the file of a projector served elsewhere, compares the
 * stamp with the last one it took and decodes the pixels only when it differs. A stamp is the
 * writer's mark and a running number. The mutex guards that number and the stamps taken.
 */
#include "platform/rig/rig_frame_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace lwos::rig {
namespace {

constexpr char kMagic[4] = {'L', 'W', 'R', 'F'};
// Raise it whenever the header or pixel layout changes: both readers below refuse any other
// version.
constexpr uint32_t kVersion = 2;
// A projector's frame is at most 16384 pixels a side.
constexpr uint32_t kMaxSide = 16384;

// Copied with memcpy, as the address in a byte buffer need not be aligned for the type. The bytes
// are in the machine's own order on both sides.
void PutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
void PutLong(uint8_t* at, uint64_t value) { std::memcpy(at, &value, 8); }
uint64_t GetLong(const uint8_t* at) {
  uint64_t value = 0;
  std::memcpy(&value, at, 8);
  return value;
}
uint32_t GetWord(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

// A write may take only part of the bytes, so the rest is offered again. An interrupted call is
// repeated; a write of 0 counts as failure, or the loop might never end.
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

// The first size bytes of the file, or all of it (size 0); false when it has fewer.
bool ReadFile(int fd, size_t size, std::vector<uint8_t>* bytes) {
  if (size == 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    size = static_cast<size_t>(st.st_size);
  }
  bytes->resize(size);
  size_t done = 0;
  while (done < bytes->size()) {
    // pread leaves the file position alone, so TakeNew can read the header and then the whole file
    // from the same descriptor, both from offset 0.
    const ssize_t n = ::pread(fd, bytes->data() + done, bytes->size() - done,
                              static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The header holds the magic at 0, version at 4, width at 8, height at 12, writer at 16 and number
// at 24. An empty result means the image was empty or not BGRA.
std::vector<uint8_t> EncodeRigFrame(const cv::Mat& bgra, const RigFrameStamp& stamp) {
  if (bgra.type() != CV_8UC4 || bgra.empty()) return {};
  const size_t row = static_cast<size_t>(bgra.cols) * 4;
  std::vector<uint8_t> bytes(kRigFrameHeaderSize + row * static_cast<size_t>(bgra.rows));
  std::memcpy(bytes.data(), kMagic, 4);
  PutWord(bytes.data() + 4, kVersion);
  PutWord(bytes.data() + 8, static_cast<uint32_t>(bgra.cols));
  PutWord(bytes.data() + 12, static_cast<uint32_t>(bgra.rows));
  PutLong(bytes.data() + 16, stamp.writer);
  PutLong(bytes.data() + 24, stamp.number);
  // Row by row, because a Mat may have padding between its rows and the file has none. A row of
  // 1920 pixels is 7680 bytes.
  for (int y = 0; y < bgra.rows; ++y) {
    std::memcpy(bytes.data() + kRigFrameHeaderSize + row * static_cast<size_t>(y), bgra.ptr(y),
                row);
  }
  return bytes;
}

// Needs only the header, so an unchanged frame is recognised without reading its pixels.
bool ReadRigFrameStamp(const uint8_t* bytes, size_t size, RigFrameStamp* stamp) {
  if (bytes == nullptr || size < kRigFrameHeaderSize || std::memcmp(bytes, kMagic, 4) != 0 ||
      GetWord(bytes + 4) != kVersion) {
    return false;
  }
  *stamp = {GetLong(bytes + 16), GetLong(bytes + 24)};
  return true;
}

bool DecodeRigFrame(const uint8_t* bytes, size_t size, int width, int height, cv::Mat* frame) {
  if (bytes == nullptr || size < kRigFrameHeaderSize || width <= 0 || height <= 0 ||
      std::memcmp(bytes, kMagic, 4) != 0 || GetWord(bytes + 4) != kVersion) {
    return false;
  }
  const uint32_t w = GetWord(bytes + 8), h = GetWord(bytes + 12);
  // The size must match exactly, so a cut or overlong file is refused before the copy, which
  // relies on it.
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w != static_cast<uint32_t>(width) ||
      h != static_cast<uint32_t>(height) ||
      size != kRigFrameHeaderSize + static_cast<size_t>(w) * h * 4) {
    return false;
  }
  cv::Mat decoded(height, width, CV_8UC4);
  // One copy is enough here: a newly made Mat has its rows without gaps.
  std::memcpy(decoded.data, bytes + kRigFrameHeaderSize, size - kRigFrameHeaderSize);
  *frame = std::move(decoded);
  return true;
}

// "1,3" with a count of 4 gives true, false, true, false. A repeated number is accepted, and an
// empty list serves none. The result is handed over only when the whole list is good.
bool ParseServedProjectors(const std::string& list, size_t count, std::vector<bool>* served) {
  std::vector<bool> result(count, false);
  size_t at = 0;
  while (at < list.size()) {
    const size_t comma = list.find(',', at);
    const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos
                                                                        : comma - at);
    // Only digits, and at most four of them, get through, so stoul can neither throw nor overflow.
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
    : directory_(std::move(directory)), served_(std::move(served)), taken_(served_.size()) {
  // Another process, or this one's share made again, writes under another mark.
  std::random_device random;
  writer_ = (static_cast<uint64_t>(random()) << 32 | random()) ^
            static_cast<uint64_t>(::getpid()) << 16;
}

std::string RigFrameShare::FramePath(size_t projector) const {
  return directory_ + "/projector-" + std::to_string(projector + 1) + ".frame";
}

bool RigFrameShare::Publish(size_t projector, const cv::Mat& bgra, std::string* error) {
  RigFrameStamp stamp;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The number is used up even if the call then fails. Gaps do no harm, as TakeNew compares
    // stamps only for equality.
    stamp = {writer_, ++written_};
  }
  const std::vector<uint8_t> bytes = EncodeRigFrame(bgra, stamp);
  if (!Serves(projector) || bytes.empty()) {
    if (error != nullptr) *error = "no frame of a projector this process serves";
    return false;
  }
  const std::string path = FramePath(projector);
  // The temporary file is in the same directory so that the rename stays within one file system
  // and replaces the old frame in one step. A reader sees the old file or the new one, never a
  // half-written one.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = temporary + ": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  const bool closed = ::close(fd) == 0;
  // The order matters: the rename runs only after the write and the close have both succeeded.
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    if (error != nullptr) *error = path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool RigFrameShare::TakeNew(size_t projector, int width, int height, cv::Mat* frame) {
  // The process's own projectors are refused: their frames are written here, not taken.
  if (projector >= served_.size() || served_[projector]) return false;
  const int fd = ::open(FramePath(projector).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::vector<uint8_t> bytes;
  RigFrameStamp stamp;
  bool taken = false;
  if (ReadFile(fd, kRigFrameHeaderSize, &bytes) &&
      ReadRigFrameStamp(bytes.data(), bytes.size(), &stamp)) {
    // Held through the read and decoding, so two threads cannot take the same frame.
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken once, even when it is not a usable frame: it is passed over until replaced.
    if (!(taken_[projector] == stamp)) {
      taken_[projector] = stamp;
      taken = ReadFile(fd, 0, &bytes) &&
              DecodeRigFrame(bytes.data(), bytes.size(), width, height, frame);
    }
  }
  ::close(fd);
  return taken;
}

}  // namespace lwos::rig
