/*
 * Translates between the core's method with its variant bits and the wizard's setup kinds, so that
 * each kind from 0 to 9 survives the trip to a method and back.
 */
#include "desk/wizards/single/setup_kind.h"

namespace lumadesk {

int32_t SetupKindFromMethod(int32_t method, int32_t flags) {
  switch (method) {
    case 0:
    case 1:
      return method;
    case 2:
      // A flat screen wins over a curved one.
      if ((flags & kVariantFlat) != 0) return 3;
      return (flags & kVariantCurved) != 0 ? 4 : 2;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return method + 2;
    default:
      return 10;
  }
}

int MethodFromSetupKind(int32_t* method, int32_t* flags, int32_t kind) {
  if (kind < 0 || kind > 9) return 0;
  // Both bits are cleared first: a flat bit left over from before would make kind 4 read back as
  // 3.
  int32_t variants = *flags & ~(kVariantFlat | kVariantCurved);
  if (kind == 3) variants |= kVariantFlat;
  if (kind == 4) variants |= kVariantCurved;
  *method = kind <= 2 ? kind : kind <= 4 ? 2 : kind - 2;
  *flags = variants;
  return 1;
}

}  // namespace lumadesk
