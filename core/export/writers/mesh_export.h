#pragma once
// The DirectX text mesh (format 4): per display a flat textured triangle mesh ("xof 0302txt
// 0032") whose vertices sit at the display's pixels, 16 units wide and centred on the origin
// with y upwards, and whose texture coordinates are the content positions the warp shows there;
// the blend map as a bitmap beside it, and a definition file with the content size. Every text
// line ends in CR LF.
//
// Writer entry (the task agent's table calls it for format 4):
//   int WriteDirectXMeshExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
//                              SLWExportCalib* calib, const SLWExportOpDef* task,
//                              int32_t* error, SLWExportWriteCounts* counts);
//
// Every file goes through the atomic writer: a file that fails leaves the old one as it was.
#include <cstdint>
#include <string>

#include "core/export/writers/content_rect.h"
#include "core/export/writers/export_files.h"
#include "core/export/writers/warp_blend_file.h"

namespace lw {

// The mesh step in pixels of a map of width x height: the integer part of
// sqrt(width x height / ((qGridDimX - 1) x (qGridDimY - 1))) with both dimensions at least 2,
// else 50.
uint32_t MeshStepOf(const SLWExportOpDef* task, int32_t width, int32_t height);

// The mesh text of a display's warp map; empty when no mesh with a triangle can be built.
std::string DirectXMeshOf(const SLWImage* image, const SLWExportRegion& region, uint32_t step);

// 1, error 0; 0 with error 13 (no task, no calibration or no display) or 16 (a mesh or bitmap
// file failed or its name was refused; the other files stay written). A display whose mesh
// has no triangle gets an empty mesh file, counted neither way. counts (may be null) gets the
// files written and failed.
int WriteDirectXMeshExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                           SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
                           SLWExportWriteCounts* counts);

}  // namespace lw
