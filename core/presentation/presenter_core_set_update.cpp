// The calibration set of a super compound sent back to the cores it spans once a run changed it
// (the network correction's edits): the super compound and the parts that changed, as one
// transferable calibration per core, named by the compound that core holds for the set.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/imaging/records/transfer_records.h"
#include "core/output/correction/lw_net_correction_agent.h"
#include "core/presentation/presenter.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kCoreCmdUpdateSet = kNetCtrlChangeCompounds;
constexpr uint32_t kHeaderWords = 12;
constexpr int32_t kSetKind = 4;
constexpr int32_t kSetItem = 16;
constexpr size_t kCompoundWord = 3;
constexpr size_t kItemWord = 4;
constexpr size_t kPartsWord = 5;
constexpr size_t kOneWord = 10;
constexpr size_t kSizeWord = 11;

// The parts of the structure a changed run sends: the bits of the header's parts word.
uint32_t ChangedParts(const lw::SLWDisplayCorrection& s) {
  const auto change = static_cast<uint32_t>(s.iWord0);
  uint32_t parts = 0;
  if ((change & (kNetChangedEntries | kNetChangedMask)) != 0) parts |= kSetPartDisplays;
  if ((change & kNetChangedFlags) != 0) parts |= kSetPartRenderWords;
  if ((change & kNetChangedColour) != 0) parts |= kSetPartColour;
  if ((change & kNetChangedGrid) != 0) parts |= kSetPartGrid;
  if (lw::SLWImage::IsValid(&s.image)) parts |= kSetPartPreview;
  return parts;
}

// The mask the run keeps for the compound itself: its entry among the mask entries, when the
// run has one.
const lw::SLWMask* CompoundMask(const lw::SLWDisplayCorrection& s) {
  for (const lw::SLWCorrectionEntry* e = s.secondCorrections.head; e != nullptr; e = e->next) {
    if (e->kind == lw::kCalibKindSuperCompound && lw::HasMappingData(&e->mask) != 0) {
      return &e->mask;
    }
  }
  return nullptr;
}

// The super compound and the parts named, as one transferable calibration (the form a core
// reads this update in): the compound record, the colour factors, the warp grid, the display
// entries, the compound's mask and the preview as its first image. A part not named stays empty
// (the factors at their defaults). False when memory runs out or a part cannot be copied.
bool SerialiseSetParts(const lw::SLWDisplayCorrection& structure, uint32_t parts,
                       std::vector<uint8_t>* body) {
  const lw::SLWTransferCalibPtr record = lw::MakeTransferCalib();
  if (record == nullptr) return false;
  record->compound = structure.compound;
  if ((parts & kSetPartColour) != 0) record->colorFactors = structure.renderParam.colorFactors;
  if ((parts & kSetPartGrid) != 0 && lw::SLWWarpGrid::CopyFrom(&record->grid, &structure.grid) != 1) {
    return false;
  }
  if ((parts & kSetPartDisplays) != 0) {
    if (lw::CopyMaskLayerList(&structure.corrections, &record->corrections) != 1) return false;
    const lw::SLWMask* mask = CompoundMask(structure);
    if (mask != nullptr && lw::SLWMask::CopyFrom(&record->mask, mask) != 1) return false;
  }
  if ((parts & kSetPartPreview) != 0 && !record->image1.CopyFrom(structure.image)) return false;
  try {
    body->resize(static_cast<size_t>(lw::SLWTransferCalib::GetBinarySize(record.get())));
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t* cursor = body->data();
  return lw::SLWTransferCalib::WriteToMemory(record.get(), &cursor, body->data() + body->size()) ==
             1 &&
         cursor == body->data() + body->size();
}

}  // namespace

int CLWSA_Presenter::SendSetToCores() {
  if (tOutputMode != kOutputSuperCompound || pInOut == nullptr) return 1;
  std::vector<uint8_t> body;
  uint32_t parts = 0;
  int32_t ownId = -1;
  {
    SLWDataSetHold hold(pInOut, false, this, timeout);
    if (!hold.IsHeld()) return -1;
    lw::SLWDisplayCorrection* structure = nullptr;
    if (pInOut->ReadLocked(this, kChannelDisplayCorrectionAddress, &structure) != 1 ||
        structure == nullptr) {
      return -1;
    }
    // Nothing changed in the run: the cores keep their sets.
    if (structure->iWord0 == 0) return 1;
    parts = ChangedParts(*structure);
    ownId = structure->compound.superCompoundID;
    if (!SerialiseSetParts(*structure, parts, &body)) return -1;
  }
  if (body.size() > 0x7FFFFFFFu - kHeaderWords * 4) return -1;
  int result = 1;
  for (const SLWPresenterCoreNode& node : coreNodes) {
    if (node.bConnected == 0) continue;
    // The id under which that core holds the run's set.
    int32_t compoundId = CoreSetCompound(node);
    if (compoundId < 0 && node.bLocal != 0) compoundId = ownId;
    int32_t header[kHeaderWords] = {kSetKind};
    header[kCompoundWord] = compoundId;
    header[kItemWord] = kSetItem;
    header[kPartsWord] = static_cast<int32_t>(parts);
    header[kOneWord] = 1;
    header[kSizeWord] = static_cast<int32_t>(body.size());
    std::vector<uint8_t> message;
    try {
      message.reserve(sizeof header + body.size());
      message.assign(reinterpret_cast<const uint8_t*>(header),
                     reinterpret_cast<const uint8_t*>(header) + sizeof header);
      message.insert(message.end(), body.begin(), body.end());
    } catch (const std::bad_alloc&) {
      return -1;
    }
    if (SendCoreRequest(kCoreCmdUpdateSet, node.name, 0, message.data(),
                        static_cast<uint32_t>(message.size())) != 1) {
      result = -1;
    }
  }
  return result;
}

}  // namespace LWRunTimeEnvironement
