/*
 * Builds content spaces from XML, one at a time or as a list. The list reader fills a pending node
 * and links it in only after ReadContentSpace returned 1. A node whose read failed is used again
 * for the next child, which works because each read starts by clearing the space.
 */
#include "core/calibset_xml/content_space_record.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "core/imaging/model3d/content_space_xml.h"
#include "core/runtime/files/record_xml.h"
#include "core/runtime/records/pose_xml.h"
#include "platform/os/utf_text.h"

namespace lw {

namespace {

using lwos::xml::Node;

// The name as multibyte text into its field; false when absent or too long for the field.
bool ReadName(const Node& element, SLWContentSpaceHeader* header) {
  const std::optional<std::u16string> wide = ReadRecordText(element, "Name");
  if (!wide) return false;
  const std::string text = lwos::Utf16ToUtf8(*wide);
  // The limit counts UTF-8 bytes and keeps one for the terminator: in the 72-byte field 71 bytes
  // fit, and an umlaut takes two of them.
  if (text.size() >= sizeof(header->name)) return false;
  // Zeroing the field supplies the terminator, which the copy below leaves out.
  std::memset(header->name, 0, sizeof(header->name));
  std::memcpy(header->name, text.data(), text.size());
  return true;
}

}  // namespace

int ReadContentSpace(SLWContentSpace* space, const Node& element) {
  if (space == nullptr) return 0;
  space->Clear();
  if (!element) return 0;
  SLWContentSpaceHeader& h = space->header;
  if (!ReadName(element, &h)) return -1;
  const Node common = FindRecordChild(element, "Common");
  if (!common) return -1;
  // The three results are ignored because the check below judges the values themselves.
  ReadRecordAttribute(common, "width", &h.width);
  ReadRecordAttribute(common, "height", &h.height);
  ReadRecordAttribute(common, "typ", &h.kind);
  if (h.width < 1 || h.height < 1 ||
      (h.kind != kContentSpaceTexture && h.kind != kContentSpacePose))
    return -1;
  if (const Node rect = FindRecordChild(element, "DefaultModel")) {
    ReadRecordAttribute(rect, "left", &h.defaultModelLeft);
    ReadRecordAttribute(rect, "top", &h.defaultModelTop);
    ReadRecordAttribute(rect, "right", &h.defaultModelRight);
    ReadRecordAttribute(rect, "bottom", &h.defaultModelBottom);
  }
  if (const Node model = FindRecordChild(element, "Model3D")) {
    // Just -1 fails the space here, while the pose list below must return exactly 1.
    if (ReadModel3DXml(model, &space->model) == -1) return -1;
  }
  // The pose list in the form the content-space writer gives it (numbers readable unless a
  // block says otherwise).
  if (const Node poses = FindRecordChild(element, "ModelPoseParameter3D")) {
    if (ReadModelPoseParameter3DXml(poses, &space->poses) != 1) return -1;
  }
  return 1;
}

int ReadContentSpaceList(SLWContentSpaceList* list, const Node& element) {
  if (list == nullptr) return 0;
  list->spaces.Clear();
  list->iWord0 = 0;
  if (!element) return 0;
  int result = 1;
  std::unique_ptr<SLWContentSpaceNode> pending;
  for (const Node& child : FindRecordChildren(element, "ContentSpace")) {
    if (!pending) {
      pending.reset(new (std::nothrow) SLWContentSpaceNode);
      if (!pending) return -1;
    }
    if (ReadContentSpace(&pending->space, child) != 1) {
      result = -1;
      continue;
    }
    // Ownership moves to the list only once PushBack has succeeded; on failure the unique_ptr
    // still frees the node.
    if (!list->spaces.PushBack(pending.get())) return -1;
    pending.release();
  }
  return result;
}

}  // namespace lw
