/*
 * Holds the common steps of the export writers: start and finish of the counting, file names,
 * checks on map planes and the writing of a whole file. A writer gets its counters from
 * StartExportWrite, counts its files in them and turns them into its result with
 * FinishExportWrite. Names pass through ExportPathInFolder, whose empty result
 * WriteWholeExportFile treats as a failure, so a refused name ends as a file that is not written.
 */
#include "core/export/writers/export_files.h"

#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/runtime/display/display_number.h"
#include "core/runtime/files/atomic_file.h"

namespace lw {

SLWExportWriteCounts* StartExportWrite(const SLWExportCalib* calib, const SLWExportOpDef* task,
                                       SLWExportWriteCounts* counts, SLWExportWriteCounts* local,
                                       int32_t* error) {
  // The caller's counters are reset even when the start is then refused. Without counts, local
  // must be given and outlive the writer's use of it.
  SLWExportWriteCounts* used = counts != nullptr ? counts : local;
  *used = SLWExportWriteCounts{};
  if (task != nullptr && calib != nullptr && calib->displays.head != nullptr) return used;
  if (error != nullptr) *error = kWarpBlendErrorArguments;
  return nullptr;
}

int FinishExportWrite(const SLWExportWriteCounts& counts, int32_t* error) {
  if (error != nullptr) *error = counts.failed == 0 ? 0 : kWarpBlendErrorFile;
  return counts.failed == 0 ? 1 : 0;
}

bool IsExportGridSize(int32_t columns, int32_t rows) {
  // The product is taken in 64 bits, as 65536 x 65536 would overflow 32. A grid of 4096 x 4096 is
  // exactly the limit and passes.
  return columns >= 2 && rows >= 2 && int64_t{columns} * rows <= (int64_t{1} << 24);
}

bool IsPlainExportName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

std::string ExportPathInFolder(const SLWExportOpDef* task, const std::string& name) {
  if (task->szFolder[0] == '\0' || !IsPlainExportName(name)) return {};
  // No separator is added, so szFolder has to end with one.
  return std::string(task->szFolder) + name;
}

std::string ExportCompoundTag(const SLWExportCalib* calib) {
  switch (CompoundKind(&calib->compound)) {
    case kCalibKindSuperCompound:
      return ExportFormatted("DSC-%i", calib->compound.superCompoundID);
    case kCalibKindDisplayCompound:
      return ExportFormatted("DC-%i", calib->compound.compoundID);
    default:
      return "SD";
  }
}

bool IsSplitDisplayPart(const SLWDeviceInfo* display) {
  return display->splitRowQ >= 1 && display->splitColQ >= 1;
}

std::string ExportDisplayTag(const SLWDeviceInfo* display) {
  const int32_t number = GetDisplayNumber(*display);
  if (IsSplitDisplayPart(display)) {
    // Row 1, column 3 of split display 2 gives "Display2-1x3".
    return ExportFormatted("Display%i-%ix%i", number, display->splitRow, display->splitCol);
  }
  return ExportFormatted("Display%i", number);
}

bool ExportPlaneFilled(const SLWImage* image, int32_t plane) {
  // The range is tested before GetPlane, so an index outside the image yields false.
  return plane >= 0 && plane < SLWImage::PlaneCount(image) &&
         SLWImageBuffer::IsFilled(SLWImage::GetPlane(image, plane)) != 0;
}

bool HasUsableWarpMap(const SLWImage* image) {
  // Only plane 0 has to be filled; the blend plane merely has to exist, so callers must check its
  // state themselves.
  return SLWImage::PlaneCount(image) >= 2 && ExportPlaneFilled(image, 0) &&
         (image->desc.tImage == LW_PF_FLOAT_RGB || image->desc.tImage == LW_PF_FLOAT_RGBA) &&
         PlaneMatchesDesc(image->desc, SLWImage::GetPlane(image, 0));
}

void ListExportedFile(SLWExportFileEntries* files, const std::string& path,
                      const SLWDeviceInfo* display, const char* coreName) {
  if (files == nullptr) return;
  SLWExportFileEntry entry;
  if (MakeExportFileEntry(path.c_str(), &entry, display->descStr, coreName, 0) != 1) return;
  files->PushBack(entry);
}

bool WriteWholeExportFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  AtomicFile file(path.c_str());
  if (file.stream() == nullptr) return false;
  // fwrite returns 0 for a size of 0, so empty content skips it and still commits an empty file.
  // Returning early leaves Commit uncalled.
  if (!bytes.empty() && std::fwrite(bytes.data(), bytes.size(), 1, file.stream()) != 1) {
    return false;
  }
  return file.Commit();
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    // Text that already has CR LF would get a second CR, so lines must come in with a bare line
    // feed.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace lw
