#pragma once
// The parsed command line of lumadesk (LWCommandLine): switches that start with "/", flags
// (/M, /R, /W, /a, /A, /H) and values after a colon (/L:, /H:, /S:, /X:, /I:, /lang:).
#include <cstdint>
#include <string>
#include <vector>

namespace lumadesk {

inline constexpr int kCommandLinePathChars = 260;

struct LWCommandLine {
  static constexpr uint32_t kMinimise = 0x1;       // /M
  static constexpr uint32_t kShowMode = 0x2;       // /R
  static constexpr uint32_t kNoShowMode = 0x4;     // /W
  static constexpr uint32_t kRecalibrate = 0x8;    // /a
  static constexpr uint32_t kSaveAndClose = 0x10;  // /A
  static constexpr uint32_t kCalibSetFile = 0x20;  // /L:
  static constexpr uint32_t kStartFile = 0x40;     // /H

  int32_t bParsed;
  uint32_t fSwitches;
  char16_t strCalibSetFile[kCommandLinePathChars];
  char16_t strStartFile[kCommandLinePathChars];
  uint32_t fDataPath;
  char16_t strDataPath[kCommandLinePathChars];
  uint32_t fProcessInterface;
  char16_t strProcessInterfaceName[kCommandLinePathChars];
  uint32_t fCoreName;
  char16_t strCoreName[kCommandLinePathChars];
  uint32_t fLanguage;
  int32_t language;

  // Zero-fills the record and scans the arguments (the program name first, skipped). 1 (the
  // arguments are split already on this platform).
  int Parse(const std::vector<std::u16string>& arguments);
};

// The program's arguments as UTF-16 (bytes that are no UTF-8 become replacement characters).
std::vector<std::u16string> ArgumentsOf(int argc, char** argv);

}  // namespace lumadesk
