#include "core/runtime/playlist/playlist_items.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/runtime/base/fixed_text.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr size_t kPathUnits = 260;

// An Init accepts an item only once, with a usable id and class.
bool InitAllowed(const CLWOSS_PlayListItem_Super& item, int32_t id, int32_t tClass) {
  return !item.HasValidIdent() && id >= 0 && static_cast<uint32_t>(tClass) <= 2;
}

}  // namespace

void CLWOSS_PlayListItem_MediaFile::Reset() {
  CLWOSS_PlayListItem_Super::Reset();
  std::memset(filename, 0, sizeof filename);
  customDuration = 0;
}

int CLWOSS_PlayListItem_MediaFile::Init(int32_t newId, int32_t newClass, int32_t category,
                                        int32_t format, const char16_t* path) {
  if (!InitAllowed(*this, newId, newClass) || static_cast<uint32_t>(category) > 6 ||
      path == nullptr || path[0] == 0) {
    return 0;
  }
  SetIdent(newId, newClass, category, format);
  lw::StoreFixedText(filename, std::u16string_view(path).substr(0, kPathUnits - 1));
  return 1;
}

void CLWOSS_PlayListItem_ImgSequence::Reset() {
  CLWOSS_PlayListItem_Super::Reset();
  std::memset(&sequence, 0, sizeof sequence);
}

int CLWOSS_PlayListItem_ImgSequence::Init(int32_t newId, int32_t newClass, int32_t category,
                                          int32_t format, const SLWSequenceDesc* block) {
  if (!InitAllowed(*this, newId, newClass) || block == nullptr || block->searchMask[0] == 0) {
    return 0;
  }
  SetIdent(newId, newClass, category, format);
  sequence = *block;
  sequence.searchMask[kPathUnits - 1] = 0;
  return 1;
}

int CLWOSS_PlayListItem_Control::Init(int32_t newId, int32_t newClass, int32_t category,
                                      int32_t format) {
  if (!InitAllowed(*this, newId, newClass) || static_cast<uint32_t>(category) > 2) return 0;
  SetIdent(newId, newClass, category, format);
  return 1;
}

std::u16string_view ItemPath(const CLWOSS_PlayListItem_Super* item) {
  if (const auto* media = dynamic_cast<const CLWOSS_PlayListItem_MediaFile*>(item)) {
    return lw::FieldView(media->filename);
  }
  if (const auto* sequence = dynamic_cast<const CLWOSS_PlayListItem_ImgSequence*>(item)) {
    return lw::FieldView(sequence->sequence.searchMask);
  }
  return {};
}

int GetPathA(const CLWOSS_PlayListItem_Super* item, char* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (item == nullptr || item->IsValid() == 0) return 0;
  const std::u16string_view path = ItemPath(item);
  if (path.empty()) return 0;
  std::string converted;
  if (!lwos::Utf16ToUtf8Strict(path, &converted) || converted.size() >= kPathUnits) {
    return -1;
  }
  std::memcpy(out, converted.c_str(), converted.size() + 1);
  return 1;
}

void SLWPlaylistItemList::Reset() {
  items.Clear();
  state = lw::SLWPlaylistState{};
  state.tKind = kPlaylistNone;
  bSelectChanged = 0;
}

CLWOSS_PlayListItem_Super* SLWPlaylistItemList::FindById(int32_t id) const {
  if (id < 0) return nullptr;
  for (CLWOSS_PlayListItem_Super* item = items.head; item != nullptr; item = item->next) {
    if (item->id == id) return item;
  }
  return nullptr;
}

int32_t SLWPlaylistItemList::IndexOfId(int32_t id) const {
  if (id < 0) return -1;
  int32_t index = 0;
  for (const CLWOSS_PlayListItem_Super* item = items.head; item != nullptr; item = item->next) {
    if (item->id == id) return index;
    ++index;
  }
  return -1;
}

}  // namespace LWRunTimeEnvironement
