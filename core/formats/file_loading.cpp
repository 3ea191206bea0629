#include "core/formats/file_loading.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "platform/os/utf_text.h"

namespace lw {

namespace {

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
    if (std::fread(out, 1, piece, file) != piece) return false;
    out += piece;
    n -= piece;
  }
  return true;
}

// Length of the valid UTF-8 sequence at text[i] and its code point; 0 when none starts there.
size_t DecodeUtf8(const uint8_t* text, size_t n, size_t i, uint32_t* code) {
  const uint8_t lead = text[i];
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  size_t length = 0;
  uint32_t value = 0;
  uint32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (n - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (text[i + k] & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

// The 8-bit text as UTF-16 (see the header).
std::u16string DecodeText(const uint8_t* bytes, size_t n) {
  std::u16string out;
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    uint32_t code = 0;
    const size_t length = DecodeUtf8(bytes, n, i, &code);
    if (length == 0) {
      out.push_back(static_cast<char16_t>(bytes[i]));
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

// count = units + 1 with the units and the terminator; false (count 0) when there is no room.
bool StoreText(SLWWideTextArray* text, const char16_t* units, size_t n) {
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
  const int32_t before = bytes->count;
  if (clearFirst) bytes->count = 0;
  const int32_t start = bytes->count;
  auto fail = [&] {
    bytes->count = before;
    return 0;
  };
  if (path == nullptr || path[0] == '\0') return fail();
  FileHandle file(std::fopen(path, "rb"));
  uint64_t size = 0;
  if (!file || !BytesToEnd(file.get(), &size) || size == 0) return fail();
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max() - start - 8)) return fail();
  try {
    if (!bytes->Extend(static_cast<int32_t>(size))) return fail();
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (!ReadAll(file.get(), bytes->data + start, size)) return fail();
  return 1;
}

int ReadFileToArray(const char16_t* path, SLWByteArray* bytes, int clearFirst) {
  if (path == nullptr) return AppendFileBytes(bytes, nullptr, clearFirst);
  const std::string narrow = PathText(path);
  return AppendFileBytes(bytes, narrow.c_str(), clearFirst);
}

int ReadUtf16Tail(SLWWideTextArray* text, FILE* file) {
  if (text == nullptr) return 0;
  text->count = 0;
  uint64_t size = 0;
  if (file == nullptr || !BytesToEnd(file, &size)) return 0;
  if (size == 0) return 1;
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
  if (size >= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - 8) return 0;
  try {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    if (!ReadAll(file, bytes.get(), size)) return 0;
    const std::u16string units = DecodeText(bytes.get(), static_cast<size_t>(size));
    return StoreText(text, units.data(), units.size()) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    text->count = 0;
    return 0;
  }
}

int LoadTextFile(const char* path, SLWWideTextArray* text) {
  if (text == nullptr) return 0;
  text->count = 0;
  if (path == nullptr || path[0] == '\0') return 0;
  FileHandle file(std::fopen(path, "rb"));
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
