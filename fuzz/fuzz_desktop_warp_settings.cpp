// The desktop-warp settings file: read into a control-data block, which is written again and
// must read back with as many screens.
#include <cstdio>
#include <cstdlib>

#include "core/api/requests/desktop_warp_settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::fuzz::InputStream input(data, size);
  lw::SLWUMA_GUICtrlData block;
  if (lw::ReadDesktopWarpSettings(input.get(), &block) == 1) {
    char* written = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&written, &length);
    if (out == nullptr) __builtin_trap();
    if (lw::WriteDesktopWarpSettings(out, &block) != 1) __builtin_trap();
    std::fclose(out);
    lw::fuzz::InputStream again(reinterpret_cast<const uint8_t*>(written), length);
    lw::SLWUMA_GUICtrlData back;
    if (lw::ReadDesktopWarpSettings(again.get(), &back) != 1) __builtin_trap();
    if (back.workSize != block.workSize) __builtin_trap();
    back.Free();
    std::free(written);
  }
  block.Free();
  return 0;
}
