#pragma once
// The two carriers of the binary transfer form of records: a caller's memory buffer, written or
// read through an advancing cursor with an end pointer, and an open stdio stream. Both carry the
// same bytes, so every block writer and reader is written once against this small interface and
// used with either carrier.
//
// Memory: a carrier is usable when the cursor, the current position and the end are given and
// the position lies before the end. Each item is checked against the end before it is copied;
// one that does not fit is neither written nor read and the cursor stays behind the last
// complete item. Streams: one stdio call per item; a short write or read fails the item.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace lw {

class MemoryTransferWriter {
 public:
  MemoryTransferWriter(uint8_t** cursor, const uint8_t* end) : cursor_(cursor), end_(end) {}
  bool Usable() const {
    return cursor_ != nullptr && *cursor_ != nullptr && end_ != nullptr && *cursor_ < end_;
  }
  bool Put(const void* bytes, uint64_t n) {
    if (n > Left()) return false;
    if (n != 0) std::memcpy(*cursor_, bytes, n);
    *cursor_ += n;
    return true;
  }
  bool PutZeros(uint64_t n) {
    if (n > Left()) return false;
    if (n != 0) std::memset(*cursor_, 0, n);
    *cursor_ += n;
    return true;
  }
  template <typename T>
  bool PutValue(const T& value) {
    return Put(&value, sizeof(T));
  }
  uint8_t** Cursor() const { return cursor_; }
  const uint8_t* End() const { return end_; }

 private:
  uint64_t Left() const { return *cursor_ < end_ ? static_cast<uint64_t>(end_ - *cursor_) : 0; }
  uint8_t** cursor_;
  const uint8_t* end_;
};

class StreamTransferWriter {
 public:
  explicit StreamTransferWriter(FILE* file) : file_(file) {}
  bool Usable() const { return file_ != nullptr; }
  bool Put(const void* bytes, uint64_t n) { return n == 0 || std::fwrite(bytes, 1, n, file_) == n; }
  bool PutZeros(uint64_t n) {
    static const uint8_t kZeros[4096] = {};
    while (n > 0) {
      const uint64_t piece = std::min<uint64_t>(n, sizeof(kZeros));
      if (std::fwrite(kZeros, 1, piece, file_) != piece) return false;
      n -= piece;
    }
    return true;
  }
  template <typename T>
  bool PutValue(const T& value) {
    return Put(&value, sizeof(T));
  }
  FILE* File() const { return file_; }

 private:
  FILE* file_;
};

// Bytes left in a stream from its position: the size of a regular file, or, for a stream that
// can seek without one (a memory stream, a device), the distance to its end found by seeking
// there and back. Nothing for pipes, sockets and terminals, whose size cannot be seen.
inline std::optional<uint64_t> StreamBytesLeft(FILE* file) {
  if (file == nullptr) return std::nullopt;
  const off_t position = ftello(file);
  if (position < 0) return std::nullopt;
  struct stat info;
  const int fd = fileno(file);
  off_t end = 0;
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    end = info.st_size;
  } else {
    if (fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    end = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0 || end < 0) return std::nullopt;
  }
  return end > position ? static_cast<uint64_t>(end - position) : 0;
}

class MemoryTransferReader {
 public:
  MemoryTransferReader(const uint8_t** cursor, const uint8_t* end) : cursor_(cursor), end_(end) {}
  bool Usable() const {
    return cursor_ != nullptr && *cursor_ != nullptr && end_ != nullptr && *cursor_ < end_;
  }
  bool Get(void* bytes, uint64_t n) {
    if (n > Left()) return false;
    if (n != 0) std::memcpy(bytes, *cursor_, n);
    *cursor_ += n;
    return true;
  }
  template <typename T>
  bool GetValue(T* value) {
    return Get(value, sizeof(T));
  }
  bool Skip(uint64_t n) {
    if (n > Left()) return false;
    *cursor_ += n;
    return true;
  }
  // Bytes left before the end: lets a reader refuse a count that cannot be there before it
  // allocates anything for it.
  std::optional<uint64_t> Remaining() const { return Left(); }
  const uint8_t** Cursor() const { return cursor_; }
  const uint8_t* End() const { return end_; }

 private:
  uint64_t Left() const { return *cursor_ < end_ ? static_cast<uint64_t>(end_ - *cursor_) : 0; }
  const uint8_t** cursor_;
  const uint8_t* end_;
};

class StreamTransferReader {
 public:
  explicit StreamTransferReader(FILE* file) : file_(file) {}
  bool Usable() const { return file_ != nullptr; }
  bool Get(void* bytes, uint64_t n) { return n == 0 || std::fread(bytes, 1, n, file_) == n; }
  template <typename T>
  bool GetValue(T* value) {
    return Get(value, sizeof(T));
  }
  bool Skip(uint64_t n) {
    const std::optional<uint64_t> left = Remaining();
    if (left && n > *left) return false;
    return n == 0 || (n <= static_cast<uint64_t>(INT64_MAX) &&
                      fseeko(file_, static_cast<off_t>(n), SEEK_CUR) == 0);
  }
  // Bytes left in the stream (StreamBytesLeft); nothing for pipes and other streams whose size
  // is unknown.
  std::optional<uint64_t> Remaining() const { return StreamBytesLeft(file_); }
  FILE* File() const { return file_; }

 private:
  FILE* file_;
};

// Most bytes a reader takes storage for on the word of a carrier whose size it cannot see (a
// pipe): a count or size that announces more is refused before anything is allocated for it.
inline constexpr uint64_t kMaxUnsizedReadBytes = uint64_t{1} << 30;

// True when n items of size bytes can still follow: within the bytes left, or within
// kMaxUnsizedReadBytes when the room is unknown (the reads themselves then fail on short data).
// Readers call it before they allocate for a count, so a count that cannot fit is refused with
// nothing allocated or read for it.
template <typename Reader>
bool RoomFor(const Reader& reader, uint64_t n, uint64_t size) {
  const uint64_t left = reader.Remaining().value_or(kMaxUnsizedReadBytes);
  return size == 0 || n <= left / size;
}

}  // namespace lw
