/*
 * Sets up, resets and frees an export task definition. The header is cleared before the arrays
 * allocate, so a failed allocation still leaves a readable definition.
 */
#include "core/imaging/records/export_task_def.h"

#include <cstring>
#include <new>

namespace lw {

SLWCalibCommerceTaskDef::SLWCalibCommerceTaskDef() {
  ClearHeader(this);
  try {
    tasks.Init();
    transfers.Init();
  } catch (const std::bad_alloc&) {
    // The first Init may have succeeded before the second threw, so both arrays are freed; the
    // constructor itself does not throw.
    FreeExportTaskArrays(this);
  }
}

void SLWCalibCommerceTaskDef::ClearHeader(SLWCalibCommerceTaskDef* def) {
  if (def == nullptr) return;
  def->bLoaded = 0;
  std::memset(def->szPath, 0, sizeof(def->szPath));
  InitExportOpDef(&def->mainTask);
  InitExportOpDef(&def->savedTask);
}

void SLWCalibCommerceTaskDef::Clear(SLWCalibCommerceTaskDef* def) {
  if (def == nullptr) return;
  FreeExportTaskArrays(def);
  ClearHeader(def);
}

void FreeExportTaskArrays(SLWCalibCommerceTaskDef* def) {
  if (def == nullptr) return;
  def->tasks.Reserve(0, false);
  def->transfers.Reserve(0, false);
}

}  // namespace lw
