#pragma once
// The export task definition read from the export operation definitions file: the file it came
// from, the main operation, a saved copy of it, the extended tasks (each an operation with the
// device and core it is for) and the file transfers of the results.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/records/export_records.h"

namespace lw {

struct SLWCalibCommerceTaskHeader {
  int32_t bLoaded;
  char szPath[260];
  SLWExportOpDef mainTask;
  SLWExportOpDef savedTask;
};
static_assert(sizeof(SLWCalibCommerceTaskHeader) == 2280);

struct SLWCalibCommerceTaskDef : SLWCalibCommerceTaskHeader {
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWCalibCommerceTaskHeader));
  SLWArray<SLWExportTask> tasks;
  SLWArray<SLWExportTransferTask> transfers;

  // Header cleared (both operations reset), both arrays with room for 5.
  SLWCalibCommerceTaskDef();
  SLWCalibCommerceTaskDef(const SLWCalibCommerceTaskDef&) = delete;
  SLWCalibCommerceTaskDef& operator=(const SLWCalibCommerceTaskDef&) = delete;

  // Loaded word 0, path empty, both operations reset; the arrays stay.
  static void ClearHeader(SLWCalibCommerceTaskDef* def);
  // ClearHeader and both arrays freed.
  static void Clear(SLWCalibCommerceTaskDef* def);
};

// Frees the task and transfer arrays of a definition (counts and capacities 0).
void FreeExportTaskArrays(SLWCalibCommerceTaskDef* def);

}  // namespace lw
