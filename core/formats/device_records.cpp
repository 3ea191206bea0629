/*
 * Converts camera and display parameter nodes to XML and back. Output takes one of two routes,
 * appended text or elements added to a tree, and both emit a node's parts in the same order. Input
 * clears a node, reads its key names and description, then hands the element to the readers of the
 * single parts. The list functions loop over the node functions; writing stops at the first
 * failure, while reading skips a bad element, keeps the good ones and still reports -1.
 */
#include "core/formats/device_records.h"

#include <cstring>
#include <new>
#include <string>

#include "core/formats/camera_space_convert.h"
#include "core/formats/device_text.h"
#include "core/formats/extern_param_xml.h"
#include "core/formats/intrinsic_param_xml.h"
#include "core/formats/model_pose_xml.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/record_xml.h"
#include "platform/os/utf_text.h"
#include "platform/xml/text_template.h"

namespace lw {

namespace xml = lwos::xml;
using xml::Node;

namespace {

constexpr int kPoseDepth = 4;

// Escaping keeps a quote or an angle bracket in a name from ending the attribute early. The
// overload for wide text converts to UTF-8 first, so both give the same kind of string.
std::string AttributeText(std::string_view narrow) {
  return lwos::xml::EscapeXmlAttribute(narrow);
}
std::string AttributeText(std::u16string_view wide) {
  return lwos::xml::EscapeXmlAttribute(lwos::Utf16ToUtf8(wide));
}

// The piece is formatted in a string of its own, so a template that fails leaves the text buffer
// as it was. Results other than 1 become -1, which lets callers test for a single value.
int AppendPiece(XmlTextBuffer* text, std::string_view format,
                std::initializer_list<xml::TemplateArg> args) {
  std::string piece;
  if (!xml::AppendTemplate(piece, format, args)) return -1;
  return xml::AppendXmlText(text, piece) == 1 ? 1 : -1;
}

// A name attribute into a 72-byte field: false when it is absent or needs 72 bytes or more.
bool ReadName(const Node& element, const char* attribute, char (&field)[kDeviceNameBytes]) {
  const auto text = ReadRecordText(element, attribute);
  if (!text) return false;
  // The limit applies to UTF-8 bytes, not characters: 24 characters of three bytes each make 72
  // and are refused, because the terminator needs the last byte. The field is changed only once
  // the name is known to fit.
  const std::string narrow = lwos::Utf16ToUtf8(*text);
  if (narrow.size() >= kDeviceNameBytes) return false;
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, narrow.data(), narrow.size());
  return true;
}

// The description, cut to 71 units (never inside a surrogate pair).
void ReadDesc(const Node& element, char16_t (&field)[72]) {
  const auto text = ReadRecordText(element, "Desc");
  // Without the attribute the field keeps its content; both callers reset the node beforehand.
  if (!text) return;
  size_t n = std::min<size_t>(text->size(), 71);
  // If a longer text has the first half of a surrogate pair at index 70, n drops from 71 to 70, so
  // no lone half is stored.
  if (n < text->size() && n > 0 && (*text)[n - 1] >= 0xD800 && (*text)[n - 1] < 0xDC00) --n;
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, text->data(), n * sizeof(char16_t));
}

}  // namespace

// The part writers stop the work only with -1; another result lets it go on. Text appended before
// a failure is not taken back, so after -1 the buffer may end inside an open Camera element and
// the caller must not use it as complete XML.
int WriteCamera(const SLWInputDeviceParam* node, XmlTextBuffer* text) {
  if (node == nullptr || text == nullptr) return -1;
  // These strings must stay alive until the template has been filled, since its arguments are only
  // views of them. The description is already escaped UTF-8 when it reaches %S.
  const std::string name = AttributeText(FieldView(node->name));
  const std::string desc = AttributeText(FieldView(node->desc));
  if (AppendPiece(text, "      <Camera   Name=\"%s\" Desc=\"%S\" >\n",
                  {std::string_view(name), std::string_view(desc)}) != 1 ||
      WriteIntrinsicParameter(text, &node->intrinsics) == -1 ||
      WriteModelPoseParameter3D(text, &node->poses, kPoseDepth, 1) == -1 ||
      WriteCameraSpaceConvertParameter(&node->conversions, text) == -1) {
    return -1;
  }
  return xml::AppendXmlText(text, "\n      </Camera>\n\n") == 1 ? 1 : -1;
}

