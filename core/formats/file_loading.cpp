/*
 * Measures what is left of a file, grows the array to fit and reads in pieces. The functions that
 * take a path open the file and close it on every exit, while the tail readers work on the
 * caller's handle and leave it open. A failed byte append puts the old count back; a failed text
 * read leaves count 0.
 */
#include "core/formats/file_loading.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "core/runtime/files/atomic_file.h"
#include "platform/os/utf_text.h"

namespace lw {

namespace {

// Largest single read: 2500 bytes are read as 1024, 1024 and 452.
constexpr size_t kChunkBytes = 1024;

struct FileCloser {
  void operator()(FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Bytes from the file's position to its end (the position is kept); nothing when the file
// cannot be measured.
bool BytesToEnd(FILE* file, uint64_t* remaining) {
  // Measuring moves the position to the end and back, since the read that follows must start where
  // the caller stood. At position 5 of an 8-byte file the result is 3.
  const off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
  if (end < 0 || fseeko(file, here, SEEK_SET) != 0) return false;
  *remaining = end > here ? static_cast<uint64_t>(end - here) : 0;
  return true;
}

bool ReadAll(FILE* file, uint8_t* out, uint64_t n) {
  while (n > 0) {
    const size_t piece = n < kChunkBytes ? static_cast<size_t>(n) : kChunkBytes;
    // A short piece means a read error or a file that became shorter after it was measured; both
    // fail the whole read.
    if (std::fread(out, 1, piece, file) != piece) return false;
    out += piece;
    n -= piece;
  }
  return true;
}

// count = units + 1 with the units and the terminator; false (count 0) when there is no room.
bool StoreText(SLWWideTextArray* text, const char16_t* units, size_t n) {
  // Extend adds to the count, so it has to start from 0 for the text to begin at data[0] and the
  // count to end at n + 1.
  text->count = 0;
  if (n >= static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 8 ||
      !text->Extend(static_cast<int32_t>(n + 1))) {
    text->count = 0;
    return false;
  }
  if (n > 0) std::memcpy(text->data, units, n * sizeof(char16_t));
  text->data[n] = u'\0';
  return true;
}

std::string PathText(const char16_t* path) {
  return lwos::Utf16ToUtf8(path);
}

}  // namespace

int AppendFileBytes(SLWByteArray* bytes, const char* path, int clearFirst) {
  if (bytes == nullptr) return 0;
  // The two marks differ only with clearFirst: start is then 0, while before keeps the old count
  // for a failure.
  const int32_t before = bytes->count;
  if (clearFirst) bytes->count = 0;
  const int32_t start = bytes->count;
  auto fail = [&] {
    bytes->count = before;
    return 0;
  };
  if (path == nullptr || path[0] == '\0') return fail();
  FileHandle file(lw::OpenForReading(path));
  uint64_t size = 0;
  // An empty file is a failure here, whereas the text readers accept it with count 0.
  if (!file || !BytesToEnd(file.get(), &size) || size == 0) return fail();
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max() - start - 8)) return fail();
  try {
    // Running out of memory can show as a false result or as an exception; both end in the same
    // rollback.
    if (!bytes->Extend(static_cast<int32_t>(size))) return fail();
  } catch (const std::bad_alloc&) {
    return fail();
  }
  // The target address is formed after Extend, so it points into the grown array.
  if (!ReadAll(file.get(), bytes->data + start, size)) return fail();
  return 1;
}

int ReadFileToArray(const char16_t* path, SLWByteArray* bytes, int clearFirst) {
  // A null path skips the conversion but still goes through the shared failure path.
  if (path == nullptr) return AppendFileBytes(bytes, nullptr, clearFirst);
  const std::string narrow = PathText(path);
  return AppendFileBytes(bytes, narrow.c_str(), clearFirst);
}

int ReadUtf16Tail(SLWWideTextArray* text, FILE* file) {
  if (text == nullptr) return 0;
  text->count = 0;
  uint64_t size = 0;
  if (file == nullptr || !BytesToEnd(file, &size)) return 0;
  // No terminator is written in this case, so a caller must check the count before using data as a
  // string.
  if (size == 0) return 1;
  // Three bytes give one unit and count 2; a single byte gives no unit and count 1, the terminator
  // alone.
  const uint64_t units = size / 2;
  if (units >= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - 8) return 0;
  try {
    if (!text->Extend(static_cast<int32_t>(units + 1))) {
      text->count = 0;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    text->count = 0;
    return 0;
  }
  // The bytes land in the units unchanged, so they are taken in the machine's own byte order and a
  // byte order mark would stay in the text.
  if (!ReadAll(file, reinterpret_cast<uint8_t*>(text->data), units * 2)) {
    text->count = 0;
    return 0;
  }
  text->data[units] = u'\0';
  return 1;
}

int ReadTextAsWide(SLWWideTextArray* text, FILE* file) {
  if (text == nullptr) return 0;
  text->count = 0;
  uint64_t size = 0;
  if (file == nullptr || !BytesToEnd(file, &size)) return 0;
  if (size == 0) return 1;
  // Limiting the bytes also limits the units, because decoding never yields more units than there
  // were bytes.
  if (size >= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - 8) return 0;
  try {
    // The bytes go to a buffer of their own first, as the number of units is known only after
    // decoding.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    if (!ReadAll(file, bytes.get(), size)) return 0;
    const std::u16string units = lwos::Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(size)),
        lwos::InvalidUtf8::kKeepByte);
    return StoreText(text, units.data(), units.size()) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    text->count = 0;
    return 0;
  }
}

int LoadTextFile(const char* path, SLWWideTextArray* text) {
  if (text == nullptr) return 0;
  // Cleared before the path is checked, so a refused path cannot leave an earlier text in the
  // array.
  text->count = 0;
  if (path == nullptr || path[0] == '\0') return 0;
  FileHandle file(lw::OpenForReading(path));
  if (!file) return 0;
  return ReadTextAsWide(text, file.get());
}

int LoadTextFileW(SLWWideTextArray* text, const char16_t* path) {
  if (text == nullptr) return 0;
  text->count = 0;
  if (path == nullptr || path[0] == u'\0') return 0;
  const std::string narrow = PathText(path);
  return LoadTextFile(narrow.c_str(), text);
}

}  // namespace lw
