/*
 * Exports each display's warp map as a text grid and its blend plane as a bitmap. The entry
 * function walks the calibration's displays, samples a usable map through TextGridOf and counts
 * each grid or bitmap as written or failed. With the virtual content rectangle on, it also gathers
 * a definition text, one line for each grid that reached its file, and writes it after the loop.
 * The helpers build lines with plain line feeds, which are converted just before writing.
 */
#include "core/export/writers/text_grid_export.h"

#include <cmath>

#include "core/imaging/images/image_files.h"

namespace lw {
namespace {

const char* CoreNameOf(const SLWWarpBlendWriter* writer) {
  return writer != nullptr ? writer->coreName : nullptr;
}

// Column and row must lie inside the image; TextGridOf clamps both before calling.
const float* PointAt(const SLWImage* image, int32_t column, int32_t row) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(image, kExportWarpPlane);
  return reinterpret_cast<const float*>(plane->rows[row]) +
         static_cast<ptrdiff_t>(column) * image->desc.ChnPerPx;
}

}  // namespace

std::string DisplayExportFileName(const SLWExportOpDef* task, const SLWExportCalib* calib,
                                  const SLWDeviceInfo* display, const char* extension) {
  // Without a base name there is no path, and WriteBlendBitmap counts that as a failure.
  if (task->szFileName[0] == '\0') return {};
  return ExportPathInFolder(task, std::string(task->szFileName) + "_" + ExportCompoundTag(calib) +
                                      "_" + ExportDisplayTag(display) + extension);
}

std::string DefinitionFileName(const SLWExportOpDef* task, const SLWExportCalib* calib) {
  if (task->szFileName[0] == '\0') return {};
  // The name has no display tag because one definition serves all displays of the export.
  return ExportPathInFolder(
      task, std::string(task->szFileName) + "_" + ExportCompoundTag(calib) + "_Def.txt");
}

std::string ContentSizeLine(const SLWExportContentRect& content) {
  return ExportFormatted("Content rect dimension %i,%i\n", content.width, content.height);
}

std::string ScanoutLine(const SLWDeviceInfo* display, const SLWExportRegion& region) {
  return ExportFormatted("Scanout rect %s: %i,%i %i,%i\n", ExportDisplayTag(display).c_str(),
                         region.rect[0], region.rect[1], region.rect[2], region.rect[3]);
}

void WriteBlendBitmap(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                      const SLWExportOpDef* task, const SLWExportCalib* calib,
                      const SLWExportDisplay* display, SLWExportWriteCounts* counts) {
  const SLWDeviceInfo* info = &display->compound.PrjInfo;
  const std::string path = DisplayExportFileName(task, calib, info, ".bmp");
  // Only a bitmap that was saved is listed; a missing name and a failed save both count as failed.
  if (!path.empty() && SaveImagePlaneBmp(&display->images[kExportMapImage], kExportBlendPlane,
                                         path.c_str(), 1) == 1) {
    ListExportedFile(files, path, info, CoreNameOf(writer));
    ++counts->written;
  } else {
    ++counts->failed;
  }
}

