#pragma once
// Small operations on records of several subsystems that many callers share: id maps, pixel
// rectangles, 4x4 matrices, capture frame rates, standard display modes, display splits, the
// renderer's background colour, interaction entries, core references and bounded text
// formatting. Each is plain, synchronous and takes no lock; none allocates except where said.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/capture/capture_device_info.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/device_list_records.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/session_records.h"
#include "platform/os/types.h"
#include "platform/xml/text_template.h"

namespace lw {

// The value paired with id (1). When id has no pair yet, appends (|id + offset|, id) and gives
// that value (1). For id < 0, offset 0, a null array or out, or no memory: value -1 and 0.
int MapIdWithOffset(SLWArray<ValueIdPair>* pairs, int32_t id, int32_t* value, int32_t offset);

// Pixels of an inclusive rectangle: (right - left + 1) x (bottom - top + 1).
int64_t RectArea(const lwos::RECT& rect);

// out = a.x, a.y, a.z, b.x, b.y, b.z.
void PackVec3Pair(const float* a, const float* b, float* out);

// 4x4 float matrices, row by row. The transpose returns the source; the product is
// result = source x other, and result may be either operand.
const float* TransposeMatrix4(const float* source, float* destination);
void MultiplyMatrix4(const float* source, float* result, const float* other);

// out = the matrix (4x4 doubles, row by row) applied to the column (x, y, z, 1), divided by w.
// 0 (out unchanged) when w is exactly 0, else 1.
int ProjectPoint(const double* point, const double* matrix, double* out);

// Frames per second of a frame interval in 100-ns units; 0 for an interval of 0 or less.
double FrameRateFromInterval(int64_t interval);

// 1 when the 16 bytes of both are equal.
int IsEqualGuid(const SLWGuid& a, const SLWGuid& b);

// The index of a standard display mode (1..22), 0 for any other size.
int StandardModeIndex(int32_t width, int32_t height);

// 1 when adapter, split counts and id texts (with their lengths) are equal and, when a's
// interface name is parsed, both interface-name texts are equal.
int DisplaySplitEqual(const SLWDisplaySplit* a, const SLWDisplaySplit* b);
// Fills the split from a display's device information: iAdapter the display index (resID), the
// id text from uidStr (with its length), the interface name parsed from the device's. The split
// counts stay. 0 for a missing record or split or a negative index, else 1.
int DisplaySplitFromDevice(const SLWDeviceInfo* device, SLWDisplaySplit* split);

// The display number of a display-list entry and its wide device name, as 8-bit text of at
// most 71 bytes (cut at a character boundary, terminated), into a display-configuration item.
// Nothing for a null argument.
void CopyDeviceName(const SLWDisplayModeEntry* entry, SLWUMA_GUIDisplayModeItem* target);

// The renderer's background colour: four channels and their packed 0xAARRGGBB form.
struct SLWRendererBgColor {
  float color[4];  // r, g, b, a
  uint32_t packed;
};
// Copies the colour (r, g, b, a) with each channel clamped to 0..1 and packs it (channel x 255,
// truncated); without a colour: black with alpha 1.0, 0xFF000000.
void SetRendererBgColor(const float* rgba, SLWRendererBgColor* renderer);

// Formats into a narrow buffer of 2000 (a wide buffer of 1000) characters with the printf
// dialect of the stored templates (%S and the I64 prefix included; text arguments are UTF-8).
// The buffer always ends in a terminator. The length written; -1 when the template does not
// match its arguments or the text was cut at the buffer's end (the cut text stays).
inline constexpr size_t kFormatTextChars = 2000;
inline constexpr size_t kFormatWideTextChars = 1000;
int FormatText(char (&buffer)[kFormatTextChars], std::string_view format,
               std::initializer_list<lwos::xml::TemplateArg> args);
int FormatWideText(char16_t (&buffer)[kFormatWideTextChars], std::u16string_view format,
                   std::initializer_list<lwos::xml::TemplateArg> args);

// A 12-byte interaction entry of the agent registry.
struct SLWInteractionEntry {
  int32_t type;  // 0..43
  int32_t id;
  int32_t member;
};
static_assert(sizeof(SLWInteractionEntry) == 12);
// The first entry with type, id and member, and its index; index -1 and null for an empty
// array, a type above 43 or a negative id or member.
const SLWInteractionEntry* FindInteractionEntry(const SLWArray<SLWInteractionEntry>* entries,
                                                int32_t* index, int32_t member, int32_t id,
                                                int32_t type);

// 1 when the first and third words are both non-zero.
int IsConfiguredPair(const int32_t* record);

// A reference to a core by index and name.
inline constexpr int32_t kCoreRefType = 22;
inline constexpr int32_t kCoreRefKind = 2;
struct SLWCoreRef {
  int32_t index;
  int32_t type;
  int32_t kind;
  char name[72];
};
// 0 for a negative index; else index, type 22, kind 2 and the name (at most 71 characters and
// a terminator, empty when none); 1.
int SetCoreRef(SLWCoreRef* ref, int32_t index, const char* name);

// A key of a presentation resource.
struct SLWResourceKey {
  int32_t kind;
  int32_t subKind;
  int32_t number;
  char name[260];
};
// 1 when the kinds are equal and either the kind is 0, or the sub-kinds are equal and: sub-kind 2
// compares the names, sub-kind 0 the numbers, any other sub-kind counts as equal; else 0.
int ResourceKeyEqual(const SLWResourceKey* a, const SLWResourceKey* b);

// A record of (flag, value) pairs: fifteen, four that keep their flags, then six.
struct SLWFlaggedParams {
  struct Pair {
    int32_t flag;
    int32_t value;
  } pairs[25];
};
// Sets the flags of the first fifteen and of the last six pairs to 1.
void SetAllParamFlags(SLWFlaggedParams* params);

// The number of entries of a remote core's display list (a type-34 block) that are selected,
// of kind 0 (a display of the remote core itself) and carry a display resource id of 0 or more.
// Only whole entries of the work buffer count. 0 for a null block, another type or an empty
// list.
int CountSelectedRemoteDisplays(const SLWUMA_GUICtrlData* block);

// A view entry of the calibration-data readers: a 260-byte head whose seventh word is a float,
// then a word, the adjustment ranges of the view, an 80-byte block and a scale.
struct SLWViewEntry {
  int32_t head[6];
  float viewRatio;
  uint8_t headRest[232];
  int32_t iWord;
  SLWAdjustRanges ranges;
  uint8_t block[80];
  float scale;
};
static_assert(sizeof(SLWViewEntry) == 260 + 4 + 108 + 80 + 4);
static_assert(offsetof(SLWViewEntry, iWord) == 260);
// Head cleared with its seventh word 1.0, the word 0, the ranges at their defaults, the block
// cleared and the scale 1.0. Nothing for a null entry.
void InitViewEntry(SLWViewEntry* entry);

}  // namespace lw
