#pragma once
// Test support for readers of outside image data: descriptors that a damaged or hostile input
// may carry, and a way to run a reader where allocating what such a descriptor announces fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw::test {

// The sanitizers reserve terabytes of shadow address space, so an address-space limit cannot be
// set under them; the readers then run without one (the results are still checked).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceLimited = false;
#else
inline constexpr bool kAddressSpaceLimited = true;
#endif

// True when body returns true in a forked child whose address space may grow by at most
// extraBytes beyond its size at the fork. A reader that allocates (or zero-fills) the gigabytes
// a descriptor announces fails there or dies, so the body's check fails.
inline bool PassesWithinMemory(const std::function<bool()>& body,
                               uint64_t extraBytes = uint64_t{256} << 20) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (kAddressSpaceLimited) {
      long pages = 0;
      if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
      }
      if (pages <= 0) _exit(2);
      const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + extraBytes;
      const rlimit bound{limit, limit};
      if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(2);
    }
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when body returns true in a forked child whose resident memory peaks at most extraBytes
// above its size at the fork (a new process's peak starts there). Nothing fails an allocation
// here, so this catches a reader that takes (and clears) the room a count announces and only
// then stops on the missing data, which fails the same way either way under PassesWithinMemory.
inline bool PassesWithinPeak(const std::function<bool()>& body, uint64_t extraBytes) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    auto kilobytes = [](const char* key) -> int64_t {
      FILE* status = std::fopen("/proc/self/status", "r");
      if (status == nullptr) return -1;
      char line[256];
      int64_t value = -1;
      const size_t length = std::strlen(key);
      while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, key, length) == 0) value = std::atoll(line + length);
      }
      std::fclose(status);
      return value;
    };
    const int64_t before = kilobytes("VmRSS:");
    const bool passed = body();
    const int64_t peak = kilobytes("VmHWM:");
    if (before < 0 || peak < 0) _exit(2);
    const uint64_t growth = peak > before ? static_cast<uint64_t>(peak - before) * 1024 : 0;
    _exit(passed && growth <= extraBytes ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs read (FILE* -> int) on a stream that delivers bytes through a pipe, whose size a reader
// cannot see; a child process writes them. -2 when the pipe cannot be made.
template <typename Read>
int ReadThroughPipe(const std::vector<uint8_t>& bytes, Read read) {
  int fds[2];
  if (pipe(fds) != 0) return -2;
  std::fflush(nullptr);
  const pid_t writer = fork();
  if (writer < 0) {
    close(fds[0]);
    close(fds[1]);
    return -2;
  }
  if (writer == 0) {
    close(fds[0]);
    const bool written =
        write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  FILE* stream = fdopen(fds[0], "rb");
  const int result = stream != nullptr ? read(stream) : -2;
  if (stream != nullptr) {
    std::fclose(stream);
  } else {
    close(fds[0]);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  return result;
}

// Runs read (FILE* -> int) on a memory stream over bytes: a stream with no file behind it, whose
// size a reader sees only by seeking to its end. -2 when the stream cannot be made.
template <typename Read>
int ReadThroughMemoryStream(const std::vector<uint8_t>& bytes, Read read) {
  if (bytes.empty()) return -2;
  FILE* stream = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  if (stream == nullptr) return -2;
  const int result = read(stream);
  std::fclose(stream);
  return result;
}

// True when body returns within wait while fifo (made here; removed again) has no writer. A
// reader that opens the FIFO waits there for a writer: on time-out the test opens one without
// blocking (the reader being there) and closes it, which ends the read, so that a failing test
// ends too.
inline bool ReturnsWithoutFifoWriter(const std::string& fifo, const std::function<void()>& body,
                                     std::chrono::seconds wait = std::chrono::seconds(30)) {
  if (mkfifo(fifo.c_str(), 0600) != 0) return false;
  std::future<void> done = std::async(std::launch::async, body);
  const bool returned = done.wait_for(wait) == std::future_status::ready;
  while (done.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  }
  unlink(fifo.c_str());
  return returned;
}

// The bytes of a JPEG file of a small grey picture whose frame header declares width x height.
inline std::vector<uint8_t> JpegDeclaring(const std::vector<uint8_t>& small, uint16_t width,
                                          uint16_t height) {
  std::vector<uint8_t> bytes = small;
  for (size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = static_cast<uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<uint8_t>(height);
      bytes[i + 7] = static_cast<uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return bytes;
}

struct HostileDesc {
  const char* what;
  SLWImageDesc desc;
};

inline SLWImageDesc LaidOut(int32_t width, int32_t height, int32_t format, int32_t planes) {
  SLWImageDesc d;
  SLWImageDesc::Set(&d, "hostile", width, height, format, planes, 0, 0, 0);
  return d;
}

// Bytes of one plane of the descriptors of HostileDescriptors that announce no more than a
// small image: a reader given that many bytes per plane is refused by the descriptor alone.
inline constexpr uint32_t kHostilePlaneBytes = 144;

// Descriptors that pass IsValidImageDesc yet must be refused: sizes far beyond any input they
// come with, and layouts that contradict their pixel format (with kHostilePlaneBytes a plane).
inline std::vector<HostileDesc> HostileDescriptors() {
  std::vector<HostileDesc> cases;
  SLWImageDesc d = LaidOut(1, 1, LW_PF_GREY8, 1);
  d.Height = INT32_MAX;  // one byte, two thousand million row pointers
  d.BytPerLn = 1;
  d.BytPerBm = 1;
  cases.push_back({"rows beyond its bytes", d});
  cases.push_back({"a 2 GB plane", LaidOut(46000, 46000, LW_PF_GREY8, 1)});
  cases.push_back({"a hundred million planes", LaidOut(48, 3, LW_PF_GREY8, 100000000)});
  d = LaidOut(4, 3, LW_PF_FLOAT_RGB, 1);
  d.ChnPerPx = 8;
  cases.push_back({"float RGB claiming 8 channels", d});
  d = LaidOut(48, 3, LW_PF_GREY8, 1);
  d.tChannel = LW_CH_FLOAT;
  cases.push_back({"grey bytes marked as float", d});
  d = LaidOut(4, 8, LW_PF_FLOAT_GREY, 1);
  d.BytPerLn = 18;  // float values on odd addresses
  d.PadPerLn = 2;
  d.BytPerBm = 18 * 8;
  cases.push_back({"an 18-byte float line", d});
  d = LaidOut(16, 3, LW_PF_BGR24, 1);
  d.BitPerPx = 32;
  cases.push_back({"24-bit pixels claiming 32 bits", d});
  d = LaidOut(48, 3, LW_PF_GREY8, 1);
  d.tImage = LW_PF_MJPG;
  cases.push_back({"a format without layout", d});
  return cases;
}

// Bytes a hostile descriptor's planes take in a form: its own size when small, else a stub.
inline uint64_t StoredPlaneBytes(const SLWImageDesc& desc) {
  const uint64_t all = uint64_t{static_cast<uint32_t>(desc.BytPerBm)} *
                       static_cast<uint32_t>(desc.tDesired > 0 ? desc.tDesired : 1);
  return all <= kHostilePlaneBytes ? all : 16;
}

}  // namespace lw::test
