#include "core/formats/grid_channel_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/files/atomic_file.h"
#include "platform/xml/variant.h"

namespace lw {

namespace {

constexpr int32_t kFloatRgbFormat = 6;
constexpr size_t kSizeLineChars = 31;
constexpr size_t kValueChars = 15;
constexpr size_t kTokenChars = 31;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// One line of at most limit characters (the rest of a longer line is read as the next line, as
// a bounded line read does); false at the end of the file.
bool ReadLine(FILE* file, std::vector<char>* buffer, size_t limit) {
  buffer->assign(limit + 2, '\0');
  if (std::fgets(buffer->data(), static_cast<int>(limit + 1), file) == nullptr) return false;
  return true;
}

// The bytes from the file's position to its end (0 when they cannot be told).
uint64_t BytesLeft(FILE* file) {
  struct stat st {};
  const off_t here = ftello(file);
  if (here < 0 || fstat(fileno(file), &st) != 0 || st.st_size < here) return 0;
  return static_cast<uint64_t>(st.st_size - here);
}

// Leading spaces skipped, then the decimal integer (0 when none).
int32_t LineInteger(const char* text) {
  while (*text == ' ') ++text;
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

bool HasGridLayout(const SLWImage* image, int32_t width, int32_t height) {
  const SLWImageDesc& d = image->desc;
  return d.Width == width && d.Height == height && d.tImage == kFloatRgbFormat &&
         SLWImage::GetFirstPlane(image) != nullptr &&
         SLWImage::GetFirstPlane(image)->size == static_cast<uint32_t>(d.BytPerBm);
}

// The two size lines; false when either is missing or not a positive number.
bool ReadSizeLines(FILE* file, std::vector<char>* line, int32_t* width, int32_t* height) {
  if (!ReadLine(file, line, kSizeLineChars)) return false;
  *width = LineInteger(line->data());
  if (*width <= 0 || !ReadLine(file, line, kSizeLineChars)) return false;
  *height = LineInteger(line->data());
  return *height >= 1;
}

}  // namespace

int ReadGridFileSize(const char* path, int32_t* width, int32_t* height) {
  if (path == nullptr || width == nullptr || height == nullptr) return -1;
  std::unique_ptr<FILE, FileCloser> file(lw::OpenForReading(path));
  std::vector<char> line;
  return file && ReadSizeLines(file.get(), &line, width, height) ? 1 : -1;
}

int ReadGridChannelFile(const char* path, SLWImage* image, int32_t channel) {
  if (path == nullptr || image == nullptr || channel < 0 || channel > 1) return 0;
  std::unique_ptr<FILE, FileCloser> file(lw::OpenForReading(path));
  if (!file) return -1;
  std::vector<char> line;
  int32_t width = 0;
  int32_t height = 0;
  if (!ReadSizeLines(file.get(), &line, &width, &height)) return -1;
  // Every value takes at least a digit and a separator: sizes the rest of the file cannot hold
  // are refused before the image is made.
  const uint64_t left = BytesLeft(file.get());
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 > left) return -1;
  if (!HasGridLayout(image, width, height)) {
    SLWImageDesc desc;
    if (!SLWImageDesc::Set(&desc, nullptr, width, height, kFloatRgbFormat, 1, 0, 0, 0) ||
        SLWImage::Create(image, &desc, 1) != 1 || !HasGridLayout(image, width, height)) {
      return -1;
    }
  }
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  const size_t lineBytes = static_cast<size_t>(image->desc.BytPerLn);
  // No line is longer than what is left of the file, so the line buffer never needs more.
  const size_t limit = static_cast<size_t>(
      std::min<uint64_t>(static_cast<uint64_t>(width) * kValueChars + 1, left + 1));
  for (int32_t row = 0; row < height;) {
    if (!ReadLine(file.get(), &line, limit)) return -1;
    if (std::strlen(line.data()) < 4) continue;
    auto* pixels = reinterpret_cast<float*>(plane->data + lineBytes * static_cast<size_t>(row));
    const char* at = line.data();
    for (int32_t column = 0; column < width; ++column) {
      while (*at == ' ') ++at;
      if (*at == '\0' || *at == '\r' || *at == '\n') return -1;
      const char* end = at;
      while (*end != '\0' && *end != ' ' && *end != '\r' && *end != '\n') ++end;
      const size_t n = std::min<size_t>(static_cast<size_t>(end - at), kTokenChars);
      const double value = lwos::xml::LeadingNumberToDouble(std::string(at, n));
      if (value >= 0.0) {
        float* pixel = pixels + static_cast<size_t>(column) * 3;
        pixel[channel] = static_cast<float>(value);
        pixel[2] += 0.6f;
      }
      at = end;
    }
    ++row;
  }
  return 1;
}

}  // namespace lw
