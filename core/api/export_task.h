#pragma once
// The export scheduler's task as the dispatcher's export and conversion requests fill it: the
// operation kind, its option bits and format, and the target path split into folder and name.
#include <cstdint>
#include <string_view>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/runtime/export_records.h"

namespace LWRunTimeEnvironement {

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
// false for a code that builds no task.
bool FillExportTask(const SLWUMA_BehaviourRequest& request, std::string_view exportFolder,
                    lw::SLWExportTask* task);

}  // namespace LWRunTimeEnvironement
