#pragma once
// What the export task agent writes and converts, by the task's format: one table of writer
// entries. A format's export writer writes the export calibration of one compound into files;
// a conversion's three steps change the calibration data the core holds (its initialising step
// once per compound, its per-display step for each export display, its write-back step at the
// end of the compound). A format whose writer is not there yet has a stand-in that refuses the
// task with error 79; adding a writer is filling its entry.
#include <cstdint>

#include "core/export/writers/warp_blend_file.h"
#include "core/formats/file_lists.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/export_calib.h"
#include "core/runtime/records/export_records.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
class CLWDS_AbstractResources;
}  // namespace LWRunTimeEnvironement

namespace lw {

struct SLWContentSpace;
struct SLWFrontendObject;

// Formats of the export task record.
inline constexpr int32_t kExportFormatSeparated = 1;
inline constexpr int32_t kExportFormatWarpBlend = 2;
inline constexpr int32_t kExportFormatDesktopWarp = 3;
inline constexpr int32_t kExportFormatMips = 6;
inline constexpr int32_t kExportFormatLast = 23;

// The error of a format nothing handles (yet).
inline constexpr int32_t kExportErrorUnhandled = 79;

// An export writer: the export calibration of one compound into files, each file written added
// to files. 1 with error 0; 0 with the writer's error (16 a file that could not be written).
// WriteWarpBlendFile and WriteSeparatedWarpBlendFiles have this form.
using ExportWriter = int (*)(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                             SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error);

// What a conversion step works on: the task, the export calibration of the current compound
// (its displays prepared), the display the per-display step is at, the core's calibration data
// (held for writing by the task while a write-back runs, else for reading) and the display
// output that serves render requests.
struct SLWExportConversionStep {
  SLWExportOpDef* task = nullptr;
  SLWExportCalib* calib = nullptr;
  SLWExportDisplay* display = nullptr;
  SLWCalibDataList* calibs = nullptr;
  LWRunTimeEnvironement::CLWAgent* displayAgent = nullptr;
  // The content space the task's conversion maps into (formats 9, 10 and 13), else null.
  SLWContentSpace* contentSpace = nullptr;
  // Where the pose reports go (the core's data exchange folder) and this core's name.
  const char* reportFolder = nullptr;
  const char* coreName = nullptr;
  // The time a write-back stamps every record it changes with, taken when it starts.
  uint64_t stamp = 0;
  // Out: how many records the write-back changed; with none the task drops the store's
  // notification, so that nobody is woken for nothing.
  int32_t stored = 0;
  // The conversions done as a whole work on the store itself (held for writing) and on the
  // task's selected compounds; they take new numbers from the front-end object.
  LWRunTimeEnvironement::CLWDS_AbstractResources* store = nullptr;
  SLWArray<SLWCalibCompound>* selected = nullptr;
  SLWFrontendObject* frontend = nullptr;
  uint32_t timeout = 0;
};

// A conversion step: 1 done; 0 nothing to do for this compound (an initialising step: the
// compound is skipped); -1 failed with error.
using ExportConversionStep = int (*)(SLWExportConversionStep* step, int32_t* error);

struct SLWExportFormatEntry {
  int32_t format;
  const char* fileText;     // the Format attribute of the export-task file
  const char* description;  // the conversion log line's name
  ExportWriter write;       // export (task kind 1); null: not an export format
  // Conversion (task kind 3); all null: not a conversion format. A conversion done as a whole
  // (exclude, merge, clone) has only its initialising step.
  ExportConversionStep init;
  ExportConversionStep perDisplay;
  ExportConversionStep writeBack;
  // The conversion reads the maps the display output finishes (as an export does) rather than
  // the maps as the records hold them.
  bool rendersMaps = false;
};

// The entry of a format 1..23; null for any other number.
const SLWExportFormatEntry* FindExportFormat(int32_t format);

// Writes the export calibration in the task's format (the first pass combines split parts
// unless the task keeps them separate). 1 with error 0, also with nothing to write (error 81)
// and for the format that writes nothing (3); -1 with error 13 (no task), 79 (a format without
// writer) or the writer's error.
int WriteExportFormat(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                      SLWExportCalib* calib, const SLWExportOpDef* task, bool firstPass,
                      int32_t* error);

}  // namespace lw
