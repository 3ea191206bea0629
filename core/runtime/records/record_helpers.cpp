/*
 * Implements helpers that callers share for looking up, comparing, filling and converting records,
 * along with some matrix arithmetic and text formatting. They keep no state between calls and work
 * on what the caller passes in, so no order of calls is needed. Functions that can refuse their
 * input mostly do so before changing the caller's record, and report it with 0 or null. Fixed-size
 * text fields are read through length-limited helpers, and formatted text reaches its buffer
 * through one routine that cuts and terminates it.
 */
#include "core/runtime/records/record_helpers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/os/utf_text.h"

namespace lw {

int MapIdWithOffset(SLWArray<ValueIdPair>* pairs, int32_t id, int32_t* value, int32_t offset) {
  if (value == nullptr) return 0;
  *value = -1;
  // The output is already -1 here, so a refusal from this point on cannot leave the caller's old
  // value standing.
  if (pairs == nullptr) return 0;
  // The array does the lookup or the append; a negative result is its refusal, so a mapped value
  // is 0 or more.
  const int32_t mapped = pairs->MapIdWithOffset(id, offset);
  if (mapped < 0) return 0;
  *value = mapped;
  return 1;
}

int64_t RectArea(const lwos::RECT& rect) {
  // Widening to 64 bits before the subtraction keeps the side lengths from overflowing an int32_t.
  // Both edges belong to the rectangle, so {0, 0, 0, 0} has an area of 1.
  return (int64_t{rect.right} - rect.left + 1) * (int64_t{rect.bottom} - rect.top + 1);
}

void PackVec3Pair(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; ++i) {
    out[i] = a[i];
    out[3 + i] = b[i];
  }
}

const float* TransposeMatrix4(const float* source, float* destination) {
  // The result is built in a temporary so that destination may be the same matrix as source.
  float t[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t[c * 4 + r] = source[r * 4 + c];
  }
  std::memcpy(destination, t, sizeof t);
  return source;
}

void MultiplyMatrix4(const float* source, float* result, const float* other) {
  float a[16];
  float b[16];
  // Both operands are copied first because result may overlay either one, and each element written
  // would otherwise change later sums.
  std::memcpy(a, source, sizeof a);
  std::memcpy(b, other, sizeof b);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      result[r * 4 + c] = sum;
    }
  }
}

int ProjectPoint(const double* point, const double* matrix, double* out) {
  // The fourth coordinate of 1 makes the matrix's last column act as an offset.
  const double v[4] = {point[0], point[1], point[2], 1.0};
  double p[4];
  for (int r = 0; r < 4; ++r) {
    p[r] = 0.0;
    for (int k = 0; k < 4; ++k) p[r] += matrix[r * 4 + k] * v[k];
  }
  // Tested before out is written, so a refused point leaves the caller's values in place. Only an
  // exact 0 is refused; a tiny w gives very large coordinates.
  if (p[3] == 0.0) return 0;
  for (int i = 0; i < 3; ++i) out[i] = p[i] / p[3];
  return 1;
}

double FrameRateFromInterval(int64_t interval) {
  // A second holds 10,000,000 units of 100 ns, so an interval of 333,333 gives about 30.00003
  // frames per second.
  return interval > 0 ? 10000000.0 / static_cast<double>(interval) : 0.0;
}

int IsEqualGuid(const SLWGuid& a, const SLWGuid& b) {
  return std::memcmp(&a, &b, sizeof(SLWGuid)) == 0 ? 1 : 0;
}

int StandardModeIndex(int32_t width, int32_t height) {
  struct Mode {
    int32_t width, height, index;
  };
  // Each row carries its own index, so the result does not depend on the order of the rows.
  static constexpr Mode kModes[] = {
      {720, 480, 1},    {768, 576, 2},    {800, 600, 3},    {854, 480, 4},    {1024, 768, 5},
      {1280, 720, 6},   {1280, 768, 7},   {1360, 768, 8},   {1280, 800, 9},   {1280, 854, 10},
      {1280, 960, 11},  {1280, 1024, 12}, {1400, 1050, 13}, {1440, 900, 14},  {1440, 960, 15},
      {1600, 1200, 16}, {1680, 1050, 17}, {1920, 1080, 18}, {1920, 1200, 19}, {2048, 1536, 20},
      {2560, 1600, 21}, {2560, 2048, 22},
  };
  for (const Mode& m : kModes) {
    // Both sides must match exactly, with no nearest mode and no swapped orientation: 480 x 720
    // ends at 0 although 720 x 480 is mode 1.
    if (m.width == width && m.height == height) return m.index;
  }
  return 0;
}

