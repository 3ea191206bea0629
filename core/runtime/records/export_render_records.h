#pragma once
// Request, slot and resource records that the export scheduler, the direct-render scheduler and
// the calibration sessions keep in arrays, with their element initialisers, and the small
// defaults and mappings those schedulers share: the process kind of an export transfer, the
// device-usage values of a method description and the copy of the 3D-model options.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/export_records.h"
#include "core/runtime/records/option_records.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}

namespace lw {

// One request of the export scheduler's request array.
struct SLWExportRequestEntry {
  int32_t id;
  int32_t secondId;
  int32_t words0[3];
  SLWExportTask task;
  int32_t word1;
  int32_t index0;
  int32_t words2[2];
  int32_t index1;

  SLWExportRequestEntry() { Reset(); }
  // Element initialiser of the request array: the defaults below.
  void Init() { Reset(); }
  // Ids and both indices -1, the words 0, the task reset (its texts stay).
  void Reset();
};
using SLWExportRequestArray =
    SLWArray<SLWExportRequestEntry,
             ElementsInitializedBy<SLWExportRequestEntry, &SLWExportRequestEntry::Init>>;

// One row of the direct-render scheduler's table of render targets: the display output agent,
// the GUI relay and the correction agent serving one display (or the shared correction of a
// compound).
struct SLWDirectRenderTarget {
  int32_t displayAgentId;  // -1 none
  int32_t relayDataSetId;  // -1 none
  LWRunTimeEnvironement::CLWAgent* displayAgent;
  LWRunTimeEnvironement::CLWAgent* relay;
  LWRunTimeEnvironement::CLWAgent* correctionAgent;
  int32_t targetWord;
  int32_t displayIndex;  // resID of the display, -1 none
  char16_t displayString[260];
  int32_t compoundId;  // -1 none
  int32_t bCompound;
  int32_t bCompoundOnly;
  int32_t qReferences;

  SLWDirectRenderTarget() { Reset(); }
  void Init() { Reset(); }
  // Both ids, the display index and the compound id -1; everything else cleared.
  void Reset();
};
using SLWDirectRenderTargetArray =
    SLWArray<SLWDirectRenderTarget,
             ElementsInitializedBy<SLWDirectRenderTarget, &SLWDirectRenderTarget::Init>>;
// The record's former name.
using SLWDirectRenderSlot = SLWDirectRenderTarget;
using SLWDirectRenderSlotArray = SLWDirectRenderTargetArray;

// A resource of the multi-projector calibration's resource array: the custom resource's id and
// names without kind and capture-device part.
struct SLWResourceRef {
  uint32_t fFlags;
  int32_t id;                // -1 none
  int32_t iDisplayNameWord;  // -1
  char16_t displayName[128];
  int32_t iNameWord;  // -1
  char16_t name[128];

  SLWResourceRef() { Reset(); }
  void Init() { Reset(); }
  // Cleared, then id and the two words in front of the names -1.
  void Reset();
};
using SLWResourceRefArray =
    SLWArray<SLWResourceRef, ElementsInitializedBy<SLWResourceRef, &SLWResourceRef::Init>>;

// Process kind of an export transfer: kind 1 gives 24, 2 gives 27, 3 gives 33 (result 1); any
// other kind gives 39, none (result 0). processKind may be null.
int ExportTaskProcessKind(int32_t transferKind, int32_t* processKind);

// The device-usage values of a method description: colour correction kind, ambient kind 4, no
// camera-space conversion or colour flags, 3 images per brightness step, brightness step 0.1,
// camera control difference 10, camera colour cut 2.0, camera and projector gains 1.1 and 1.6,
// extended camera options on. The other fields keep their values. Returns block (null stays
// null).
SLWMethDesc* InitDeviceUsageParams(SLWMethDesc* block, int32_t kind);

// Copies the process-wide 3D-model options (GlobalModel3DOptions) into record; returns record.
SLWModel3DOptions* CopyModel3DOptions(SLWModel3DOptions* record);

}  // namespace lw
