#pragma once
// The header of one warp block of a warp/blend file, byte for byte as the file stores it
// (little-endian, 4-byte aligned), as far as the core fills it.
#include <cstddef>
#include <cstdint>

#include "core/imaging/images/map_coverage.h"

namespace lw {

inline constexpr uint32_t kWarpBlockMagic = 0x3078626C;  // "lbx0"
inline constexpr uint32_t kWarpBlockHeaderBytes = 5380;

#pragma pack(push, 4)
struct SLWWarpBlockHeader {
  uint32_t magic;
  uint32_t headerSize;
  uint32_t flags;
  uint32_t monitor;
  uint32_t payloadSize;  // width x height x 16
  uint32_t width;
  uint32_t height;
  float factors[4];
  uint8_t zero0[16];
  float split[6];  // split row, column, rows, columns, original width and height
  float compoundKind;
  float position[2];  // left, top of the display rectangle
  float colourLevel[3];
  uint8_t zero1[16];
  char displayName[256];
  char identificationXml[4096];
  uint32_t timeStamp[2];                      // file time of the compound, low and high word
  uint8_t coverage[kMapCoverageValuesBytes];  // the map coverage's sixteen values
  char compoundName[256];
  uint8_t zero2[64];
  char16_t devicePath[256];
};
#pragma pack(pop)
static_assert(sizeof(SLWWarpBlockHeader) == kWarpBlockHeaderBytes);
static_assert(offsetof(SLWWarpBlockHeader, factors) == 28);
static_assert(offsetof(SLWWarpBlockHeader, split) == 60);
static_assert(offsetof(SLWWarpBlockHeader, colourLevel) == 96);
static_assert(offsetof(SLWWarpBlockHeader, displayName) == 124);
static_assert(offsetof(SLWWarpBlockHeader, identificationXml) == 380);
static_assert(offsetof(SLWWarpBlockHeader, timeStamp) == 4476);
static_assert(offsetof(SLWWarpBlockHeader, coverage) == 4484);
static_assert(offsetof(SLWWarpBlockHeader, compoundName) == 4548);
static_assert(offsetof(SLWWarpBlockHeader, devicePath) == 4868);

// Writes the sixteen values of a valid coverage record (valid word not 0) into the header's
// coverage block, or zeroes that block for an invalid or missing record. Nothing for a null
// header.
void ViewBlockToWarpHeader(SLWWarpBlockHeader* header, const SLWMapCoverage* coverage);

}  // namespace lw