namespace {

// Stops at capacity, so a text that fills its field without a terminator is measured without
// reading past the field.
size_t TextLength(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

bool TextsEqual(const char16_t* a, const char16_t* b, size_t capacity) {
  const size_t n = TextLength(a, capacity);
  // The length test comes first and keeps std::equal inside b's text. Units behind the terminators
  // do not take part.
  return n == TextLength(b, capacity) && std::equal(a, a + n, b);
}

}  // namespace

int DisplaySplitEqual(const SLWDisplaySplit* a, const SLWDisplaySplit* b) {
  if (a == nullptr || b == nullptr) return 0;
  if (a->iAdapter != b->iAdapter || a->qHorizontal != b->qHorizontal ||
      a->qVertical != b->qVertical || a->qDispIDLength != b->qDispIDLength) {
    return 0;
  }
  if (!TextsEqual(a->strDispID, b->strDispID, std::size(a->strDispID))) return 0;
  if (a->interfaceName.bValid == 0) return 1;
  return TextsEqual(a->interfaceName.szName, b->interfaceName.szName,
                    std::size(a->interfaceName.szName))
             ? 1
             : 0;
}

int DisplaySplitFromDevice(const SLWDeviceInfo* device, SLWDisplaySplit* split) {
  if (device == nullptr || split == nullptr || device->resID < 0) return 0;
  split->iAdapter = device->resID;
  // uidStr and strDispID have the same 260 units; the copy keeps a terminator.
  const size_t n = TextLength(device->uidStr, std::size(split->strDispID) - 1);
  // Clearing the whole field terminates the copy and removes the tail of a longer id stored
  // earlier.
  std::fill(std::begin(split->strDispID), std::end(split->strDispID), u'\0');
  std::copy(device->uidStr, device->uidStr + n, split->strDispID);
  split->qDispIDLength = static_cast<int32_t>(n);
  // Parse gets a local copy whose last unit is forced to 0, so it sees a terminated string even
  // when the device's name fills its field.
  char16_t name[sizeof(SLWDeviceInterfaceName::szName) / sizeof(char16_t)] = {};
  std::copy(std::begin(device->interfaceName.szName), std::end(device->interfaceName.szName), name);
  name[std::size(name) - 1] = 0;
  split->interfaceName.Parse(name);
  return 1;
}

void CopyDeviceName(const SLWDisplayModeEntry* entry, SLWUMA_GUIDisplayModeItem* target) {
  if (entry == nullptr || target == nullptr) return;
  target->iDisplay = entry->iDisplay;
  // The field's size goes along because a device name may occupy the whole field without a
  // terminator.
  StoreNarrowName(entry->mode.dmDeviceName, std::size(entry->mode.dmDeviceName),
                  target->szDeviceName);
}

void SetRendererBgColor(const float* rgba, SLWRendererBgColor* renderer) {
  if (renderer == nullptr) return;
  if (rgba == nullptr) {
    renderer->color[0] = renderer->color[1] = renderer->color[2] = 0.0f;
    renderer->color[3] = 1.0f;
    renderer->packed = 0xFF000000u;
    return;
  }
  uint32_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    // A NaN channel counts as 0.
    const float v = rgba[i] > 0.0f ? std::min(rgba[i], 1.0f) : 0.0f;
    renderer->color[i] = v;
    // Truncates rather than rounds: 0.5 x 255 = 127.5 becomes 127. Since v lies in 0..1, the
    // result fits a byte and cannot spill into a neighbour when shifted.
    bytes[i] = static_cast<uint32_t>(v * 255.0f);
  }
  // Alpha is the last channel but takes the top byte: {0, 0.5, 1, 0} packs to 0x00007FFF.
  renderer->packed = bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
}

namespace {

// Copies text with a terminator into a buffer of capacity units: its length, -1 when it was cut.
template <typename Char>
int StoreBounded(std::basic_string_view<Char> text, Char* buffer, size_t capacity, bool formatted) {
  // One unit is held back for the terminator, so capacity must be at least 1.
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  buffer[n] = 0;
  // The text is already stored at this point, so a result of -1 still leaves a terminated text in
  // the buffer.
  if (!formatted || n < text.size()) return -1;
  return static_cast<int>(n);
}

}  // namespace

int FormatText(char (&buffer)[kFormatTextChars], std::string_view format,
               std::initializer_list<lwos::xml::TemplateArg> args) {
  std::string out;
  const bool formatted = lwos::xml::AppendTemplate(out, format, args);
  return StoreBounded<char>(out, buffer, kFormatTextChars, formatted);
}

