/*
 * Reads an EDID base block into an EdidInfo and writes the pieces of one. ParseEdid checks the
 * header first, takes each field only once the size covers it, and goes into the descriptors only
 * for a complete block. A wrong checksum is recorded but does not stop the parse, so callers that
 * care must look at the flag. When writing, the checksum has to come last, since it covers the
 * bytes put before it.
 */
#include "platform/display/edid.h"

#include <cstdio>
#include <cstring>

namespace lwos::display {
namespace {

constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t kDescriptorOffset = 54;
constexpr size_t kDescriptorSize = 18;
constexpr size_t kDescriptorCount = 4;

// A descriptor's 13 text bytes up to the line feed (or a zero byte); characters outside
// printable ASCII are dropped, blanks at either end trimmed.
std::string DescriptorText(const uint8_t* descriptor) {
  std::string text;
  for (size_t i = 5; i < kDescriptorSize; ++i) {
    const uint8_t c = descriptor[i];
    if (c == 0x0A || c == 0x00) break;
    if (c >= 0x20 && c < 0x7F) text.push_back(static_cast<char>(c));
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Expects a complete block. Only the first timing descriptor counts for the image size: it
// replaces the centimetre values ParseEdid set before, unless its width or height is 0. Of several
// texts with the same tag, the first that is not empty stays.
void ParseDescriptors(const uint8_t* block, EdidInfo* info) {
  bool haveTiming = false;
  for (size_t d = 0; d < kDescriptorCount; ++d) {
    const uint8_t* descriptor = block + kDescriptorOffset + d * kDescriptorSize;
    const bool isTiming = descriptor[0] != 0 || descriptor[1] != 0;
    if (isTiming) {
      if (!haveTiming) {
        haveTiming = true;
        // Bytes 12 and 13 hold the low eight bits, the halves of byte 14 the upper four. An image
        // of 520 x 320 mm is stored as 0x08, 0x40 and 0x21, and 0x08 | (2 << 8) gives 520 again.
        const uint32_t w = descriptor[12] | ((descriptor[14] >> 4) << 8);
        const uint32_t h = descriptor[13] | ((descriptor[14] & 0x0F) << 8);
        if (w != 0 && h != 0) {
          info->widthMm = w;
          info->heightMm = h;
        }
      }
      continue;
    }
    if (descriptor[2] != 0) continue;  // not a display descriptor
    switch (descriptor[3]) {
      case 0xFC:
        if (info->modelName.empty()) info->modelName = DescriptorText(descriptor);
        break;
      case 0xFF:
        if (info->serialText.empty()) info->serialText = DescriptorText(descriptor);
        break;
      case 0xFE:
        if (info->otherText.empty()) info->otherText = DescriptorText(descriptor);
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string EdidInfo::HardwareId() const {
  if (!vendorValid) return kDefaultMonitorId;
  char id[16];
  std::snprintf(id, sizeof id, "%s%04X", pnpId, static_cast<unsigned>(productCode));
  return id;
}

EdidInfo ParseEdid(const uint8_t* data, size_t size) {
  EdidInfo info;
  if (data == nullptr || size < sizeof kHeader) return info;
  info.headerValid = true;
  for (size_t i = 0; i < sizeof kHeader; ++i) info.headerValid &= data[i] == kHeader[i];
  if (!info.headerValid) return info;
  info.blockComplete = size >= kEdidBlockSize;
  if (size >= 10) {
    // The vendor word has its high byte first, unlike the product code and serial number below. It
    // packs three five-bit letters with A as 1, so "ABC" is 0x0443, stored as 04 43.
    const uint16_t word = static_cast<uint16_t>((data[8] << 8) | data[9]);
    const uint8_t letters[3] = {static_cast<uint8_t>((word >> 10) & 0x1F),
                                static_cast<uint8_t>((word >> 5) & 0x1F),
                                static_cast<uint8_t>(word & 0x1F)};
    info.vendorValid = (word & 0x8000) == 0;
    for (const uint8_t letter : letters) info.vendorValid &= letter >= 1 && letter <= 26;
    if (info.vendorValid) {
      for (int i = 0; i < 3; ++i) info.pnpId[i] = static_cast<char>('A' + letters[i] - 1);
    }
  }
  if (size >= 12) info.productCode = static_cast<uint16_t>(data[10] | (data[11] << 8));
  if (size >= 16) {
    info.serialNumber = static_cast<uint32_t>(data[12]) | (static_cast<uint32_t>(data[13]) << 8) |
                        (static_cast<uint32_t>(data[14]) << 16) |
                        (static_cast<uint32_t>(data[15]) << 24);
  }
  if (size >= 18) {
    info.week = data[16];
    info.year = data[17] == 0 ? 0 : static_cast<uint16_t>(1990 + data[17]);
  }
  if (size >= 20) {
    info.version = data[18];
    info.revision = data[19];
  }
  if (size >= 23 && data[21] != 0 && data[22] != 0) {
    info.widthMm = data[21] * 10u;
    info.heightMm = data[22] * 10u;
  }
  if (!info.blockComplete) return info;
  uint8_t sum = 0;
  for (size_t i = 0; i < kEdidBlockSize; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  info.checksumValid = sum == 0;
  ParseDescriptors(data, &info);
  info.extensionsDeclared = data[126];
  // Cannot wrap, as a complete block was made sure of above. Only whole blocks count: 316 bytes
  // leave 188 after the base block, which is one extension however many are declared.
  const size_t available = (size - kEdidBlockSize) / kEdidBlockSize;
  info.extensionsPresent = static_cast<uint8_t>(
      available < info.extensionsDeclared ? available : info.extensionsDeclared);
  return info;
}

void PutEdidHeader(uint8_t* block, const char vendor[3], uint16_t product) {
  static constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(block, kHeader, sizeof kHeader);
  // The vendor must be three upper-case letters, since each has only five bits of the word and
  // nothing here checks them.
  const uint16_t word = static_cast<uint16_t>(((vendor[0] - 'A' + 1) << 10) |
                                              ((vendor[1] - 'A' + 1) << 5) | (vendor[2] - 'A' + 1));
  block[8] = static_cast<uint8_t>(word >> 8);
  block[9] = static_cast<uint8_t>(word);
  block[10] = static_cast<uint8_t>(product);
  block[11] = static_cast<uint8_t>(product >> 8);
}

// Writes the tag and the 13 text bytes only. Bytes 0 to 2 must already be 0, or ParseDescriptors
// does not take the descriptor for a text.
void PutEdidText(uint8_t* descriptor, uint8_t tag, const std::string& text) {
  descriptor[3] = tag;
  size_t i = 0;
  for (; i < 13 && i < text.size(); ++i) descriptor[5 + i] = static_cast<uint8_t>(text[i]);
  // A text of 13 or more characters fills the field and gets no line feed; DescriptorText then
  // stops at the descriptor's end.
  if (i < 13) descriptor[5 + i++] = 0x0A;
  for (; i < 13; ++i) descriptor[5 + i] = 0x20;
}

void FixEdidChecksum(uint8_t* block) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + block[i]);
  // The cast covers a sum of 0, where 0x100 becomes 0; a sum of 0x30 gives 0xD0.
  block[127] = static_cast<uint8_t>(0x100 - sum);
}

}  // namespace lwos::display
