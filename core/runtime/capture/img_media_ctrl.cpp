#include "core/runtime/capture/img_media_ctrl.h"

#include <cstring>
#include <new>

namespace lw {

namespace {

template <typename T>
bool CopyArray(SLWArray<T>* target, const SLWArray<T>& source) {
  try {
    return target->Assign(source) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

void SLWCaptureInputEntry::Clear(SLWCaptureInputEntry* entry) {
  if (entry != nullptr) std::memset(entry, 0, sizeof *entry);
}

SLWImgMediaCtrl::SLWImgMediaCtrl() {
  ClearHeader();
  modes.Init();
  inputs.Init();
  setNames.Init();
}

void SLWImgMediaCtrl::ClearHeader() {
  std::memset(&header, 0, sizeof(header));
  header.itemId = -1;
  header.currentMode = -1;
}

void SLWImgMediaCtrl::Clear() {
  modes.count = 0;
  inputs.count = 0;
  setNames.count = 0;
  ClearHeader();
}

void SLWImgMediaCtrl::Release() {
  modes.Reserve(0, false);
  inputs.Reserve(0, false);
  setNames.Reserve(0, false);
  ClearHeader();
}

int SLWImgMediaCtrl::Assign(const SLWImgMediaCtrl* source) {
  if (source == this) return 1;
  if (source == nullptr) {
    Clear();
    return 1;
  }
  if (!CopyArray(&modes, source->modes) || !CopyArray(&inputs, source->inputs) ||
      !CopyArray(&setNames, source->setNames)) {
    Release();
    return 0;
  }
  header = source->header;
  return 1;
}

int SLWImgMediaCtrl::CopyFrom(const SLWImgMediaCtrl& source) {
  if (&source == this) return 1;
  header = source.header;
  const bool modesCopied = CopyArray(&modes, source.modes);
  const bool inputsCopied = CopyArray(&inputs, source.inputs);
  const bool namesCopied = CopyArray(&setNames, source.setNames);
  return modesCopied && inputsCopied && namesCopied ? 1 : 0;
}

int SLWImgMediaCtrlHeader::SetMediaStateB(int32_t mode) {
  stateB = mode == 2 ? 5 : 4;
  return 1;
}

namespace {

// The fields both fills set the same way.
void FillMediaHeader(SLWImgMediaCtrlHeader* header, int32_t kind, int32_t subKind,
                     const char* label, int32_t stateA, int32_t stateB, int32_t width,
                     int32_t height, int32_t itemId) {
  header->kind = kind;
  header->subKind = subKind;
  std::memset(header->label, 0, sizeof header->label);
  std::memcpy(header->label, label, std::strlen(label));
  header->stateA = stateA;
  header->stateB = stateB;
  header->reserved1 = header->reserved2 = 0;
  header->width = width < 0 ? 0 : width;
  header->height = height < 0 ? 0 : height;
  const double values[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  std::memcpy(header->values, values, sizeof values);
  header->itemId = itemId;
}

}  // namespace

int FillControlItemMediaCtrl(SLWImgMediaCtrlHeader* header, int32_t subKind, int32_t width,
                             int32_t height, int32_t itemId, int32_t mode) {
  if (header == nullptr) return 0;
  const bool two = mode == 2;
  FillMediaHeader(header, 5, subKind, "Control", two ? 2 : 1, two ? 5 : 4, width, height, itemId);
  return 1;
}

int FillImageFileMediaCtrl(SLWImgMediaCtrlHeader* header, int32_t mode, int32_t itemId,
                           int32_t width, int32_t height) {
  if (header == nullptr) return 0;
  const int32_t stateA = mode == 4 ? 4 : mode == 2 ? 2 : 1;
  const int32_t stateB = mode == 4 ? 1 : mode == 2 ? 5 : 4;
  FillMediaHeader(header, 1, 1, "Image File", stateA, stateB, width, height, itemId);
  return 1;
}

}  // namespace lw
