/*
 * Chooses a number and device kind from the compound's flags, looks for an output entry with that
 * number and appends one if there is none, so that repeated calls add no duplicates.
 */
#include "core/imaging/records/compound_resources.h"

#include <new>

#include "core/runtime/base/fixed_text.h"

namespace lw {

int AddCompoundResource(SLWResourceParam* node, int32_t* index, const SLWCalibCompound* compound) {
  // Set before the checks, so each refusal leaves -1.
  if (index != nullptr) *index = -1;
  if (node == nullptr || compound == nullptr) return 0;
  const uint32_t flags = compound->MethDesc.fExtCalib;
  int32_t number = compound->PrjInfo.resID;
  int32_t device = kResourceDeviceDisplay;
  if ((flags & kExtCalibDisplayCompound) != 0) {
    number = compound->compoundID;
    device = kResourceDeviceDisplayCompound;
  } else if ((flags & kExtCalibSuperCompound) != 0) {
    number = compound->superCompoundID;
    device = kResourceDeviceSuperCompound;
  }
  if (number < 0) return 0;
  int32_t found = -1;
  if (FindResourceMode(&found, node, number, kResourceOutput) == 1) {
    if (index != nullptr) *index = found;
    return 1;
  }
  ResourceParam entry;
  entry.tResource = kResourceOutput;
  entry.tDevice = device;
  entry.uid = number;
  // Class and texts come from PrjInfo for a single display; other entries keep their defaults.
  if (device == kResourceDeviceDisplay) {
    entry.tDevClass = compound->PrjInfo.tDevClass;
    entry.iDevClassEnum = compound->PrjInfo.iSysEnum;
    CopyFixedField(entry.uidStr, compound->PrjInfo.uidStr);
    CopyFixedField(entry.desc, compound->PrjInfo.descStr);
  }
  SetAvailableParams(&entry);
  // The count before PushBack is the new entry's index, handed out only once the append has
  // succeeded.
  const int32_t added = node->entries.count;
  try {
    if (node->entries.PushBack(entry) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (index != nullptr) *index = added;
  return 1;
}

}  // namespace lw
