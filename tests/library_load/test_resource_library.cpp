// A stand-in for the maker's resource library: a few entries with values the tests recognise,
// one image entry that fails, and the rest missing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/imaging/images/image.h"

namespace {

// The first fields of the 128-byte image descriptor, laid out as the core reads them.
struct DescriptorHead {
  int32_t width, height, channels, bitsPerPixel, bytesPerPlane, bytesPerLine, padding;
};
static_assert(offsetof(lw::SLWImageDesc, Width) == offsetof(DescriptorHead, width));
static_assert(offsetof(lw::SLWImageDesc, BytPerLn) == offsetof(DescriptorHead, bytesPerLine));
static_assert(offsetof(lw::SLWImageDesc, PadPerLn) == offsetof(DescriptorHead, padding));

// A 4 x 2 picture of 3-byte pixels (12 bytes per line), descriptor then pixels.
alignas(8) unsigned char g_pattern[128 + 24];

}  // namespace

extern "C" {

int LWGetStdTestPatternRGB(void** desc, int) {
  DescriptorHead head{4, 2, 3, 24, 24, 12, 0};
  std::memcpy(g_pattern, &head, sizeof head);
  for (int i = 0; i < 24; ++i) g_pattern[128 + i] = static_cast<unsigned char>(i);
  *desc = g_pattern;
  return 1;
}

int LWGetPointMarkerImgRGB_32(void**, int) {
  return 0;
}

int LWGetPreferedCalibrationExportTyp() {
  return 5;
}

int LWGetBrandingOptionSupportTyp() {
  return 3;
}

int LWGetDefaultCalibExportFilePrefix(char* buffer, int32_t size, int* error) {
  if (!buffer || size < 8) return 0;
  std::strcpy(buffer, "BRANDED");
  if (error) *error = 0;
  return 1;
}

}  // extern "C"
