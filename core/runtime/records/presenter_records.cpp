/*
 * Puts presenter records into a known starting state, zero apart from some -1 values and a few
 * fixed numbers, and fills a presenter source from a content description.
 */
#include "core/runtime/records/presenter_records.h"

#include <cstring>

namespace lw {

SLWNetPresenterRequest& SLWNetPresenterRequest::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  id = -1;
  processKind = 39;
  index = -1;
  return *this;
}

SLWNetPresenterView& SLWNetPresenterView::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  for (int32_t& i : indices) i = -1;
  return *this;
}

int SLWPresenterSource::FromContent(const SLWPresenterContent* content) {
  if (content == nullptr) return 0;
  kind = content->kind;
  contentWord = content->contentWord;
  if (kind == 5) {
    std::memcpy(path, content->path, sizeof(path));
    // The path is copied before this check, so a file without a path also overwrites the source's
    // earlier path with an empty one.
    if (path[0] == '\0') kind = 0;
  }
  return 1;
}

void SLWPresenterSlot::Reset() {
  words[0] = 0;
  words[1] = 0;
  word5 = 5;
  index = -1;
  renderParam.SetDefaults();
  std::memset(texts, 0, sizeof(texts));
  std::memset(tailWords, 0, sizeof(tailWords));
}

SLWPresenterStartEntry& SLWPresenterStartEntry::Init() {
  *this = SLWPresenterStartEntry{0, -1, 0, 0, -1};
  return *this;
}

SLWPresenterEntryState& SLWPresenterEntryState::Reset() {
  words[0] = 0;
  // Masks bit 0 alone, so 0x13 becomes 0x12; words[1] is not touched.
  words[2] &= ~1;
  words[3] = -1;
  return *this;
}

}  // namespace lw
