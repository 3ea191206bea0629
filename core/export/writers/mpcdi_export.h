#pragma once
// The MPCDI package (format 7, profile "2d"): one document mpcdi.xml with one buffer holding a
// region per display, per region a floating-point geometry warp file (.pfm, its rows from the
// bottom up as the format stores them) and, where the display blends, an 8-bit alpha map (.png,
// three or four channels as the blend map has them), zipped into "<file name>.mpcdi" in the
// task's folder.
//
// Writer entry (the task agent's table calls it for format 7):
//   int WriteMpcdiExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
//                        SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
//                        SLWExportWriteCounts* counts);
//
// The package is built in memory and written through the atomic writer: an existing package is
// replaced only by a complete new one, and a failed export leaves it as it was.
#include <cstdint>
#include <string>

#include "core/export/writers/export_files.h"
#include "core/export/writers/warp_blend_file.h"

namespace lw {

// The package's path: the task's folder and file name with ".mpcdi"; empty when refused.
std::string MpcdiPackageName(const SLWExportOpDef* task);

// 1, error 0; 0 with error 13 (no task, no calibration or no display) or 16 (a map file failed,
// the name was refused or the package could not be written: the old package stays). counts (may
// be null) gets the map files written and failed; each map file the package holds adds an entry
// to files with its display's description, naming the package (the file on disk that holds it).
// writer (may be null) gives the core's name.
int WriteMpcdiExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                     SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
                     SLWExportWriteCounts* counts);

}  // namespace lw