int FormatWideText(char16_t (&buffer)[kFormatWideTextChars], std::u16string_view format,
                   std::initializer_list<lwos::xml::TemplateArg> args) {
  // The template is expanded as UTF-8, so the wide format is converted on the way in and the
  // result on the way out. Lengths are counted in UTF-16 units after that.
  std::string out;
  const bool formatted = lwos::xml::AppendTemplate(out, lwos::Utf16ToUtf8(format), args);
  const std::u16string wide = lwos::Utf8ToUtf16(out);
  // A cut never splits a surrogate pair.
  size_t keep = std::min(wide.size(), kFormatWideTextChars - 1);
  // 0xD800 to 0xDBFF are leading surrogates; if the last kept unit is one, its partner lies behind
  // the cut. With 998 letters and then a pair, keep goes from 999 to 998.
  if (keep < wide.size() && keep > 0 && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) {
    --keep;
  }
  const int stored = StoreBounded<char16_t>(std::u16string_view(wide).substr(0, keep), buffer,
                                            kFormatWideTextChars, formatted);
  // StoreBounded sees only the shortened text and would report it as complete, so the cut has to
  // be noticed here.
  return keep < wide.size() ? -1 : stored;
}

const SLWInteractionEntry* FindInteractionEntry(const SLWArray<SLWInteractionEntry>* entries,
                                                int32_t* index, int32_t member, int32_t id,
                                                int32_t type) {
  // Set before the checks, so neither a refusal nor a miss leaves an old index behind.
  if (index != nullptr) *index = -1;
  if (entries == nullptr || entries->count <= 0 || type > 43 || id < 0 || member < 0) {
    return nullptr;
  }
  for (int32_t i = 0; i < entries->count; ++i) {
    const SLWInteractionEntry& e = entries->data[i];
    if (e.type == type && e.id == id && e.member == member) {
      if (index != nullptr) *index = i;
      // The pointer leads into the array's own storage and is valid only while the array keeps
      // that storage.
      return &e;
    }
  }
  return nullptr;
}

int IsConfiguredPair(const int32_t* record) {
  return record != nullptr && record[0] != 0 && record[2] != 0 ? 1 : 0;
}

int SetCoreRef(SLWCoreRef* ref, int32_t index, const char* name) {
  // Refused before the first write, so the record keeps its earlier contents.
  if (ref == nullptr || index < 0) return 0;
  ref->index = index;
  ref->type = kCoreRefType;
  ref->kind = kCoreRefKind;
  // Clearing all 72 bytes first supplies the terminator behind at most 71 copied characters, and
  // makes a null name an empty one.
  std::memset(ref->name, 0, sizeof ref->name);
  if (name != nullptr) {
    const size_t n = strnlen(name, sizeof ref->name - 1);
    std::memcpy(ref->name, name, n);
  }
  return 1;
}

int ResourceKeyEqual(const SLWResourceKey* a, const SLWResourceKey* b) {
  // Two null keys do not count as equal either.
  if (a == nullptr || b == nullptr || a->kind != b->kind) return 0;
  if (a->kind == 0) return 1;
  if (a->subKind != b->subKind) return 0;
  if (a->subKind == 2) {
    // The comparison respects case and stops at the field's end, so an unterminated name is not
    // read beyond it.
    return strncmp(a->name, b->name, sizeof a->name) == 0 ? 1 : 0;
  }
  if (a->subKind == 0) return a->number == b->number ? 1 : 0;
  return 1;
}

void SetAllParamFlags(SLWFlaggedParams* params) {
  if (params == nullptr) return;
  for (int i = 0; i < 15; ++i) params->pairs[i].flag = 1;
  for (int i = 19; i < 25; ++i) params->pairs[i].flag = 1;
}

int CountSelectedRemoteDisplays(const SLWUMA_GUICtrlData* block) {
  if (block == nullptr || block->type != kGUICtrlTypeRemoteDisplays ||
      block->workBuffer == nullptr) {
    return 0;
  }
  // The division drops a partial entry at the end, which keeps the loop inside workSize.
  const size_t entries = block->workSize / sizeof(SLWRemoteDisplayEntry);
  int count = 0;
  for (size_t i = 0; i < entries; ++i) {
    // The buffer holds the entries as they travel; copy each out rather than trust alignment.
    int32_t head[3];
    int32_t selected;
    const uint8_t* entry = block->workBuffer + i * sizeof(SLWRemoteDisplayEntry);
    // Reads the entry's first three words by position: word 0 is tested as the display id and word
    // 2 as the kind, so those fields must keep their places.
    std::memcpy(head, entry, sizeof head);
    std::memcpy(&selected, entry + offsetof(SLWRemoteDisplayEntry, bSelected), sizeof selected);
    if (selected != 0 && head[2] == 0 && head[0] >= 0) ++count;
  }
  return count;
}

void InitViewEntry(SLWViewEntry* entry) {
  if (entry == nullptr) return;
  entry->ranges.SetDefaults();
  entry->iWord = 0;
  std::memset(entry->block, 0, sizeof(entry->block));
  entry->scale = 1.0f;
  // The head is cleared in two pieces around viewRatio, which has to end at 1.0 and not 0.
  std::memset(entry->head, 0, sizeof(entry->head));
  std::memset(entry->headRest, 0, sizeof(entry->headRest));
  entry->viewRatio = 1.0f;
}

}  // namespace lw
