#include "core/imaging/model3d/content_space.h"

#include <cstring>

#include "core/runtime/fixed_text.h"

namespace lw {

SLWContentSpace::SLWContentSpace() : headerSize(sizeof(SLWContentSpaceHeader)), iWord(0) {
  std::memset(static_cast<void*>(&header), 0, sizeof(header));
  poses.Init();
  trailing[0] = 0;
  trailing[1] = 0;
}

void SLWContentSpace::Clear() {
  mesh.ReleaseArrays();
  mesh.ResetHeader();
  model.Clear();
  poses.Reserve(0, false);
  SLWImage::Reset(&renderMap);
  SLWImage::Reset(&coverageMask);
  SLWImage::Reset(&inverseMap);
  std::memset(static_cast<void*>(&header), 0, sizeof(header));
}

void DeleteContentSpaceNode(SLWContentSpaceNode* node) {
  delete node;
}

SLWContentSpaceNode* SLWContentSpaceList::NodeAt(int32_t index) const {
  return spaces.GetAt(index);
}

SLWContentSpaceNode* SLWContentSpaceList::FindByName(const char* name) const {
  if (name == nullptr) return nullptr;
  for (SLWContentSpaceNode* n = spaces.head; n != nullptr; n = n->next) {
    if (FixedTextEquals(n->space.header.name, name)) return n;
  }
  return nullptr;
}

bool SLWContentSpaceList::Remove(SLWContentSpaceNode* node) {
  return spaces.Remove(node);
}

}  // namespace lw
