#pragma once
// The records of a calibration export task: the content-space reference, the operation
// definition of one export step (the 1008-byte block of control type 35), the export task (an
// operation definition with the texts of its task-list entry) and the transfer task. All are plain
// records copied byte for byte: their layouts are asserted.
#include <cstddef>
#include <cstdint>

namespace lw {

// Names the content space an operation refers to.
struct SLWContentSpaceRef {
  int32_t tRefKind;
  int32_t iRefVersion;
  char szName[72];
  int32_t iIndex;
};
static_assert(sizeof(SLWContentSpaceRef) == 84);
static_assert(offsetof(SLWContentSpaceRef, iIndex) == 80);

// tRefKind 0, iRefVersion 4, empty name, iIndex -1.
void InitContentSpaceRef(SLWContentSpaceRef* ref);

// Grid size of an operation that keeps its default.
inline constexpr int32_t kExportDefaultGridDim = 21;

// The operation definition: what one export step does.
struct SLWExportOpDef {
  int32_t iCategory;      // Typ index 1..4
  int32_t iKind;          // the same index
  uint32_t fCommonParam;  // the CommonParam flags
  int32_t tFormat;        // Format index
  char szFolder[260];     // FileName up to and including its last separator
  char szFileName[260];   // FileName after its last separator
  char customCntSpaceName[72];
  char templateFileName[260];
  SLWContentSpaceRef cntSpaceRef;
  int32_t iWord;
  int32_t qGridDimX;
  int32_t qGridDimY;
  float vEyePoint[3];
  float vParam0[4];
  float vParam1[4];
};
static_assert(sizeof(SLWExportOpDef) == 1008);
static_assert(offsetof(SLWExportOpDef, szFolder) == 16);
static_assert(offsetof(SLWExportOpDef, szFileName) == 276);
static_assert(offsetof(SLWExportOpDef, customCntSpaceName) == 536);
static_assert(offsetof(SLWExportOpDef, templateFileName) == 608);
static_assert(offsetof(SLWExportOpDef, cntSpaceRef) == 868);
static_assert(offsetof(SLWExportOpDef, qGridDimX) == 956);
static_assert(offsetof(SLWExportOpDef, vEyePoint) == 964);
static_assert(offsetof(SLWExportOpDef, vParam1) == 992);

// A run started by an agent rather than by a user at the dialog (a script): nobody is there to
// take the dialog back after a failed run, so the run's task ends failed instead and the agent
// the content-space reference names (iIndex) hears the run's error (AM_EXPORT_RUN_FAILED).
inline constexpr uint32_t kExportUnattendedRun = 0x80000000u;
// To the agent of an unattended run that failed: the task's error number.
inline constexpr int32_t AM_EXPORT_RUN_FAILED = 95;
// The answer to an agent that asked the export scheduler for a task: parameter 1 done, -1 failed,
// 0 the scheduler was deactivated before the task ended.
inline constexpr int32_t AM_EXPORT_DONE = 96;

// Marks def as a run of the agent with id requester.
void MarkUnattendedRun(SLWExportOpDef* def, int32_t requester);
// The agent that started def's run unattended; -1 for a run a user started.
int32_t UnattendedRequester(const SLWExportOpDef& def);

// All zero, then the content-space reference reset and both grid dimensions 21 (the form for an
// operation definition embedded in another record).
void InitExportOpDef(SLWExportOpDef* def);

// One operation of a calibration export task: its definition and, for an entry of the task list,
// the device's name and the core's name.
struct SLWExportTask {
  SLWExportOpDef def;
  char16_t szText[128];
  char szName[72];

  SLWExportTask();
  // Clears the operation definition, resets its content-space reference and sets both grid
  // dimensions to 21; the texts stay.
  void Reset();
};
static_assert(sizeof(SLWExportTask) == 1336);
static_assert(offsetof(SLWExportTask, szText) == 1008);
static_assert(offsetof(SLWExportTask, szName) == 1264);

// Category word of a transfer task.
inline constexpr int32_t kExportTransferCategory = 5;

// A transfer of exported calibration files to another core.
struct SLWExportTransferTask {
  int32_t iCategory;             // 5
  int32_t iKind;                 // Format index 1..7
  char16_t szDevice[128];        // the display the transfer is for
  char szCore[72];               // the core it comes from
  char16_t szDestFileName[260];  // the target path
  char szDestCore[72];           // the box that receives it
  int32_t vCntOffsetX;
  int32_t vCntOffsetY;
  uint8_t reserved[520];

  // 1 when the task is complete: category 5 and, for kinds 1, 2, 4, 5 and 7, a target path; for
  // kind 6 a receiving box and a device name. 0 for every other kind (3 included) and for null.
  static int IsValid(const SLWExportTransferTask* task);
};
static_assert(sizeof(SLWExportTransferTask) == 1456);
static_assert(offsetof(SLWExportTransferTask, szCore) == 264);
static_assert(offsetof(SLWExportTransferTask, szDestFileName) == 336);
static_assert(offsetof(SLWExportTransferTask, szDestCore) == 856);
static_assert(offsetof(SLWExportTransferTask, vCntOffsetX) == 928);

}  // namespace lw