// An empty list adds nothing and succeeds, whereas a null list is a failure.
int WriteCameras(const SLWInputDeviceParamList* list, XmlTextBuffer* text) {
  if (list == nullptr) return -1;
  for (const SLWInputDeviceParam* n = list->list.head; n != nullptr; n = n->next) {
    if (WriteCamera(n, text) != 1) return -1;
  }
  return 1;
}

// Works as WriteCamera does, with the same partial text after a failure. The core name is written
// even when empty, and ReadDisplay turns an empty or absent one into the same blank field.
int WriteDisplay(const SLWOutputDeviceParam* node, XmlTextBuffer* text) {
  if (node == nullptr || text == nullptr) return -1;
  const std::string name = AttributeText(FieldView(node->name));
  const std::string core = AttributeText(FieldView(node->coreName));
  const std::string desc = AttributeText(FieldView(node->desc));
  if (AppendPiece(text, "      <Display   Name=\"%s\" Core=\"%s\" Desc=\"%S\" >\n",
                  {std::string_view(name), std::string_view(core), std::string_view(desc)}) != 1 ||
      WriteExtendedParameter(&node->extended, text) == -1 ||
      WriteExternParameter(&node->externParam, text) == -1 ||
      WriteIntrinsicParameter(text, &node->intrinsics) == -1 ||
      WriteModelPoseParameter3D(text, &node->poses, kPoseDepth, 1) == -1) {
    return -1;
  }
  return xml::AppendXmlText(text, "\n      </Display>\n\n") == 1 ? 1 : -1;
}

int WriteDisplays(const SLWOutputDeviceParamList* list, XmlTextBuffer* text) {
  if (list == nullptr) return -1;
  for (const SLWOutputDeviceParam* n = list->list.head; n != nullptr; n = n->next) {
    if (WriteDisplay(n, text) != 1) return -1;
  }
  return 1;
}

// Missing arguments give 0 here, not the -1 of the text route. The element is attached to the
// parent before its parts are added, so after a failure an incomplete Camera stays in the tree.
int AppendCamera(const SLWInputDeviceParam* node, Node parent) {
  if (node == nullptr || !parent) return 0;
  const Node element = AppendRecordElement(parent, "Camera");
  // The name is stored as UTF-8 and must be converted to UTF-16, the form the description already
  // has. This route does no escaping of its own, as the values go into a tree and not into raw
  // text.
  SetRecordAttribute(element, "Name", RecordValue::Text(lwos::Utf8ToUtf16(FieldView(node->name))));
  SetRecordAttribute(element, "Desc", RecordValue::Text(FieldView(node->desc)));
  if (AppendIntrinsicParameter(element, &node->intrinsics) == -1 ||
      AppendModelPoseParameter3D(element, &node->poses) == -1 ||
      AppendCameraSpaceConvertParameter(element, &node->conversions) == -1) {
    return -1;
  }
  return 1;
}

// Stops at the first node that fails; elements added for earlier nodes remain under the parent.
int AppendCameras(Node parent, const SLWInputDeviceParamList* list) {
  if (!parent || list == nullptr) return 0;
  for (const SLWInputDeviceParam* n = list->list.head; n != nullptr; n = n->next) {
    if (AppendCamera(n, parent) != 1) return -1;
  }
  return 1;
}

// The tree counterpart of WriteDisplay, with the results of AppendCamera: 0 for a missing
// argument, -1 for a failed part with the unfinished element left in place.
int AppendDisplay(const SLWOutputDeviceParam* node, Node parent) {
  if (node == nullptr || !parent) return 0;
  const Node element = AppendRecordElement(parent, "Display");
  SetRecordAttribute(element, "Name", RecordValue::Text(lwos::Utf8ToUtf16(FieldView(node->name))));
  SetRecordAttribute(element, "Core",
                     RecordValue::Text(lwos::Utf8ToUtf16(FieldView(node->coreName))));
  SetRecordAttribute(element, "Desc", RecordValue::Text(FieldView(node->desc)));
  if (AppendExtendedParameter(&node->extended, element) == -1 ||
      AppendExternParameter(&node->externParam, element) == -1 ||
      AppendIntrinsicParameter(element, &node->intrinsics) == -1 ||
      AppendModelPoseParameter3D(element, &node->poses) == -1) {
    return -1;
  }
  return 1;
}

int AppendDisplays(Node parent, const SLWOutputDeviceParamList* list) {
  if (!parent || list == nullptr) return 0;
  for (const SLWOutputDeviceParam* n = list->list.head; n != nullptr; n = n->next) {
    if (AppendDisplay(n, parent) != 1) return -1;
  }
  return 1;
}

