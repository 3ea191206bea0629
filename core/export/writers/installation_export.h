#pragma once
// The projector-processor installation export (format 6): per display an installation XML with
// the mesh-warp control points of its warp map (the projector pixel that shows each grid
// position of the content), per display with a blend map a colour table (".cct") of levels and
// blend factors and a bitmap preview, and with a virtual content rectangle the content
// definition file.
//
// Writer entry (the task agent's table calls it for format 6):
//   int WriteMipsInstallation(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
//                             SLWExportCalib* calib, const SLWExportOpDef* task,
//                             int32_t* error, SLWExportWriteCounts* counts);
//
// Every file goes through the atomic writer: a file that fails leaves the old one as it was.
#include <cstdint>
#include <string>

#include "core/export/writers/content_rect.h"
#include "core/export/writers/export_files.h"
#include "core/export/writers/warp_blend_file.h"

namespace lw {

// The installation XML of a display: its channel (the file's path, "number-row-column"), the
// map's resolution and the valid control points of a qGridDimX x qGridDimY grid over region.
// Empty when the grid cannot be sampled.
std::string InstallationXmlOf(const SLWImage* image, const SLWDeviceInfo* display,
                              const std::string& path, const SLWExportRegion& region,
                              int32_t columns, int32_t rows);

// The colour table of a display: "CCT", width and height (16-bit big-endian), 2, 15, then per
// pixel of the blend map three level bytes and three 16-bit big-endian factors. colourLevel is
// U of the display, record the compound's colour factors. Empty when the map has no usable
// blend plane or is larger than 65535 pixels a side.
std::string ColourTableOf(const SLWImage* image, float colourLevel, const SLWColorFactors& record);

// 1, error 0; 0 with error 13 (no task, no calibration or no display) or 16 (a file failed or
// its name was refused; the other files stay written). counts (may be null) gets the files
// written and failed.
int WriteMipsInstallation(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                          SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
                          SLWExportWriteCounts* counts);

}  // namespace lw
