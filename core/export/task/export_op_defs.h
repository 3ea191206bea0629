#pragma once
// The export task's operation definitions: an export whose task asks for them (flag 0x8000)
// takes its settings from the definitions file "LWExtCalibCommOpDef.ini" found in the core's
// search folders (an XML file despite its name), runs the file's extended tasks for the
// displays they name, and writes the exported files once more under generated names for the
// file's transfers, which the transfer step then delivers.
#include <cstdint>
#include <string>

#include "core/imaging/records/export_task_def.h"
#include "core/runtime/records/export_records.h"

namespace lw {

struct SLWFrontendObject;

inline constexpr const char* kExportOpDefFileName = "LWExtCalibCommOpDef.ini";
// The task's flag: the export takes its definitions from the file.
inline constexpr uint32_t kExportUsesOpDefFile = 0x8000;

// Loads the definitions for the task. Only for a task with flag 0x8000: the file is found through
// the core's search folders and read into def; its main task must ask for the task's kind. An
// empty file name of the main task becomes the task's, else the default export prefix; an empty
// folder the task's, else the core's export folder. The main task then carries flag 0x8000. 1
// loaded; 0 not used, not found, unreadable, of another kind or without a name (def cleared).
int LoadExportTaskDefinition(SLWCalibCommerceTaskDef* def, const SLWExportOpDef& task,
                             SLWFrontendObject* frontend, uint32_t timeout);

// Whether an extended task or a transfer (its device text and core name) is meant for a display
// (its description and core name, an empty core name standing for this core): an empty device
// text takes every display; an empty core name the displays of this core. Exact comparisons.
bool DefinitionNamesDisplay(const char16_t* device, const char* core, const char16_t* display,
                            const char* displayCore, const char* localCore);

// The generated name of a file written for a transfer: "__<time in 100 ns>_<core name>" in the
// exchange folder (which ends in '/'). false when the core name is empty or could leave the
// folder (a '/' or a name of dots only) or the path would not fit 260 characters.
bool TransferFileName(std::string* path, const std::string& exchangeFolder, uint64_t time100ns,
                      const char* coreName);

// A transfer record for one written file: the transfer task with the file's path.
SLWExportTransferTask MakeTransferRecord(const SLWExportTransferTask& task,
                                         const char16_t* filePath);

// What the task does with a network controller's result (agent message 89), by the result's
// command and the step the task stands in.
enum class NetResultAction {
  kDiscard,   // not expected here: dropped, error 0, 1
  kContinue,  // go on with the next step
  kRestart,   // restart at step 0
  kFallBack,  // a transfer the other core refused: the step machine's fall back
};
// Steps of the task's step machine that wait for results.
inline constexpr int32_t kStepConnect = 3;
inline constexpr int32_t kStepCompounds = 4;
inline constexpr int32_t kStepFirstItem = 7;
inline constexpr int32_t kStepLastItem = 10;
inline constexpr int32_t kStepTransfer = 17;
// positive: the result's error word says the request succeeded; handled: what the task did with
// it succeeded too (the data set found, the compounds or the item stored).
NetResultAction NetResultFor(int32_t command, int32_t step, bool positive, bool handled);

}  // namespace lw
