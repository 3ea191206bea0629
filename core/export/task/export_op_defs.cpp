/*
 * Merges an export task with the settings of a definitions file and supplies the decisions that
 * the later steps rest on: which displays a definition applies to, how a transfer's file is named
 * and what a network result leads to. Loading comes first and either completes the main task or
 * leaves the definitions cleared. The other functions keep no state and depend on their arguments
 * alone.
 */
#include "core/export/task/export_op_defs.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/api/startup/frontend_object.h"
#include "core/calibset_xml/export_op_def_file.h"
#include "core/export/task/remote_export_steps.h"
#include "core/runtime/process/common_res.h"

namespace lw {

namespace {

constexpr size_t kPathLength = 260;
constexpr size_t kNameLength = 72;

int Cleared(SLWCalibCommerceTaskDef* def) {
  SLWCalibCommerceTaskDef::Clear(def);
  return 0;
}

// N is taken from the target array, so a longer text is cut to fit and the result is always
// terminated.
template <size_t N>
void CopyText(char (&target)[N], const char* source) {
  std::snprintf(target, N, "%s", source);
}

}  // namespace

int LoadExportTaskDefinition(SLWCalibCommerceTaskDef* def, const SLWExportOpDef& task,
                             SLWFrontendObject* frontend, uint32_t timeout) {
  if (def == nullptr) return 0;
  if ((task.fCommonParam & kExportUsesOpDefFile) == 0 || frontend == nullptr) return Cleared(def);
  char path[kPathLength] = {};
  int err = 0;
  if (frontend->FindFileA(path, kExportOpDefFileName, &err, timeout) != 1) return Cleared(def);
  int32_t error = 0;
  if (LoadExportOpDefFile(&error, def, path) != 1) return Cleared(def);
  SLWExportOpDef& main = def->mainTask;
  // Checked after reading because the kind is known just from the file; a definition for another
  // kind is dropped whole.
  if (main.iKind != task.iKind) return Cleared(def);
  // The file's own name wins, then the task's, then the generated prefix. Without any name the
  // load fails.
  if (main.szFileName[0] == '\0') {
    if (task.szFileName[0] != '\0') {
      CopyText(main.szFileName, task.szFileName);
    } else if (MakeCalibExportFilePrefix(main.szFileName, &err, timeout) != 1 ||
               main.szFileName[0] == '\0') {
      return Cleared(def);
    }
  }
  if (main.szFolder[0] == '\0') {
    if (task.szFolder[0] != '\0') {
      CopyText(main.szFolder, task.szFolder);
    } else if (frontend->GetExportFolder(main.szFolder, &err, timeout) != 1) {
      // Unlike a missing name, a missing folder does not fail the load; the text is emptied so
      // that no partial path remains.
      main.szFolder[0] = '\0';
    }
  }
  main.fCommonParam |= kExportUsesOpDefFile;
  return 1;
}

bool DefinitionNamesDisplay(const char16_t* device, const char* core, const char16_t* display,
                            const char* displayCore, const char* localCore) {
  if (device != nullptr && device[0] != 0) {
    if (display == nullptr) return false;
    size_t i = 0;
    for (; i < 128 && device[i] != 0; ++i) {
      if (device[i] != display[i]) return false;
    }
    // Rejects a display text that merely begins with the device text, such as "AB" for "A". After
    // 128 equal characters the texts count as the same.
    if (i < 128 && display[i] != 0) return false;
  }
  const bool displayLocal =
      displayCore == nullptr || displayCore[0] == '\0' ||
      (localCore != nullptr && std::strncmp(displayCore, localCore, kNameLength) == 0);
  // Core names are compared over 72 characters at most. With local core "a", an empty core takes
  // displays of "a" or of no core, and core "b" takes a display of "b" alone.
  if (core == nullptr || core[0] == '\0') return displayLocal;
  if (displayCore == nullptr || displayCore[0] == '\0') {
    return localCore != nullptr && std::strncmp(core, localCore, kNameLength) == 0;
  }
  return std::strncmp(core, displayCore, kNameLength) == 0;
}

bool TransferFileName(std::string* path, const std::string& exchangeFolder, uint64_t time100ns,
                      const char* coreName) {
  if (coreName == nullptr || coreName[0] == '\0') return false;
  // Reads at most 72 characters, so a name that fills its field without a terminator is handled
  // too.
  const std::string core(coreName, ::strnlen(coreName, kNameLength));
  // The core name comes from another core or the definitions file: it stays a file name.
  if (core.find('/') != std::string::npos || core.find_first_not_of('.') == std::string::npos) {
    return false;
  }
  char name[128];
  std::snprintf(name, sizeof name, "__%" PRIu64 "_", time100ns);
  std::string result = exchangeFolder + name + core;
  // 259 characters are the longest accepted, which leaves one for the terminator; on refusal path
  // is unchanged.
  if (result.size() >= kPathLength) return false;
  *path = result;
  return true;
}

SLWExportTransferTask MakeTransferRecord(const SLWExportTransferTask& task,
                                         const char16_t* filePath) {
  SLWExportTransferTask record = task;
  SetTransferSourcePath(&record, filePath);
  return record;
}

NetResultAction NetResultFor(int32_t command, int32_t step, bool positive, bool handled) {
  switch (command) {
    case kNetCmdConnect:
      if (step != kStepConnect) return NetResultAction::kDiscard;
      return positive && handled ? NetResultAction::kContinue : NetResultAction::kRestart;
    case kNetCmdListCompounds:
      if (step != kStepCompounds) return NetResultAction::kDiscard;
      return positive && handled ? NetResultAction::kContinue : NetResultAction::kRestart;
    case kNetCmdCalibItem:
      if (step < kStepFirstItem || step > kStepLastItem) return NetResultAction::kDiscard;
      return positive && handled ? NetResultAction::kContinue : NetResultAction::kRestart;
    case kNetCmdFiles:
      if (step != kStepTransfer) return NetResultAction::kDiscard;
      // handled has no influence here, and a refusal falls back instead of restarting at step 0.
      return positive ? NetResultAction::kContinue : NetResultAction::kFallBack;
    default:
      return NetResultAction::kDiscard;
  }
}

}  // namespace lw