int ReadCamera(SLWInputDeviceParam* node, const Node& element) {
  if (node == nullptr || !element) return -1;
  // The node may hold the remains of an earlier element, because ReadAll uses one node repeatedly.
  // Without the reset, old values could survive where this element lacks an attribute.
  node->Reset();
  // The name is the key of a camera, so an absent, empty or overlong one rejects the whole
  // element.
  if (!ReadName(element, "Name", node->name) || node->name[0] == 0) return -1;
  ReadDesc(element, node->desc);
  if (ReadIntrinsicParameter(&node->intrinsics, element) == -1 ||
      ReadModelPoseParameter3D(&node->poses, element) == -1 ||
      ReadCameraSpaceConvertParameter(&node->conversions, element) == -1) {
    return -1;
  }
  return 1;
}

int ReadDisplay(SLWOutputDeviceParam* node, const Node& element) {
  if (node == nullptr || !element) return -1;
  node->Reset();
  if (!ReadName(element, "Name", node->name)) return -1;
  // Only the display name is required. A core name that is absent or too long to fit leaves the
  // field blank, and the node then counts as one without a core name.
  if (!ReadName(element, "Core", node->coreName)) std::memset(node->coreName, 0, kDeviceNameBytes);
  ReadDesc(element, node->desc);
  if (ReadExtendedParameter(&node->extended, element) == -1 ||
      ReadExternParameter(&node->externParam, element) == -1 ||
      ReadIntrinsicParameter(&node->intrinsics, element) == -1 ||
      ReadModelPoseParameter3D(&node->poses, element) == -1) {
    return -1;
  }
  return 1;
}

namespace {

// Here Node is the list's node type and hides the XML alias, hence the spelled-out xml::Node. The
// list is emptied even when the section is absent, which gives 0. A result of -1 does not mean an
// empty list: elements read successfully stay in it.
template <typename Node, typename ListT, typename Reader, typename Finder>
int ReadAll(const xml::Node& section, ListT* list, const char* name, Reader read, Finder find) {
  if (list == nullptr) return 0;
  list->Clear();
  if (!section) return 0;
  int result = 1;
  // One spare node is filled again and again until the list takes it. For the elements A, A, B the
  // first node goes into the list, the second is copied onto A, then reused for B and added: two
  // allocations for three elements.
  Node* scratch = nullptr;
  for (const xml::Node& element : FindRecordChildren(section, name)) {
    if (scratch == nullptr) {
      scratch = new (std::nothrow) Node();
      if (scratch == nullptr) return -1;
    }
    if (read(scratch, element) != 1) {
      result = -1;
      // The spare node may be half filled now, which does no harm because the next read resets it.
      continue;
    }
    // With a repeated key the later element replaces the content of the earlier node, which keeps
    // its place in the list.
    if (Node* existing = find(*list, *scratch)) {
      if (existing->Assign(scratch) != 1) {
        delete scratch;
        return -1;
      }
    } else {
      list->list.PushBack(scratch);
      // The list now holds the node. Clearing the pointer keeps the next read from overwriting it
      // and the final delete from freeing it.
      scratch = nullptr;
    }
  }
  delete scratch;
  return result;
}

}  // namespace

int ReadCameras(const Node& section, SLWInputDeviceParamList* list) {
  return ReadAll<SLWInputDeviceParam>(section, list, "Camera", ReadCamera,
                                      [](const SLWInputDeviceParamList& l,
                                         const SLWInputDeviceParam& n) { return l.Find(n.name); });
}

int ReadDisplays(const Node& section, SLWOutputDeviceParamList* list) {
  return ReadAll<SLWOutputDeviceParam>(
      section, list, "Display", ReadDisplay,
      [](const SLWOutputDeviceParamList& l, const SLWOutputDeviceParam& n) {
        // Both names must match, and two blank core names count as equal. So D1 without a core
        // name and D1 with PC2 remain two nodes, while a second D1 with PC2 overwrites the first.
        for (SLWOutputDeviceParam* t = l.list.head; t != nullptr; t = t->next) {
          if (std::strncmp(t->name, n.name, kDeviceNameBytes) == 0 &&
              std::strncmp(t->coreName, n.coreName, kDeviceNameBytes) == 0) {
            return t;
          }
        }
        // The cast gives both return statements the same type; a bare nullptr would make the
        // lambda's return type ambiguous and fail to compile.
        return static_cast<SLWOutputDeviceParam*>(nullptr);
      });
}

}  // namespace lw
