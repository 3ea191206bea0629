#pragma once
// The maker's optional resource library (libLWCommonRes.so in the host program's folder): test
// patterns, logos, point markers, progress colours and export defaults. Everything the core takes
// from it goes through the wrappers below and those of its pictures
// (core/imaging/images/resource_pictures.h), each of which falls back to a built-in picture or
// value when the library or the entry is missing, so the core runs the same without it.
//
// A resource image is a 128-byte SLWImageDesc immediately followed by its pixels. The memory the
// wrappers hand out belongs to the resource library or the core: callers copy it, never free it.
#include <cstdint>
#include <string>

#include "platform/os/types.h"

namespace lw {

struct SLWImageDesc;

// The entry points, in lookup order. All null until the library is loaded.
struct LWCommonResTable {
  using ImageEntry = int (*)(SLWImageDesc** desc, int reserved);
  using ProgressLogoEntry = int (*)(SLWImageDesc** desc, float* scale, int32_t* gap,
                                    int32_t* barHeight, int reserved);
  using ColorEntry = int (*)(uint32_t* second, uint32_t* first, int reserved);
  using IntEntry = int (*)();
  using PrefixEntry = int (*)(char* buffer, int32_t size, int* error);

  lwos::HMODULE hModule;
  ImageEntry LWGetStdTestPatternRGB;
  ImageEntry LWGetStdTestPatternRGB_Wide;
  ImageEntry LWGetCompanyLogoImgRGB;
  ImageEntry LWGetCompanyLogoImgRGB_Small;
  ProgressLogoEntry LWGetCompanyLogoStdProgressNotifyImgParam;
  ColorEntry LWGetStdProgressBarColorParam;
  ImageEntry LWGetDeviceLostImgRGB;
  ImageEntry LWGetPointMarkerImgRGBA;
  ImageEntry LWGetPointMarkerImgMono_32;
  ImageEntry LWGetPointMarkerImgMono_32I;
  ImageEntry LWGetPointMarkerImgRGB_32;
  ImageEntry LWGetPointMarkerImgRGB_32I;
  ImageEntry LWGetPointMarkerImgMono_48;
  ImageEntry LWGetPointMarkerImgMono_48I;
  ImageEntry LWGetPointMarkerImgRGB_64;
  ImageEntry LWGetPointMarkerImgRGB_64I;
  IntEntry LWGetPreferedCalibrationExportTyp;
  PrefixEntry LWGetDefaultCalibExportFilePrefix;
  IntEntry LWGetBrandingOptionSupportTyp;
};

// The one table of the process.
extern LWCommonResTable GlobalLWCommonRes;

// Loads libLWCommonRes.so from the host program's folder and looks up every entry by name
// (a missing entry stays null). 0 when a library is already loaded or none can be loaded.
int LoadLWCommonRes();
// Sets the module handle and all entries to null.
void ClearLWCommonRes();
// Releases the library when loaded and clears the table; 1 when there was nothing to release or
// the release succeeded, 0 when it failed.
int FreeLWCommonRes();

// LoadLWCommonRes for a given folder (without trailing slash); the name of the library file.
int LoadLWCommonResFromFolder(const std::string& folder);
inline constexpr const char* kCommonResFileName = "libLWCommonRes.so";

// Bar fill colour and frame/text colour (0x00BBGGRR); built-in 0x0064BEC8 and 0x00E6E6E6.
int LoadProgressBarColors(uint32_t* first, uint32_t* second);
// Export type used for a type outside 1..7; 2 without the library's entry.
int GetPreferedCalibrationExportTyp();
// Branding option kind (ELWUMA_BrandingOptionSupportTyp); 0 without the library's entry.
int GetBrandingOptionSupportTyp();
// Prefix of exported file names into a 260-character buffer: the library's text; else the file
// name of the current calibration set without its three-letter extension; else a time stamp
// "LWExport_YYMMDD_hhmmss". 0 with error 5 without buffer, 0 with error 74 when nothing could be
// formatted.
int MakeCalibExportFilePrefix(char* buffer, int* error, uint32_t lockTimeoutMs);

}  // namespace lw
