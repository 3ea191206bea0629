#pragma once
// EDID blocks for the tests: a well-formed base block with a vendor, product code, model name,
// serial text and one detailed timing, and the checksum fix after a test changed bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lwos::display::test {

inline void FixChecksum(std::vector<uint8_t>* edid) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + (*edid)[i]);
  (*edid)[127] = static_cast<uint8_t>(0x100 - sum);
}

inline void PutText(uint8_t* descriptor, uint8_t tag, const std::string& text) {
  descriptor[3] = tag;
  size_t i = 0;
  for (; i < 13 && i < text.size(); ++i) descriptor[5 + i] = static_cast<uint8_t>(text[i]);
  if (i < 13) descriptor[5 + i++] = 0x0A;
  for (; i < 13; ++i) descriptor[5 + i] = 0x20;
}

inline std::vector<uint8_t> MakeEdid(const char pnp[3], uint16_t product, const std::string& model,
                                     const std::string& serial) {
  std::vector<uint8_t> e(128, 0);
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::memcpy(e.data(), header, 8);
  const uint16_t word = static_cast<uint16_t>(((pnp[0] - 'A' + 1) << 10) |
                                              ((pnp[1] - 'A' + 1) << 5) | (pnp[2] - 'A' + 1));
  e[8] = static_cast<uint8_t>(word >> 8);
  e[9] = static_cast<uint8_t>(word);
  e[10] = static_cast<uint8_t>(product);
  e[11] = static_cast<uint8_t>(product >> 8);
  e[12] = 0x2A;  // serial number 42
  e[16] = 10;
  e[17] = 30;  // 2020
  e[18] = 1;
  e[19] = 4;
  e[21] = 52;
  e[22] = 32;
  // Detailed timing: 154 MHz, 1920 x 1200, image 520 x 320 mm.
  uint8_t* timing = e.data() + 54;
  timing[0] = 0x28;
  timing[1] = 0x3C;
  timing[2] = 0x80;
  timing[4] = 0xA0;
  timing[5] = 0xB0;
  timing[7] = 0x23;
  timing[12] = 520 & 0xFF;
  timing[13] = 320 & 0xFF;
  timing[14] = static_cast<uint8_t>(((520 >> 8) << 4) | (320 >> 8));
  PutText(e.data() + 72, 0xFC, model);
  PutText(e.data() + 90, 0xFF, serial);
  PutText(e.data() + 108, 0xFE, "");
  FixChecksum(&e);
  return e;
}

}  // namespace lwos::display::test
