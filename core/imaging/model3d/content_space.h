#pragma once
// A custom content space: a named content coordinate system of a given size, mapped onto a 3D
// model through its texture coordinates (kind 1) or through a model pose (kind 2), and the
// front-end object's list of them, found by name.
#include <cstddef>
#include <cstdint>

#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/images/image.h"
#include "core/imaging/model3d/model_desc.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/content_space_info.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

inline constexpr int32_t kContentSpaceTexture = 1;
inline constexpr int32_t kContentSpacePose = 2;

// The part of a content space that is cleared and copied as one block.
struct SLWContentSpaceHeader {
  int32_t width;
  int32_t height;
  int32_t kind;  // 1 texture coordinates, 2 model pose
  char name[72];
  float defaultModelLeft, defaultModelTop, defaultModelRight, defaultModelBottom;
  int32_t iWord;
  SLWPoseRecord modelPose;
};
static_assert(sizeof(SLWContentSpaceHeader) == 536);
static_assert(offsetof(SLWContentSpaceHeader, modelPose) == 104);

struct SLWContentSpace {
  SLWContentSpaceHeader header;
  int32_t headerSize;  // 536
  SLWModelMesh mesh;   // built from the model description
  SLWModel3D model;    // the model file and how it is used
  SLWArray<SLWPoseRecord> poses;
  int32_t iWord;
  SLWImage renderMap;     // the model's positions and texture coordinates
  SLWImage coverageMask;  // 8-bit coverage of the render map
  SLWImage inverseMap;    // the content-space map, width x height
  int32_t trailing[2];

  // Header zeroed, size word 536, an empty mesh and model description, pose list with room for 5,
  // three empty images, trailing words 0.
  SLWContentSpace();
  ~SLWContentSpace() = default;
  SLWContentSpace(const SLWContentSpace&) = delete;
  SLWContentSpace& operator=(const SLWContentSpace&) = delete;

  // Frees the mesh arrays (its header reset), the model description's sub-mesh selection (the
  // description cleared), the pose list and the planes of the three images (descriptors
  // cleared), and zeroes the header.
  void Clear();

  // Clears the space, then takes width, height, kind, name, model file name and default model
  // rectangle of a summary entry (the front end's record of a space). 1 when width and height
  // are positive, the kind is 1 or 2 and the name is not empty; 0 otherwise, also when a text
  // does not end inside its field (nothing taken then).
  int SetFromEntry(const SLWContentSpaceEntry& entry);

  // Makes this space a copy of source: header, model file use with its sub-mesh selection and
  // the pose list. The mesh and the three work images are built from those by the model code,
  // so this space's are freed and left empty. 1; 0 when memory runs out (this space cleared).
  int CopyFrom(const SLWContentSpace& source);

  // Makes destination a whole copy of source: header (with the model pose), mesh, model
  // description with its sub-mesh selection, pose list and the three images. A null source
  // clears destination (1). 1; 0 when a part cannot be copied (destination cleared).
  static int Assign(SLWContentSpace* destination, const SLWContentSpace* source);
  int AssignFrom(const SLWContentSpace* source) { return Assign(this, source); }

  // The default model rectangle has a width and a height of magnitude above 1e-7.
  int HasModelRect() const;

  // Readies space for a conversion (PrepareContentSpace, content_space_prepare.h): non-zero when
  // it can be used, else 0 with err set.
  static int Prepare(SLWContentSpace* space, int* err);
};

// A node of the content-space list: the content space followed by its links.
struct SLWContentSpaceNode {
  SLWContentSpace space;
  SLWContentSpaceNode* next = nullptr;
  SLWContentSpaceNode* previous = nullptr;
};

// Destroys and frees a node that is not in a list. Nothing for null.
void DeleteContentSpaceNode(SLWContentSpaceNode* node);

// The front-end object's custom content spaces in insertion order.
struct SLWContentSpaceList {
  int32_t iWord0 = 0;
  int32_t iWord1 = 4;
  SLWList<SLWContentSpaceNode> spaces;

  SLWContentSpaceList() = default;
  SLWContentSpaceList(const SLWContentSpaceList&) = delete;
  SLWContentSpaceList& operator=(const SLWContentSpaceList&) = delete;
  ~SLWContentSpaceList() { Clear(); }
  // Frees every content space; the first word 0.
  void Clear();

  // Node at index (from the head); null below 0 or not below the count.
  SLWContentSpaceNode* NodeAt(int32_t index) const;
  // First node whose content-space name equals name exactly; null when none or without name.
  SLWContentSpaceNode* FindByName(const char* name) const;
  // Unlinks the node, destroys its content space and frees it. False (node untouched) when the
  // node is not in this list.
  bool Remove(SLWContentSpaceNode* node);
  // Refuses (0) a space that is not valid (width or height below 1, kind not 1 or 2, no name);
  // overwrites the space of the same name with a copy, else appends a copy: 1; -1 when copying
  // fails.
  int AddOrReplace(const SLWContentSpace& space);
};

// Adds a whole copy of space (SLWContentSpace::Assign), or replaces the space of the same name
// with one in its place in the list. 1; 0 for a space without positive size, kind 1 or 2 and a
// name; -1 when the copy or the node cannot be had.
int SetContentSpaceInList(SLWContentSpaceList* list, const SLWContentSpace* space);

}  // namespace lw