std::string TextGridOf(const SLWImage* image, const SLWExportRegion& region, int32_t columns,
                       int32_t rows) {
  // The steps below divide by rows - 1 and columns - 1, so a grid needs at least two points each
  // way.
  if (!IsExportGridSize(columns, rows) || !HasUsableWarpMap(image)) return {};
  try {
    const int32_t W = image->desc.Width, H = image->desc.Height;
    std::string text;
    // 40 is the length of an invalid line with its line feed; longer lines merely make the string
    // grow.
    text.reserve(static_cast<size_t>(columns) * rows * 40);
    for (int32_t r = 0; r < rows; ++r) {
      const double t = static_cast<double>(r) / (rows - 1);
      // Runs from the centre of the first pixel to that of the last: for H = 4, from 0.125 to
      // 0.875.
      const double v = 0.5 / H + (1.0 - 1.0 / H) * t;
      // The sampling position in whole pixels. For H = 4 and 3 rows, the middle row falls at 1.5,
      // giving i = 1, fi = 0.5 and i1 = 2.
      const double rowAt = t * (H - 1);
      const int32_t i = std::min(static_cast<int32_t>(std::floor(rowAt)), H - 1);
      const double fi = rowAt - i;
      // On the last row the neighbour is the row itself, which keeps the read inside the map.
      const int32_t i1 = i + 1 < H ? i + 1 : i;
      for (int32_t c = 0; c < columns; ++c) {
        const double s = static_cast<double>(c) / (columns - 1);
        const double u = 0.5 / W + (1.0 - 1.0 / W) * s;
        const double columnAt = s * (W - 1);
        const int32_t j = std::min(static_cast<int32_t>(std::floor(columnAt)), W - 1);
        const double fj = columnAt - j;
        const int32_t j1 = j + 1 < W ? j + 1 : j;
        const float* p = PointAt(image, j, i);
        const float* right = PointAt(image, j1, i);
        const float* below = PointAt(image, j, i1);
        // Each of the three points must have validity exactly 1, so filler of validity 2 also
        // yields an invalid line.
        if (p[2] == 1.0f && right[2] == 1.0f && below[2] == 1.0f) {
          // x is interpolated only along the row and y only down the column, so the diagonal
          // neighbour is not needed. The region then becomes 0 to 1: x = 0.75 in a region starting
          // at 0.5 with size 0.5 gives 0.5.
          const double x = ((1.0 - fj) * p[0] + fj * right[0] - region.x) / region.xSize;
          const double y = ((1.0 - fi) * p[1] + fi * below[1] - region.y) / region.ySize;
          text += ExportFormatted("%f %f %f %f\n", x, y, u, v);
        } else {
          // Invalid points still get a line, because a point's place in the grid follows from its
          // line number.
          text += "-1.000000 -1.000000 -1.000000 -1.000000\n";
        }
      }
    }
    return WithCrLf(text);
  } catch (const std::exception&) {
    // An exception while the text is built ends as an empty grid, which the caller counts as
    // failed.
    return {};
  }
}

int WriteTextGridExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                        SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
                        SLWExportWriteCounts* counts) {
  SLWExportWriteCounts local;
  SLWExportWriteCounts* started = StartExportWrite(calib, task, counts, &local, error);
  if (started == nullptr) return 0;
  // Counting goes through the record StartExportWrite returned, not through counts directly.
  SLWExportWriteCounts& count = *started;
  const bool virtualRect = (task->fCommonParam & kExportVirtualContentRect) != 0;
  SLWExportContentRect content;
  if (virtualRect) ComputeExportContentRect(calib, &content);
  std::string definition = virtualRect ? ContentSizeLine(content) : std::string();

  for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
    SLWImage* image = &d->images[kExportMapImage];
    // A display without both planes is passed over and counts neither as written nor as failed.
    if (SLWImage::PlaneCount(image) < 2) continue;
    const SLWDeviceInfo* info = &d->compound.PrjInfo;
    if (HasUsableWarpMap(image)) {
      const SLWExportRegion region = ExportRegionOf(d, content, virtualRect);
      const std::string path = DisplayExportFileName(task, calib, info, ".txt");
      const std::string grid = TextGridOf(image, region, task->qGridDimX, task->qGridDimY);
      if (grid.empty() || !WriteWholeExportFile(path, grid)) {
        ++count.failed;
      } else {
        ListExportedFile(files, path, info, CoreNameOf(writer));
        // Scanout lines are added only after the grid was written, so the definition names no
        // missing grid.
        if (virtualRect) definition += ScanoutLine(info, region);
        ++count.written;
      }
    }
    // The blend plane does not depend on the warp map: a display may yield a grid, a bitmap, both
    // or neither.
    if (ExportPlaneFilled(image, kExportBlendPlane)) {
      WriteBlendBitmap(files, writer, task, calib, d, &count);
    }
  }
  // The definition file is an aid beside the grids: it is not counted either way.
  if (virtualRect) WriteWholeExportFile(DefinitionFileName(task, calib), WithCrLf(definition));
  return FinishExportWrite(count, error);
}

}  // namespace lw
