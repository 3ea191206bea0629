#pragma once
// EDID blocks for the tests: a well-formed base block with a vendor, product code, model name,
// serial text and one detailed timing, and the checksum fix after a test changed bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/edid.h"

namespace lwos::display::test {

inline void FixChecksum(std::vector<uint8_t>* edid) {
  FixEdidChecksum(edid->data());
}

inline std::vector<uint8_t> MakeEdid(const char pnp[3], uint16_t product, const std::string& model,
                                     const std::string& serial) {
  std::vector<uint8_t> e(128, 0);
  PutEdidHeader(e.data(), pnp, product);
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
  PutEdidText(e.data() + 72, 0xFC, model);
  PutEdidText(e.data() + 90, 0xFF, serial);
  PutEdidText(e.data() + 108, 0xFE, "");
  FixChecksum(&e);
  return e;
}

}  // namespace lwos::display::test
