#pragma once
// The setup kinds of the first wizard step (its radio buttons and the per-user value tGeomCorr)
// and the calibration method with its variant bits that the core keeps in the display-and-camera
// set-up block (word 0 the method, word 6 the flags: 0x4 flat screen, 0x8000 curved screen).
#include <cstdint>

namespace lumadesk {

inline constexpr int32_t kVariantFlat = 0x4;
inline constexpr int32_t kVariantCurved = 0x8000;

// The setup kind of a method: 0..9, 10 for a method the wizard does not know.
int32_t SetupKindFromMethod(int32_t method, int32_t flags);
// The method of a setup kind, the variant bits of flags set for it (all others kept); 0 and
// nothing changed for a kind outside 0..9.
int MethodFromSetupKind(int32_t* method, int32_t* flags, int32_t kind);

}  // namespace lumadesk
