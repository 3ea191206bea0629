#include "platform/os/dynlib.h"

#include "platform/os/messages.h"

namespace lwos {
namespace {

// The process module's handle: any fixed, non-null address that no library handle can be.
char processModuleToken;

}  // namespace

HINSTANCE GetModuleHandle(const char* moduleName) {
  if (!moduleName) return reinterpret_cast<HINSTANCE>(&processModuleToken);
  return nullptr;
}

}  // namespace lwos
