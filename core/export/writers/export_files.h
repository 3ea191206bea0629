#pragma once
// What the exchange-format writers share: their counters, the names of their files (in the
// task's folder, tagged by compound and display), the exported-files list and the whole-file
// write through the atomic writer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/formats/file_lists.h"
#include "core/imaging/records/export_calib.h"
#include "core/runtime/records/export_records.h"

namespace lw {

// Task flag: the exchange formats place each display's region in a virtual content rectangle.
inline constexpr uint32_t kExportVirtualContentRect = 0x2000;

// Files a writer wrote and files that failed, both set to 0 when it starts.
struct SLWExportWriteCounts {
  int32_t written = 0;
  int32_t failed = 0;
};

// The start of a writer: the counts to use (counts, or local when that is null) set to 0; null
// with error 13 when the task or the calibration is missing or the calibration has no display.
SLWExportWriteCounts* StartExportWrite(const SLWExportCalib* calib, const SLWExportOpDef* task,
                                       SLWExportWriteCounts* counts, SLWExportWriteCounts* local,
                                       int32_t* error);
// The end of a writer: 1 and error 0 without a failed file, else 0 and error 16.
int FinishExportWrite(const SLWExportWriteCounts& counts, int32_t* error);

// The grid sizes the writers sample: at least 2 x 2 and at most 1 << 24 points (a task record
// comes from the dialog, a definitions file or a peer core; a grid finer than that would only
// exhaust memory).
bool IsExportGridSize(int32_t columns, int32_t rows);

// The format text with the values, empty when it does not fit 1024 bytes.
template <typename... Values>
std::string ExportFormatted(const char* format, Values... values) {
  char text[1024];
  const int n = std::snprintf(text, sizeof text, format, values...);
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return {};
  return text;
}

// A file name that stays in the task's folder: not empty, no separator, not "." or "..".
bool IsPlainExportName(std::string_view name);

// The task's folder + name; empty without a folder (the file would land wherever the process
// runs) and when the name would leave the folder.
std::string ExportPathInFolder(const SLWExportOpDef* task, const std::string& name);

// "DSC-<number>" for a super compound, "DC-<number>" for a display compound, else "SD".
std::string ExportCompoundTag(const SLWExportCalib* calib);

// True for a part of a split display (both split counts at least 1).
bool IsSplitDisplayPart(const SLWDeviceInfo* display);

// "Display<number>", for a part of a split display "Display<number>-<row>x<column>".
std::string ExportDisplayTag(const SLWDeviceInfo* display);

// True when the plane exists and is filled.
bool ExportPlaneFilled(const SLWImage* image, int32_t plane);

// True when the display's map image has a warp and a blend plane, its warp plane is filled and
// its pixel format is one of the float maps (three or four floats a pixel).
bool HasUsableWarpMap(const SLWImage* image);

// Adds an entry for a written file with the display's description and the core's name; a failed
// add only leaves the list shorter.
void ListExportedFile(SLWExportFileEntries* files, const std::string& path,
                      const SLWDeviceInfo* display, const char* coreName);

// Writes bytes as the whole file at path through the atomic writer: the old file stays until
// every byte is on disk, and after any failure. True when written.
bool WriteWholeExportFile(const std::string& path, std::string_view bytes);

// The text with every line feed as CR LF (the form the readers of these text files expect).
std::string WithCrLf(std::string_view text);

}  // namespace lw
