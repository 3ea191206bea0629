#include "core/imaging/records/calib_record_queries.h"

#include <cstring>

namespace lw {

void ResetCalibDataHead(SLWCalibDataHeader* header) {
  ClearCalibDataHeader(header);
}

void ResetCalibMethodDefaults(SLWCalibStepParams* params) {
  ResetCalibStepParams(params);
}

void ResetCompoundPart(SLWTransferCalib* record) {
  if (record == nullptr) return;
  record->iReserved[0] = 0;
  record->iReserved[1] = 0;
  record->compound = SLWCalibCompound();
  record->colorFactors = SLWColorParams::Defaults();
}

void CopyColorParamsToSet(SLWCalibDataHeader* header, const SLWColorParams* source) {
  if (header == nullptr) return;
  CopyColorParamsToItem(&header->colorAdjustment, source);
}

void CopyColorParamsToTransfer(SLWTransferCalib* record, const SLWColorParams* source) {
  if (record == nullptr) return;
  CopyColorParamsToItem(&record->colorFactors, source);
}

void CommitCorrectionEntryFlags(SLWMaskLayer* entry) {
  if (entry == nullptr) return;
  entry->stateBits = (entry->stateBits | entry->changeBits) & ~kCorrectionBlendValue;
  entry->changeBits = 0;
}

void CommitCorrectionFlags(SLWMaskLayerList* list) {
  if (list == nullptr) return;
  for (SLWMaskLayer* e = list->head; e != nullptr; e = e->next) CommitCorrectionEntryFlags(e);
}

uint32_t CorrectionStateUnion(const SLWMaskLayerList* list) {
  uint32_t bits = 0;
  if (list == nullptr) return 0;
  for (const SLWMaskLayer* e = list->head; e != nullptr; e = e->next) bits |= e->stateBits;
  return bits;
}

uint32_t CorrectionPendingUnion(const SLWMaskLayerList* list) {
  uint32_t bits = 0;
  if (list == nullptr) return 0;
  for (const SLWMaskLayer* e = list->head; e != nullptr; e = e->next) bits |= e->changeBits;
  return bits;
}

SLWMaskLayer* FirstPendingCorrection(const SLWMaskLayerList* list) {
  if (list == nullptr) return nullptr;
  for (SLWMaskLayer* e = list->head; e != nullptr; e = e->next) {
    if (e->changeBits != 0) return e;
  }
  return nullptr;
}

SLWMaskLayer* FirstFlaggedCorrection(const SLWMaskLayerList* list) {
  if (list == nullptr) return nullptr;
  for (SLWMaskLayer* e = list->head; e != nullptr; e = e->next) {
    if (e->stateBits != 0) return e;
  }
  return nullptr;
}

SLWMaskLayer* FindCorrectionById(const SLWMaskLayerList* list, int32_t id, int32_t kind) {
  if (list == nullptr || id < 0) return nullptr;
  for (SLWMaskLayer* e = list->head; e != nullptr; e = e->next) {
    if (e->displayId == id && e->kind == kind) return e;
  }
  return nullptr;
}

SLWMaskLayer* FindCorrectionRecord(const SLWMaskLayerList* list, int32_t id, const char* name) {
  if (list == nullptr || id < 0) return nullptr;
  for (SLWMaskLayer* e = list->head; e != nullptr; e = e->next) {
    if (e->displayId != id) continue;
    if (name == nullptr) return e;
    // A name as long as the field or longer matches no stored (terminated) name.
    if (strnlen(name, sizeof e->coreName) < sizeof e->coreName &&
        std::strncmp(e->coreName, name, sizeof e->coreName) == 0) {
      return e;
    }
  }
  return nullptr;
}

SLWCalibDisplayNode* FindDisplayNodeByResId(int32_t* index, const SLWCalibDisplayNodeList* list,
                                            int32_t resID) {
  if (index != nullptr) *index = -1;
  if (list == nullptr) return nullptr;
  int32_t i = 0;
  for (SLWCalibDisplayNode* n = list->head; n != nullptr; n = n->next, ++i) {
    if (n->srcPrjInfo.resID == resID) {
      if (index != nullptr) *index = i;
      return n;
    }
  }
  return nullptr;
}

}  // namespace lw
