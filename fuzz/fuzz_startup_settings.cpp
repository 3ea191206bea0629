// A start configuration of the desktop program (hostile): the profile file's text and the
// values read from it, each of which must end inside its accepted range.
#include <cstdint>
#include <string>

#include "desk/shell/profile_file.h"
#include "desk/shell/startup_settings.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Terminated(const char16_t* text, size_t chars) {
  for (size_t i = 0; i < chars; ++i) {
    if (text[i] == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lumadesk::ProfileFile file;
  file.Parse(std::string(reinterpret_cast<const char*>(data), size));
  lumadesk::LWStartupSettings s{};
  s.ReadFrom(file);
  s.SetDefaults();
  if (s.HasFile() || s.HasChanges()) __builtin_trap();
  if (s.compressLevel < 1 || s.compressLevel > 9) __builtin_trap();
  if (s.tCalibMethod < 0 || s.tCalibMethod > 2) __builtin_trap();
  if (s.tGUIProfile < 0 || s.tGUIProfile > 2) __builtin_trap();
  if ((s.fInteractLevel & ~0x1E) != 0 || (s.fCalibParam & ~0x1F63F8) != 0) __builtin_trap();
  if (s.tManualCameraAspectRatio < 1 || s.tManualCameraAspectRatio > 5) __builtin_trap();
  if (s.portNumberHTTP <= 0 || s.qNCIReceiveBuffer < 0) __builtin_trap();
  if (!Terminated(s.strVendorId, 128) || !Terminated(s.strStartupCalibFile, 260) ||
      !Terminated(s.ipAddressNCI, 72)) {
    __builtin_trap();
  }
  // The text a save writes reads back as the same text.
  const std::string text = file.Text();
  lumadesk::ProfileFile again;
  again.Parse(text);
  if (again.Text() != text) __builtin_trap();
  return 0;
}
