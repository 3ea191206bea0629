#pragma once
// EDID blocks as monitors report them, and the identity a display takes from one.
//
// The parser trusts nothing: a block shorter than 128 bytes, a wrong header or checksum, an
// extension count beyond the data and texts without terminator or with control characters all
// yield what is valid of them, and nothing is read past the given bytes. The identity of a
// monitor without a usable EDID uses "Default_Monitor" in place of its PnP id and product code,
// as the Windows display enumeration names such monitors.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lwos::display {

inline constexpr size_t kEdidBlockSize = 128;
inline constexpr char kDefaultMonitorId[] = "Default_Monitor";

struct EdidInfo {
  bool headerValid = false;    // the eight header bytes 00 FF FF FF FF FF FF 00
  bool blockComplete = false;  // at least 128 bytes
  bool checksumValid = false;  // the base block's bytes add up to 0 (mod 256)
  bool vendorValid = false;    // three letters A..Z in the manufacturer word
  char pnpId[4] = {};          // "ABC", empty when not valid
  uint16_t productCode = 0;
  uint32_t serialNumber = 0;
  uint8_t week = 0;
  uint16_t year = 0;  // 0 when not given
  uint8_t version = 0;
  uint8_t revision = 0;
  // The image size: from the first detailed timing in millimetres, else the block's centimetre
  // fields times ten; 0 when not given.
  uint32_t widthMm = 0;
  uint32_t heightMm = 0;
  std::string modelName;   // display descriptor 0xFC, printable ASCII only, trimmed
  std::string serialText;  // display descriptor 0xFF
  std::string otherText;   // the first display descriptor 0xFE
  uint8_t extensionsDeclared = 0;
  uint8_t extensionsPresent = 0;  // those of the declared extensions that the data holds

  // The monitor's hardware id: the PnP id and the product code in four upper-case hexadecimal
  // digits ("ABC1234"), or "Default_Monitor" when the EDID gives no valid PnP id.
  std::string HardwareId() const;
};

// Parses size bytes at data (null or empty gives an EdidInfo that is not valid).
EdidInfo ParseEdid(const uint8_t* data, size_t size);

// Pieces of writing a 128-byte base block (the virtual displays make theirs, tests plant them):
// the fixed header with the three-letter vendor and the product code; a text descriptor of 18
// bytes (tag 0xFC name, 0xFF serial, 0xFE text; at most 13 characters, LF-ended, blank-padded);
// the checksum byte that makes the block sum to 0.
void PutEdidHeader(uint8_t* block, const char vendor[3], uint16_t product);
void PutEdidText(uint8_t* descriptor, uint8_t tag, const std::string& text);
void FixEdidChecksum(uint8_t* block);

}  // namespace lwos::display
