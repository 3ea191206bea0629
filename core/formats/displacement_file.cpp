#include "core/formats/displacement_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/formats/file_loading.h"
#include "core/imaging/images/row_rasters.h"
#include "platform/xml/variant.h"

namespace lw {

namespace {

constexpr int32_t kThreeFloatsFormat = 6;
constexpr int32_t kFloatChannel = 3;

// Cuts the text up to the next line feed (excluded) off the front of rest; false at its end.
bool NextLine(std::string_view* rest, std::string_view* line) {
  if (rest->empty()) return false;
  const void* feed = std::memchr(rest->data(), '\n', rest->size());
  const size_t length = feed != nullptr
                            ? static_cast<size_t>(static_cast<const char*>(feed) - rest->data())
                            : rest->size();
  *line = rest->substr(0, length);
  rest->remove_prefix(length < rest->size() ? length + 1 : length);
  return true;
}

// The C run time's integer conversion of a line: blanks, a sign, digits, the rest ignored.
int64_t LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < INT32_MAX; ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// A size line: at least two characters besides a line end, and the value wanted. A line that
// ends in LF alone reads as one that ends in CR LF.
bool SizeLineIs(std::string_view* rest, int32_t wanted) {
  std::string_view line;
  if (!NextLine(rest, &line)) return false;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line.size() >= 2 && LeadingInteger(line) == wanted;
}

bool HasMapShape(const SLWImage& map, int32_t width, int32_t height) {
  const SLWImageDesc& d = map.desc;
  if (d.Width != width || d.Height != height || d.tChannel != kFloatChannel || d.ChnPerPx < 3)
    return false;
  const SLWImageBuffer* plane = SLWImage::GetPlane(&map, 0);
  return SLWImageBuffer::IsValid(plane) && plane->rowCount >= height &&
         plane->size / static_cast<uint32_t>(plane->rowCount) >=
             uint64_t{static_cast<uint32_t>(width)} * d.ChnPerPx * sizeof(float);
}

bool MakeMap(SLWImage* map, int32_t width, int32_t height) {
  if (HasMapShape(*map, width, height)) return true;
  SLWImageDesc desc;
  return SLWImageDesc::Set(&desc, "", width, height, kThreeFloatsFormat, 1, 0, 0, 0) == 1 &&
         SLWImage::Create(map, &desc, 1) == 1 && HasMapShape(*map, width, height);
}

// The C run time's conversion of the token at p (up to the next space or end): the fast path
// converts in place, anything unusual goes through the full conversion. *next is the token's
// end.
double TokenValue(const char* p, const char* end, const char** next) {
  double value = 0.0;
  if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
    const auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec == std::errc() && (stop == end || *stop == ' ')) {
      *next = stop;
      return value;
    }
  }
  const void* space = std::memchr(p, ' ', static_cast<size_t>(end - p));
  *next = space != nullptr ? static_cast<const char*>(space) : end;
  return lwos::xml::LeadingNumberToDouble(std::string_view(p, static_cast<size_t>(*next - p)));
}

// The values of one row into the map's row. Tokens end at a space or the line's end; a token of
// at most one character (an empty one between two spaces, a trailing carriage return) fills
// nothing but takes its column.
void FillRow(std::string_view line, float* row, int channels, int32_t width, int32_t i, bool isX,
             bool mirrored, float scale) {
  if (line.size() <= 1) return;
  const float rowIndex = static_cast<float>(i);
  const char* p = line.data();
  const char* const end = p + line.size();
  for (int32_t j = 0; j < width && p < end; ++j) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    if (p + 1 == end || p[1] == ' ') {
      p += 2;
      continue;
    }
    const char* next = p;
    const auto v = static_cast<float>(TokenValue(p, end, &next));
    p = next + 1;
    if (!(std::fabs(v + 1.0f) >= 1e-7f)) continue;  // the missing-value marker
    float* q = row + j * channels;
    if (isX) {
      q[0] = v * scale - static_cast<float>(j);
    } else {
      q[1] = mirrored ? scale - v * scale - rowIndex : v * scale - rowIndex;
    }
    q[2] += 1.0f;
  }
}

}  // namespace

int ReadDisplacementFile(const SLWExternParameter* files, SLWImage* map, int32_t width,
                         int32_t height, int32_t isX, int32_t fill, int32_t flags) {
  if (files == nullptr || width < 1 || height < 1) return 0;
  const char* field = isX != 0 ? files->strDisplacementFileX : files->strDisplacementFileY;
  const std::string_view name(field, strnlen(field, sizeof(files->strDisplacementFileX)));
  if (name.empty() || name.size() >= sizeof(files->strDisplacementFileX)) return 0;
  const std::string path(name);
  SLWByteArray bytes;
  if (AppendFileBytes(&bytes, path.c_str(), 1) != 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(bytes.data),
                        static_cast<size_t>(bytes.count));
  if (!SizeLineIs(&rest, width) || !SizeLineIs(&rest, height)) return 0;
  std::string_view line;
  if (fill == 0) {
    int32_t feeds = 0;
    for (const char c : rest) feeds += c == '\n' ? 1 : 0;
    return feeds >= height ? 1 : 0;
  }
  if (map == nullptr || !MakeMap(map, width, height)) return 0;
  SLWImageBuffer* plane = SLWImage::GetPlane(map, 0);
  const int channels = map->desc.ChnPerPx;
  const float scale = static_cast<float>(isX != 0 ? width : height);
  const bool mirrored = (flags & kDisplacementMirroredRows) != 0;
  for (int32_t i = 0; i < height; ++i) {
    if (!NextLine(&rest, &line)) return 0;
    FillRow(line, FloatRow(plane->rows, i), channels, width, i, isX != 0, mirrored, scale);
  }
  plane->state = 1;
  return 1;
}

}  // namespace lw
