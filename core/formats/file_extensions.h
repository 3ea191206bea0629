#pragma once
// What the core does with a file, decided by its extension: play it as a medium, show it as an
// image, or open it as one of the system's own files.
#include <cstdint>

namespace lw {

// File classes and the formats of each.
inline constexpr int32_t kFileClassImage = 1;  // format 4 PFM
inline constexpr int32_t kFileClassMedium =
    2;                                        // 0 AVI, 1 WMV, 2 MPEG family, 3 MOV, 4 MKV, 5 other
inline constexpr int32_t kFileClassOwn = 3;   // the system's own or a document file, below
inline constexpr int32_t kFileClassNone = 7;  // no file or no extension, format -1

inline constexpr int32_t kFileFormatCalibSet = 1;  // LWS
inline constexpr int32_t kFileFormatExchange = 2;  // LWE
inline constexpr int32_t kFileFormatLwx = 3;
inline constexpr int32_t kFileFormatCommandScript = 5;  // CMD
inline constexpr int32_t kFileFormatWarpBlend = 6;      // LBX
inline constexpr int32_t kFileFormatXml = 7;
inline constexpr int32_t kFileFormatColourTable = 8;    // CCT
inline constexpr int32_t kFileFormatMesh = 9;           // X
inline constexpr int32_t kFileFormatPresentation = 10;  // PPT, PPTX
inline constexpr int32_t kFileFormatOtherMedium = 5;

// Classifies an extension given without its dot, case-insensitively. Extensions outside the table,
// also an empty one or one of five characters or more, are media of format 5. 1; 0 for a null
// text (class 7, format -1).
int ClassifyFileExtension(const char* extension, int32_t* fileClass, int32_t* fileFormat);

}  // namespace lw
