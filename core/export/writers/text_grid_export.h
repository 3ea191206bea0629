#pragma once
// The text grid (format 5): per display its warp as a plain-text grid of sample points and its
// blend map as a bitmap, and with a virtual content rectangle a definition file with the
// content size and each display's place in it. Every text line ends in CR LF.
//
// Writer entry (the task agent's table calls it for format 5):
//   int WriteTextGridExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
//                           SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
//                           SLWExportWriteCounts* counts);
//
// Every file goes through the atomic writer: a file that fails leaves the old one as it was.
#include <cstdint>
#include <string>

#include "core/export/writers/content_rect.h"
#include "core/export/writers/export_files.h"
#include "core/export/writers/warp_blend_file.h"

namespace lw {

// "<folder><file name>_<compound tag>_<display tag><extension>"; empty when refused.
std::string DisplayExportFileName(const SLWExportOpDef* task, const SLWExportCalib* calib,
                                  const SLWDeviceInfo* display, const char* extension);
// "<folder><file name>_<compound tag>_Def.txt"; empty when refused.
std::string DefinitionFileName(const SLWExportOpDef* task, const SLWExportCalib* calib);

// The definition file's first line: "Content rect dimension <width>,<height>\n".
std::string ContentSizeLine(const SLWExportContentRect& content);
// "Scanout rect <display tag>: <left>,<top> <right>,<bottom>\n" of the display's region.
std::string ScanoutLine(const SLWDeviceInfo* display, const SLWExportRegion& region);

// The blend plane as a bitmap beside the display's warp file (rows bottom-up); listed and
// counted as written, or counted as failed.
void WriteBlendBitmap(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                      const SLWExportOpDef* task, const SLWExportCalib* calib,
                      const SLWExportDisplay* display, SLWExportWriteCounts* counts);

// The grid text of one display: qGridDimY rows of qGridDimX lines "x y u v" (u, v the sample's
// place in the map's pixel centres, x, y the content position in region coordinates, or four
// -1 where the sample or its right or lower neighbour is invalid). Empty for fewer than two
// columns or rows or a map that is not a usable warp map.
std::string TextGridOf(const SLWImage* image, const SLWExportRegion& region, int32_t columns,
                       int32_t rows);

// 1, error 0; 0 with error 13 (no task, no calibration or no display) or 16 (a grid or bitmap
// file failed or its name was refused; the other files stay written). counts (may be null)
// gets the files written and failed.
int WriteTextGridExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                        SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
                        SLWExportWriteCounts* counts);

}  // namespace lw
