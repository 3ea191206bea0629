#pragma once
// The export scheduler's task as the dispatcher's export and conversion requests fill it: the
// operation kind, its option bits and format, and the target path split into folder and name.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/export_records.h"
#include "core/runtime/records/resource_param.h"

namespace LWRunTimeEnvironement {

// One resource an export covers, as the task's work buffer holds it.
struct SLWExportEntry {
  int32_t tResource;  // resource kind
  int32_t iResource;  // resource number
  int32_t words[2];
  int32_t iPresenter;  // presenter instance number
};
static_assert(sizeof(SLWExportEntry) == 20);

// The export scheduler: its class, its name (also its data set's) and its entity type. The task
// block is copied in and out through its data set's request channel (kChannelExportRequest).
inline constexpr char kExportSchedulerClass[] = "CLWSA_CalibCommerce";
inline constexpr char kExportSchedulerName[] = "SA_CalibCommerce";
inline constexpr int32_t kExportSchedulerType = 16;
// The format of code 33 that exports a selection of compounds.
inline constexpr int32_t kExportCompoundSelection = 17;

// The presenter data set's name pattern ("%s_%i" with the scheduler's name and entity id).
inline constexpr char kPresenterSchedulerName[] = "SA_PRESENTER";
inline constexpr int32_t kPresenterSchedulerType = 12;

// Keeps the given file name as it stands (extension included).
inline constexpr uint32_t kExportKeepFileName = 0x100;

// The operation kind of an export or conversion code: 1 export (24, 25, 26), 2 (27), 3 (33),
// 4 conversion to a manual calibration (32); 0 for any other code.
int32_t ExportTaskKind(int32_t code);

// Splits path into the folder up to and including its last '/' and the rest as file name. Without
// keepName, a final extension of exactly a point and three characters is cut off the name. Both
// are cut to their fields and terminated.
void SplitExportPath(std::string_view path, bool keepName, char (&folder)[260],
                     char (&fileName)[260]);

// Resets def and fills kind, option bits and format from request; for codes 24 to 26 also the
// folder and file name from its path, exportFolder standing in for an empty folder when the
// name is kept. The keep-name bit survives only for format 2 with a file name and a folder.
// Codes 26 and 33 also carry the request's origin (in the content-space reference: valid word,
// origin kind clamped to 0..4, origin name, requesting agent of at least -1), valid for origin 1
// or 3, origin 0 with a requesting agent, origin 2 with a requesting agent and a name.
// false for a code that builds no task.
bool FillExportTask(const SLWUMA_BehaviourRequest& request, std::string_view exportFolder,
                    lw::SLWExportTask* task);

// The entry of a presenter's export (code 25): the kind (device kind) and number of the output
// its resource record selects, the first used one (0 and 0 when none is), words 0 and 1, and
// the presenter's entity id.
SLWExportEntry PresenterExportEntry(const lw::SLWResourceParam& record, int32_t presenter);

// The entries of a compound selection (code 33, format 17) from the compounds of kind 3 or 4:
// {3, compound number} per display compound that belongs to no super compound, {4, super-compound
// number} per super compound. Records withdrawn from the lists are not taken.
std::vector<SLWExportEntry> CompoundSelectionEntries(lw::SLWCalibCompoundArray* compounds,
                                                     int32_t kind);

// The grid of a conversion to a manual calibration: rows in the low 16 bits of options, columns
// in the high 16 bits, each at least 2.
void ConversionGrid(uint32_t options, int32_t* rows, int32_t* columns);

// The task as the export scheduler's block (type 35): the operation definition as init buffer
// with the entry count, the entries as work buffer (freed without entries). 1; -1 without
// memory.
int ExportTaskToCtrlData(const lw::SLWExportTask& task, const std::vector<SLWExportEntry>& entries,
                         lw::SLWUMA_GUICtrlData* block);

}  // namespace LWRunTimeEnvironement
