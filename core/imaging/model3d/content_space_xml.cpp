/*
 * Turns content spaces and their model descriptions into XML text, and reads a model description
 * back. Each element is first built in a std::string; the functions that take a character array
 * then add it through AppendTextPiece, so a piece goes in whole or not at all. Placements are
 * normalised before writing and after reading. The functions for character arrays normalise the
 * caller's object itself, while WriteContentSpaceXml works on a copy.
 */
#include "core/imaging/model3d/content_space_xml.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/record_xml.h"
#include "core/runtime/records/pose_xml.h"
#include "platform/os/utf_text.h"
#include "platform/xml/text_template.h"

namespace lw {
namespace {

using lwos::xml::AppendTemplate;
using lwos::xml::EscapeXmlAttribute;
using lwos::xml::Node;

// Taking the field as an array reference keeps its length known to FieldView; a plain pointer
// would lose it.
template <size_t N>
std::string Escaped(const char (&field)[N]) {
  return EscapeXmlAttribute(std::string(FieldView(field)));
}

// Copies the attribute's text into a fixed field when it fits with its terminator; absent
// leaves the field as it is. False for a text that does not fit.
template <size_t N>
bool ReadTextField(const Node& element, std::string_view name, char (&field)[N], bool* present) {
  const std::optional<std::u16string> wide = ReadRecordText(element, name);
  if (present != nullptr) *present = wide.has_value();
  if (!wide) return true;
  const std::string text = lwos::Utf16ToUtf8(*wide);
  // Equal size is refused too, because the terminator needs one unit: with N at 72, 71 bytes fit
  // and 72 do not. The size counts UTF-8 bytes, so one letter can take several.
  if (text.size() >= N) return false;
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
  return true;
}

// A missing element leaves v as it is, so the placement keeps the values that ClearAll gave it.
void ReadVector(const Node& element, std::string_view name, float* v) {
  const Node child = FindRecordChild(element, name);
  if (!child) return;
  ReadRecordAttribute(child, "X", &v[0]);
  ReadRecordAttribute(child, "Y", &v[1]);
  ReadRecordAttribute(child, "Z", &v[2]);
}

// The element with the given (normalised) placement.
void AppendModel3D(std::string* out, const SLWModel3D& model, const SLWModelPlacement& p) {
  if (model.name[0] == 0) return;
  // The view points into the temporary string from Escaped, which lives until the end of this
  // statement. Keeping the view in a variable for a later call would leave it dangling.
  AppendTemplate(*out, "    <Model3D  Name=\"%s\" tForceCullMode=\"%i\" fCreateMesh=\"%i\" >\n",
                 {std::string_view(Escaped(model.name)), model.tForceCullMode, p.fCreateMesh});
  AppendTemplate(*out, "      <TransMat  bUse=\"%i\" Name=\"%s\" Node=\"%s\" />\n",
                 {model.bUseTransMat, std::string_view(Escaped(model.transMatName)),
                  std::string_view(Escaped(model.transMatNode))});
  AppendTemplate(*out, "      <PosScale  X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" />\n",
                 {p.scale[0], p.scale[1], p.scale[2]});
  AppendTemplate(*out, "      <BasePoint X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" />\n",
                 {p.basePoint[0], p.basePoint[1], p.basePoint[2]});
  AppendTemplate(*out, "      <Rotation  X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" />\n",
                 {p.rotation[0], p.rotation[1], p.rotation[2]});
  for (int32_t i = 0; i < model.subMeshes.count; ++i) {
    const SLWSubMeshRef& sub = model.subMeshes.data[i];
    std::string name(FieldView(sub.name));
    // A name with an angle bracket is written empty, so only the index still identifies the sub
    // mesh. With an index below 0 as well, ReadModel3DXml skips the entry.
    if (name.find_first_of("<>") != std::string::npos) name.clear();
    AppendTemplate(*out, "      <SubMesh  Name=\"%s\" index=\"%i\" />\n",
                   {std::string_view(EscapeXmlAttribute(name)), sub.index});
  }
  *out += "    </Model3D>\n";
}

SLWModelPlacement Normalized(const SLWModelPlacement& placement) {
  SLWModelPlacement p = placement;
  SLWModelPlacement::Normalize(&p);
  return p;
}

}  // namespace

// The array's count includes the terminator. With "abc" stored the count is 4 and used is 3;
// adding "de" needs 3 + 2 + 1 = 6, the piece starts on the old terminator, and the count ends at
// 6.
int AppendTextPiece(SLWArray<char>* text, std::string_view piece, uint32_t step) {
  if (text == nullptr) return -1;
  const int32_t used = text->count > 0 ? text->count - 1 : 0;  // the terminator is not text
  const uint64_t needed = uint64_t{static_cast<uint32_t>(used)} + piece.size() + 1;
  if (needed > text->capacity) {
    // The array grows by step or by the piece with its terminator, whichever is larger: capacity
    // 10, step 1024 and a piece of 3000 give 3011. The sums are made in 64 bits so they cannot
    // wrap before the check against INT32_MAX, the limit of the signed count.
    const uint64_t growth = std::max<uint64_t>(step, piece.size() + 1);
    const uint64_t target = uint64_t{text->capacity} + growth;
    if (target > INT32_MAX || text->Reserve(static_cast<uint32_t>(target), true) != 1) return -1;
  }
  std::memcpy(text->data + used, piece.data(), piece.size());
  text->data[used + static_cast<int32_t>(piece.size())] = 0;
  text->count = used + static_cast<int32_t>(piece.size()) + 1;
  return 1;
}

int WriteModel3DXmlText(SLWModel3D* model, SLWArray<char>* text) {
  if (model == nullptr || model->name[0] == 0) return 0;
  // Written back to the caller's model, which afterwards holds the same placement as the text.
  SLWModelPlacement::Normalize(&model->placement);
  std::string piece;
  AppendModel3D(&piece, *model, model->placement);
  return AppendTextPiece(text, piece, 2048);
}

int ReadModel3DXml(const Node& element, SLWModel3D* model) {
  // The model is cleared before anything is read, so its former content is lost even when the
  // result is -1.
  model->ClearAll();
  bool present = false;
  // Two cases fail here: a name that is too long returns false, while an absent one returns true
  // and is caught by present.
  if (!ReadTextField(element, "Name", model->name, &present) || !present) return -1;
  ReadRecordAttribute(element, "tForceCullMode", &model->tForceCullMode);
  ReadRecordAttribute(element, "fCreateMesh", &model->placement.fCreateMesh);
  if (const Node trans = FindRecordChild(element, "TransMat")) {
    ReadRecordAttribute(trans, "bUse", &model->bUseTransMat);
    // A transform file name or node too long for its field is dropped: a cut one names another.
    if (!ReadTextField(trans, "Name", model->transMatName, nullptr)) {
      std::memset(model->transMatName, 0, sizeof model->transMatName);
    }
    if (!ReadTextField(trans, "Node", model->transMatNode, nullptr)) {
      std::memset(model->transMatNode, 0, sizeof model->transMatNode);
    }
  }
  ReadVector(element, "PosScale", model->placement.scale);
  ReadVector(element, "BasePoint", model->placement.basePoint);
  ReadVector(element, "Rotation", model->placement.rotation);
  const std::vector<Node> entries = FindRecordChildren(element, "SubMesh");
  if (!entries.empty() &&
      model->subMeshes.Reserve(static_cast<uint32_t>(entries.size()), false) != 1) {
    return -1;
  }
  for (const Node& child : entries) {
    SLWSubMeshRef sub;
    // Names are cut as the import cuts the node names it matches them against.
    if (const std::optional<std::u16string> wide = ReadRecordText(child, "Name")) {
      // Unlike ReadTextField, which refuses a long text, this shortens it and keeps the entry.
      StoreFixedText(sub.name, lwos::Utf16ToUtf8(*wide));
    }
    ReadRecordAttribute(child, "index", &sub.index);
    // An entry needs a name or an index of at least 0. No name with index 0 is kept; no name with
    // index -1 is skipped without failing the read.
    if ((sub.name[0] != 0 || sub.index >= 0) && model->subMeshes.PushBack(sub) != 1) return -1;
  }
  SLWModelPlacement::Normalize(&model->placement);
  return 1;
}

void WriteContentSpaceXml(std::string* out, const SLWContentSpace& space) {
  const SLWContentSpaceHeader& h = space.header;
  AppendTemplate(*out,
                 "  <ContentSpace  Name=\"%s\" >\n    <Common width=\"%i\" height=\"%i\" "
                 "typ=\"%i\" />\n",
                 {std::string_view(Escaped(h.name)), h.width, h.height, h.kind});
  const float across = h.defaultModelRight - h.defaultModelLeft;
  const float down = h.defaultModelBottom - h.defaultModelTop;
  // Both sides must have a length, or the element is left out. The absolute value is needed
  // because bottom usually lies below top: -1000 - 1000 is -2000.
  if (std::fabs(across) > 1e-7f && std::fabs(down) > 1e-7f) {
    AppendTemplate(
        *out, "    <DefaultModel left=\"%.2f\" top=\"%.2f\" right=\"%.2f\" bottom=\"%.2f\" />\n",
        {h.defaultModelLeft, h.defaultModelTop, h.defaultModelRight, h.defaultModelBottom});
  }
  // The space is const here, so a normalised copy of the placement is passed beside the model.
  AppendModel3D(out, space.model, Normalized(space.model.placement));
  if (space.poses.count > 0) WriteModelPoseParameter3DXml(out, space.poses, 0, false);
  *out += "  </ContentSpace>\n\n";
}

int WriteContentSpaceXmlText(SLWArray<char>* text, SLWContentSpace* space) {
  if (space == nullptr) return -1;
  // This happens before text is looked at, so a null text returns -1 with the placement already
  // normalised.
  SLWModelPlacement::Normalize(&space->model.placement);
  std::string piece;
  WriteContentSpaceXml(&piece, *space);
  return AppendTextPiece(text, piece, 1024);
}

int ContentSpacesToXml(SLWContentSpaceList* list, SLWArray<char>* text) {
  if (list == nullptr) return -1;
  for (SLWContentSpaceNode* n = list->spaces.head; n != nullptr; n = n->next) {
    // The first failure ends the loop, and the spaces added before it stay in the text. An empty
    // list gives 1 and leaves the text untouched.
    if (WriteContentSpaceXmlText(text, &n->space) != 1) return -1;
  }
  return 1;
}

// Takes a const list and cannot fail by return value; the placements in the list stay as they are.
void WriteContentSpacesXml(std::string* out, const SLWContentSpaceList& list) {
  for (const SLWContentSpaceNode* n = list.spaces.head; n != nullptr; n = n->next) {
    WriteContentSpaceXml(out, n->space);
  }
}

}  // namespace lw
