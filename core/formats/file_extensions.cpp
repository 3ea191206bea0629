/*
 * Maps a file extension to a class and a format by upper-casing it and comparing it with a fixed
 * table. The answer for unlisted extensions is stored first and overwritten only by a match.
 */
#include "core/formats/file_extensions.h"

#include <cstring>

namespace lw {
namespace {

struct ExtensionClass {
  const char* extension;
  int32_t fileClass;
  int32_t fileFormat;
};

constexpr ExtensionClass kExtensions[] = {
    {"AVI", kFileClassMedium, 0},
    {"WMV", kFileClassMedium, 1},
    {"MPG", kFileClassMedium, 2},
    {"MPEG", kFileClassMedium, 2},
    {"MP4", kFileClassMedium, 2},
    {"MOV", kFileClassMedium, 3},
    {"MKV", kFileClassMedium, 4},
    {"PFM", kFileClassImage, 4},
    {"LWS", kFileClassOwn, kFileFormatCalibSet},
    {"LWE", kFileClassOwn, kFileFormatExchange},
    {"LWX", kFileClassOwn, kFileFormatLwx},
    {"CMD", kFileClassOwn, kFileFormatCommandScript},
    {"LBX", kFileClassOwn, kFileFormatWarpBlend},
    {"XML", kFileClassOwn, kFileFormatXml},
    {"CCT", kFileClassOwn, kFileFormatColourTable},
    {"X", kFileClassOwn, kFileFormatMesh},
    {"PPT", kFileClassOwn, kFileFormatPresentation},
    {"PPTX", kFileClassOwn, kFileFormatPresentation},
};

// Must be the length of the longest table entry (MPEG, PPTX); a longer new entry could never match
// without raising it.
constexpr size_t kLongestExtension = 4;

}  // namespace

int ClassifyFileExtension(const char* extension, int32_t* fileClass, int32_t* fileFormat) {
  if (extension == nullptr) {
    *fileClass = kFileClassNone;
    *fileFormat = -1;
    return 0;
  }
  *fileClass = kFileClassMedium;
  *fileFormat = kFileFormatOtherMedium;
  const size_t length = std::strlen(extension);
  if (length == 0 || length > kLongestExtension) return 1;
  // One unit more than the longest extension and zeroed, so the text is terminated even at full
  // length.
  char upper[kLongestExtension + 1] = {};
  for (size_t i = 0; i < length; ++i) {
    const char c = extension[i];
    // Changes ASCII letters only, whatever the locale: 'm' (109) - 97 + 65 = 77, 'M'.
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const ExtensionClass& entry : kExtensions) {
    if (std::strcmp(entry.extension, upper) == 0) {
      *fileClass = entry.fileClass;
      *fileFormat = entry.fileFormat;
      break;
    }
  }
  return 1;
}

}  // namespace lw
