/*
 * Fills, copies and clears content spaces, and keeps them in a list that is searched by name.
 * CopyFrom takes over the description alone; Assign runs CopyFrom first and then adds the mesh and
 * the three images. Both clear the destination before writing and again on failure, so no
 * half-copied space is left behind. The list owns its nodes, and both ways of adding check
 * IsStorable, look for the name, then overwrite the match or append a new node.
 */
#include "core/imaging/model3d/content_space.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/runtime/base/fixed_text.h"
#include "platform/os/utf_text.h"

namespace lw {

SLWContentSpace::SLWContentSpace() : headerSize(sizeof(SLWContentSpaceHeader)), iWord(0) {
  std::memset(static_cast<void*>(&header), 0, sizeof(header));
  poses.Init();
  trailing[0] = 0;
  trailing[1] = 0;
}

// headerSize, iWord and the trailing words are not touched, so they keep their values across a
// clear.
void SLWContentSpace::Clear() {
  mesh.ReleaseArrays();
  mesh.ResetHeader();
  model.Release();
  poses.Reserve(0, false);
  SLWImage::Reset(&renderMap);
  SLWImage::Reset(&coverageMask);
  SLWImage::Reset(&inverseMap);
  std::memset(static_cast<void*>(&header), 0, sizeof(header));
}

int SLWContentSpace::SetFromEntry(const SLWContentSpaceEntry& entry) {
  Clear();
  // Both texts must end inside their fields before they are viewed or copied as text below.
  if (std::memchr(entry.name, 0, sizeof entry.name) == nullptr ||
      std::memchr(entry.modelText, 0, sizeof entry.modelText) == nullptr) {
    return 0;
  }
  // The spaces file stores names as UTF-8: another byte sequence would not read back.
  if (!lwos::IsValidUtf8(FieldView(entry.name)) || !lwos::IsValidUtf8(FieldView(entry.modelText))) {
    return 0;
  }
  header.width = entry.width;
  header.height = entry.height;
  header.kind = entry.kind;
  CopyFixedField(header.name, entry.name);
  CopyFixedField(model.name, entry.modelText);
  float rect[4];
  static_assert(sizeof(entry.defaultModelRect) == sizeof(rect));
  // Copied as bytes in the order left, top, right, bottom; the assertion above stops the build if
  // the two sizes ever differ.
  std::memcpy(rect, entry.defaultModelRect, sizeof(rect));
  header.defaultModelLeft = rect[0];
  header.defaultModelTop = rect[1];
  header.defaultModelRight = rect[2];
  header.defaultModelBottom = rect[3];
  // A refusal at this point comes after the fields were taken, unlike the two returns above, which
  // leave the space cleared.
  return header.width > 0 && header.height > 0 &&
                 (header.kind == kContentSpaceTexture || header.kind == kContentSpacePose) &&
                 header.name[0] != 0
             ? 1
             : 0;
}

int SLWContentSpace::CopyFrom(const SLWContentSpace& from) {
  // Without this test the Clear below would wipe the source of a self-copy.
  if (this == &from) return 1;
  SLWContentSpace* target = this;
  const SLWContentSpace* source = &from;
  target->Clear();
  std::memcpy(static_cast<void*>(&target->header), &source->header, sizeof(target->header));
  target->headerSize = source->headerSize;
  target->iWord = source->iWord;
  target->trailing[0] = source->trailing[0];
  target->trailing[1] = source->trailing[1];
  // Only the fixed leading part may be copied as bytes; the sub-mesh selection is an array with
  // its own storage and is assigned separately below, as is the pose list.
  std::memcpy(static_cast<void*>(&target->model), &source->model, kModel3DFixedBytes);
  target->model.iWords[0] = source->model.iWords[0];
  target->model.iWords[1] = source->model.iWords[1];
  if (target->model.subMeshes.Assign(source->model.subMeshes) != 1 ||
      target->poses.Assign(source->poses) != 1) {
    target->Clear();
    return 0;
  }
  return 1;
}

int SLWContentSpace::Assign(SLWContentSpace* destination, const SLWContentSpace* source) {
  if (destination == nullptr) return 0;
  if (source == destination) return 1;
  if (source == nullptr) {
    destination->Clear();
    return 1;
  }
  // This clears the old mesh and images too, so the assignments that follow start from empty
  // parts.
  if (destination->CopyFrom(*source) != 1) return 0;
  const bool copied = destination->mesh.Assign(source->mesh) == 1 &&
                      destination->renderMap.CopyFrom(source->renderMap) &&
                      destination->coverageMask.CopyFrom(source->coverageMask) &&
                      destination->inverseMap.CopyFrom(source->inverseMap);
  if (!copied) {
    destination->Clear();
    return 0;
  }
  return 1;
}

// Magnitudes are compared, so a mirrored rectangle counts: left 0.8 and right 0.2 give a width of
// 0.6. A rectangle of zeros, as after Clear, does not.
int SLWContentSpace::HasModelRect() const {
  return std::fabs(header.defaultModelRight - header.defaultModelLeft) > 1e-7f &&
                 std::fabs(header.defaultModelBottom - header.defaultModelTop) > 1e-7f
             ? 1
             : 0;
}

void SLWContentSpaceList::Clear() {
  spaces.Clear();
  iWord0 = 0;
}

namespace {

// The name must end inside its field, since FindByName goes on to use it as text.
bool IsStorable(const SLWContentSpaceHeader& h) {
  return h.width >= 1 && h.height >= 1 &&
         (h.kind == kContentSpaceTexture || h.kind == kContentSpacePose) &&
         std::memchr(h.name, 0, sizeof h.name) != nullptr && h.name[0] != 0;
}

}  // namespace

int SetContentSpaceInList(SLWContentSpaceList* list, const SLWContentSpace* space) {
  if (list == nullptr || space == nullptr || !IsStorable(space->header)) return 0;
  // Overwriting inside the existing node keeps its place in the list and leaves pointers to the
  // node valid.
  if (SLWContentSpaceNode* existing = list->FindByName(space->header.name)) {
    return SLWContentSpace::Assign(&existing->space, space) == 1 ? 1 : -1;
  }
  // The unique_ptr frees the node if the copy or PushBack fails; release hands it over only once
  // the list holds it.
  auto node = std::unique_ptr<SLWContentSpaceNode>(new (std::nothrow) SLWContentSpaceNode);
  if (node == nullptr || SLWContentSpace::Assign(&node->space, space) != 1 ||
      !list->spaces.PushBack(node.get())) {
    return -1;
  }
  node.release();
  return 1;
}

void DeleteContentSpaceNode(SLWContentSpaceNode* node) {
  delete node;
}

SLWContentSpaceNode* SLWContentSpaceList::NodeAt(int32_t index) const {
  return spaces.GetAt(index);
}

SLWContentSpaceNode* SLWContentSpaceList::FindByName(const char* name) const {
  if (name == nullptr) return nullptr;
  // The search runs from the head and compares each name in turn, so its cost grows with the list.
  for (SLWContentSpaceNode* n = spaces.head; n != nullptr; n = n->next) {
    if (FixedTextEquals(n->space.header.name, name)) return n;
  }
  return nullptr;
}

bool SLWContentSpaceList::Remove(SLWContentSpaceNode* node) {
  return spaces.Remove(node);
}

// Differs from SetContentSpaceInList in the copy it stores: CopyFrom leaves the mesh and the
// images of the stored space empty, also when it replaces one that had them.
int SLWContentSpaceList::AddOrReplace(const SLWContentSpace& space) {
  const SLWContentSpaceHeader& h = space.header;
  if (!IsStorable(h)) return 0;
  if (SLWContentSpaceNode* existing = FindByName(h.name)) {
    return existing->space.CopyFrom(space) == 1 ? 1 : -1;
  }
  auto node = std::make_unique<SLWContentSpaceNode>();
  if (node->space.CopyFrom(space) != 1 || !spaces.PushBack(node.get())) return -1;
  node.release();
  return 1;
}

}  // namespace lw
