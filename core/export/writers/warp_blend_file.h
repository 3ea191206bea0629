#pragma once
// The warp/blend file (".lbx"): for each display of an export calibration its warp block (a
// 5380-byte header and width x height points of four floats) and, where the calibration blends,
// its blend image as a complete BMP file. The combined file puts a 16-byte container header in
// front of all blocks of one compound; the separated form writes one block file per display
// and its blend image beside it.
//
// Every file goes through the atomic writer: a file is replaced only once all its bytes are
// written, so a failed or killed export leaves the old file as it was and no part of a new one.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/export/writers/warp_blend_header.h"
#include "core/formats/file_lists.h"
#include "core/imaging/records/export_calib.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/export_records.h"

namespace lw {

struct SLWDisplayWarpManager;

inline constexpr uint32_t kWarpBlendContainerMagic = 0x3178626C;  // "lbx1"
inline constexpr uint32_t kWarpBlendContainerBytes = 16;

// Flags of a warp block header.
inline constexpr uint32_t kWarpBlockSplitPart = 0x2;
inline constexpr uint32_t kWarpBlockCompoundKind = 0x4;
inline constexpr uint32_t kWarpBlockRenderFeature = 0x8;
inline constexpr uint32_t kWarpBlockPosition = 0x10;
inline constexpr uint32_t kWarpBlockColourLevel = 0x20;
inline constexpr uint32_t kWarpBlock3D = 0x40;
inline constexpr uint32_t kWarpBlockIdentification = 0x80;

// Export task flags the writers read.
inline constexpr uint32_t kExportExactFileName = 0x100;
inline constexpr uint32_t kExportUse3D = 0x800;

// Planes and tags of an export display's map image.
inline constexpr int32_t kExportWarpPlane = 0;
inline constexpr int32_t kExportBlendPlane = 1;
inline constexpr int32_t kExport3DPlaneTag = 4;
// The map image among an export display's three images.
inline constexpr int32_t kExportMapImage = 1;

// Error numbers of the writers.
inline constexpr int32_t kWarpBlendErrorArguments = 13;
inline constexpr int32_t kWarpBlendErrorFile = 16;
inline constexpr int32_t kWarpBlendErrorNothing = 21;

// Branding kind whose separated files carry no compound infix.
inline constexpr int32_t kBrandingPlainNames = 7;

// What the export task gives the writers besides its task record.
struct SLWWarpBlendWriter {
  int32_t compoundCount = 0;  // compounds the task handles
  int32_t brandingKind = 0;
  const char* coreName = nullptr;                 // this core's name for the exported-files list
  SLWDisplayWarpManager* displayWarps = nullptr;  // for the display identification, may be null
};

// The header buffer a writer prepares once per file: zero, magic, header size, the four factors
// 1.0, the compound's name, time stamp, kind (flag 0x4) and render feature (flag 0x8).
void PrepareWarpBlockHeader(SLWWarpBlockHeader* header, const SLWCalibCompound* compound);

// Fills the display's fields of header and writes it and the payload rows of plane planeIndex
// of image to file. colourFactors (three or more floats) and colourRecord together give the
// colour level (flag 0x20); either null clears it. scratch holds one payload row. 1; 0 for no
// file, a bad plane, an empty map, a map that is not 3- or 4-channel float, or a failed write.
int WriteWarpBlendBlock(SLWWarpBlockHeader* header, FILE* file, const SLWImage* image,
                        int32_t planeIndex, const SLWDeviceInfo* display,
                        const float* colourFactors, const SLWColorFactors* colourRecord,
                        const SLWMapCoverage* coverage, SLWArray<uint8_t>* scratch,
                        const SLWWarpBlendWriter* writer);

// The path of the combined file of the export calibration's compound (folder and file name of
// the task); empty without a folder and when the file name is empty or would leave the folder.
std::string WarpBlendFileName(const SLWExportOpDef* task, const SLWWarpBlendWriter* writer,
                              const SLWExportCalib* calib);
// The path of one display's block file in the separated form; empty as above.
std::string SeparatedWarpBlendFileName(const SLWExportOpDef* task, const SLWWarpBlendWriter* writer,
                                       const SLWExportCalib* calib, const SLWDeviceInfo* display);

// Format 2: one file for the compound. 1, error 0; 0 with error 13 (no calibration or task),
// 21 (no block to write) or 16 (a name refused, the file not written, a display's block
// failed: the old file then stays). Each display written adds an entry to files.
int WriteWarpBlendFile(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                       SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error);
// Format 1: one block file per display and its blend image. The other displays are still
// written after a failure; error 16 at the end. Each file written adds an entry.
int WriteSeparatedWarpBlendFiles(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                                 SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error);

}  // namespace lw
