/*
 * Turns the raw EDID bytes held in a monitor record into the record's typed fields, and a parsed
 * record into a display mode. ParseEdid checks the block, then walks the standard timings and the
 * descriptors, where helpers fill the record and raise fEdid bits for what they found. Those bits
 * tie the steps together: they keep the first detailed timing and texts, gate the refresh clamp
 * and decide whether MakePreferredMode answers. A field whose bit is not set may hold an older or
 * refused value.
 */
#include "core/api/displays/monitor_edid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/display/edid.h"

namespace lw {

namespace {

constexpr size_t kDescriptorSize = 18;
constexpr size_t kDescriptorOffsets[4] = {54, 72, 90, 108};

// Appends the standard timing of the two bytes; false when the pair ends the list (first byte
// below 2) or the array cannot grow.
bool AppendStandardTiming(SLWMonitorRecord* record, uint8_t b0, uint8_t b1) {
  if (b0 < 2) return false;
  // The top two bits of the second byte pick the aspect, the low six the refresh above 60. The
  // pair 0xD1 0xC0 gives 209 * 8 + 248 = 1920 at 16:9, so 1080 lines at 60 Hz; rounding keeps an
  // inexact quotient from losing a line.
  static constexpr double kAspects[4] = {1.6, 4.0 / 3.0, 1.25, 16.0 / 9.0};
  SLWMonitorTiming timing{};
  timing.width = b0 * 8 + 248;
  const double aspect = kAspects[b1 >> 6];
  timing.height = static_cast<int32_t>(std::lround(timing.width / aspect));
  timing.refresh = (b1 & 0x3F) + 60;
  timing.bits = 32;
  timing.aspect = static_cast<float>(aspect);
  return record->standardTimings.PushBack(timing) == 1;
}

void StoreText(char (&field)[kDisplayNameLength], const std::string& text) {
  std::memset(field, 0, sizeof(field));
  // At most one byte less than the field is copied, so the zeroing above leaves a terminator after
  // a text that is cut.
  std::memcpy(field, text.data(), std::min(text.size(), sizeof(field) - 1));
}

void ReadDetailedTiming(SLWMonitorRecord* r, const uint8_t* d) {
  r->pixelClock = static_cast<uint16_t>(d[0] | d[1] << 8);
  // The upper four bits of each size sit in the high nibble of another byte: 0x80 with 0x70 gives
  // 0x780 = 1920.
  r->prefWidth = d[2] | (d[4] & 0xF0) << 4;
  r->prefHeight = d[5] | (d[7] & 0xF0) << 4;
  r->prefBits = 32;
  r->bInterlaced = (d[17] & 0x80) != 0 ? 1 : 0;
  EstimateRefresh(r->pixelClock, int64_t{r->prefWidth} * r->prefHeight, r->bInterlaced,
                  &r->prefRefresh);
  r->prefAspect = r->prefHeight != 0 ? static_cast<float>(r->prefWidth) / r->prefHeight : 0.0f;
  r->fEdid |= kEdidDetailedTiming;
}

void ReadRangeLimits(SLWMonitorRecord* r, const uint8_t* d) {
  r->minVRate = d[5];
  r->maxVRate = d[6];
  r->minHRateKHz = d[7];
  r->maxHRateKHz = d[8];
  r->maxPixelClockMHz = d[9] * 10;
  // The raw limits are stored in any case, but the bit is set only for ordered ranges, which
  // std::clamp in ParseEdid needs.
  if (r->minVRate <= r->maxVRate && r->minHRateKHz <= r->maxHRateKHz && d[9] != 0) {
    r->fEdid |= kEdidRangeLimits;
  }
}

// The display descriptors; the texts as the platform's reader gives them (printable, trimmed,
// cut at the line feed).
void ReadDescriptors(SLWMonitorRecord* r, const uint8_t* block,
                     const lwos::display::EdidInfo& info) {
  // Kept apart from the fEdid bit: a refused first range descriptor sets no bit, yet still shuts
  // out a later one.
  bool rangeSeen = false;
  for (size_t offset : kDescriptorOffsets) {
    const uint8_t* d = block + offset;
    // A nonzero pixel clock marks a detailed timing; otherwise byte 3 is the descriptor's tag.
    if ((d[0] | d[1]) != 0) {
      if ((r->fEdid & kEdidDetailedTiming) == 0) ReadDetailedTiming(r, d);
      continue;
    }
    switch (d[3]) {
      case 0xFF:
        if ((r->fEdid & kEdidSerialText) == 0) StoreText(r->serialText, info.serialText);
        r->fEdid |= kEdidSerialText;
        break;
      case 0xFE:
        if ((r->fEdid & kEdidText) == 0) StoreText(r->asciiText, info.otherText);
        r->fEdid |= kEdidText;
        break;
      case 0xFC:
        if ((r->fEdid & kEdidMonitorName) == 0) StoreText(r->monitorName, info.modelName);
        r->fEdid |= kEdidMonitorName;
        break;
      case 0xFD:
        if (!rangeSeen) ReadRangeLimits(r, d);
        rangeSeen = true;
        break;
      case 0xFA:
        // Six pairs, at bytes 5 to 16; the inner break leaves just this loop.
        for (size_t k = 5; k + 1 < kDescriptorSize && k < 5 + 12; k += 2) {
          if (!AppendStandardTiming(r, d[k], d[k + 1])) break;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

// The newest EDID 1.x structure this parser reads.
constexpr uint8_t kLastEdidRevision = 4;

int ParseEdid(SLWMonitorRecord* record) {
  if (record == nullptr) return 0;
  record->edidVersion = 0;
  record->edidRevision = 0;
  record->fEdid = 0;
  record->bProjector = 0;
  record->bSupported = 0;
  record->standardTimings.count = 0;
  const uint8_t* block = record->edid.data;
  const size_t size = record->edid.count > 0 ? static_cast<size_t>(record->edid.count) : 0;
  if (block == nullptr || size < lwos::display::kEdidBlockSize) return 0;
  const lwos::display::EdidInfo info = lwos::display::ParseEdid(block, size);
  if (!info.headerValid) return 0;
  record->edidVersion = block[18];
  record->edidRevision = block[19];
  if (record->edidVersion != 1) return 0;
  for (size_t k = 38; k < 54; k += 2) {
    if (!AppendStandardTiming(record, block[k], block[k + 1])) break;
  }
  ReadDescriptors(record, block, info);
  record->qMaxWidthCm = block[21];
  record->qMaxHeightCm = block[22];
  record->bDigital = (block[20] & 0x80) != 0 ? 1 : 0;
  record->bProjector = block[21] == 0 && block[22] == 0 ? 1 : 0;
  record->bSupported = record->edidRevision <= kLastEdidRevision ? 1 : 0;
  record->fEdid |= kEdidParsed;
  if ((record->fEdid & (kEdidDetailedTiming | kEdidRangeLimits)) ==
      (kEdidDetailedTiming | kEdidRangeLimits)) {
    // Done after the descriptor walk, since the range may follow the timing: 60 in a range of 50
    // to 50 becomes 50.
    record->prefRefresh = std::clamp(record->prefRefresh, record->minVRate, record->maxVRate);
  }
  return 1;
}

int EstimateRefresh(uint32_t pixelClock, int64_t activePixels, int32_t interlaced,
                    int32_t* refresh) {
  int32_t value = interlaced != 0 ? 30 : 60;
  int result = 0;
  if (activePixels > 0) {
    // Blanking is not counted, so the quotient lies above the true rate and is snapped down: 15400
    // * 10000 / (1920 * 1200) is 66.8, which gives 60.
    const float r = static_cast<float>(pixelClock) * 10000.0f / static_cast<float>(activePixels);
    for (int32_t rate : {60, 50, 30, 25}) {
      if (r >= static_cast<float>(rate)) {
        value = rate;
        result = 1;
        break;
      }
    }
  }
  if (refresh != nullptr) *refresh = value;
  return result;
}

int MakePreferredMode(SLWOSDisplayMode* mode, const SLWMonitorRecord* record) {
  // ParseEdid leaves bValid alone, so whoever fills the record has to set it.
  if (mode == nullptr || record == nullptr || record->bValid == 0 ||
      (record->fEdid & (kEdidParsed | kEdidDetailedTiming)) !=
          (kEdidParsed | kEdidDetailedTiming)) {
    return 0;
  }
  std::memset(mode, 0, sizeof(*mode));
  mode->dmSize = 220;
  mode->dmFields = 0x5C0000;
  mode->dmPelsWidth = static_cast<uint32_t>(record->prefWidth);
  mode->dmPelsHeight = static_cast<uint32_t>(record->prefHeight);
  mode->dmBitsPerPel = static_cast<uint32_t>(record->prefBits);
  mode->dmDisplayFrequency = static_cast<uint32_t>(record->prefRefresh);
  return 1;
}

}  // namespace lw
