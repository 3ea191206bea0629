// The calibration set of a super compound sent back to the cores it spans once a run changed it
// (the network correction's edits): the super compound and the parts that changed, in one
// serialised set per core, named by the compound that core holds for the set.
#include <cstring>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/output/lw_net_correction_agent.h"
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

template <typename T>
void Append(std::vector<uint8_t>* out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof(T));
}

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

// The super compound, then the parts named, in the order of their bits. False when memory runs
// out or a part cannot be written.
bool SerialiseSetParts(const lw::SLWDisplayCorrection& structure, uint32_t parts,
                       std::vector<uint8_t>* body) {
  try {
    Append(body, structure.compound);
    if ((parts & kSetPartDisplays) != 0) {
      const size_t at = body->size();
      body->resize(at + lw::CorrectionListMemorySize(&structure.corrections));
      uint8_t* cursor = body->data() + at;
      if (lw::CorrectionListToMemory(&cursor, body->data() + body->size(),
                                     &structure.corrections) != 1) {
        return false;
      }
    }
    if ((parts & kSetPartRenderWords) != 0) {
      Append(body, structure.renderParam.fFeatures);
      Append(body, structure.renderParam.fFeaturesAvail);
    }
    if ((parts & kSetPartColour) != 0) Append(body, structure.renderParam.colorFactors);
    if ((parts & kSetPartGrid) != 0) {
      const size_t at = body->size();
      body->resize(at + lw::WarpGridTransferSize(&structure.grid));
      uint8_t* cursor = body->data() + at;
      if (lw::WarpGridToMemory(&cursor, body->data() + body->size(), &structure.grid) != 1) {
        return false;
      }
    }
    if ((parts & kSetPartPreview) != 0) {
      const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&structure.image);
      const size_t bytes = static_cast<size_t>(structure.image.desc.BytPerBm);
      if (plane == nullptr || plane->data == nullptr || plane->size < bytes) return false;
      Append(body, structure.image.desc);
      body->insert(body->end(), plane->data, plane->data + bytes);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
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
