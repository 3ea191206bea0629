#include "core/imaging/model3d/content_space_xml.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/runtime/fixed_text.h"
#include "core/runtime/pose_xml.h"
#include "core/runtime/record_xml.h"
#include "platform/os/utf_text.h"
#include "platform/xml/text_template.h"

namespace lw {
namespace {

using lwos::xml::AppendTemplate;
using lwos::xml::EscapeXmlAttribute;
using lwos::xml::Node;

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
  if (text.size() >= N) return false;
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
  return true;
}

void ReadVector(const Node& element, std::string_view name, float* v) {
  const Node child = FindRecordChild(element, name);
  if (!child) return;
  ReadRecordAttribute(child, "X", &v[0]);
  ReadRecordAttribute(child, "Y", &v[1]);
  ReadRecordAttribute(child, "Z", &v[2]);
}

}  // namespace

void WriteModel3DXml(std::string* out, const SLWModel3D& model) {
  if (model.name[0] == 0) return;
  const SLWModelPlacement& p = model.placement;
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
    if (name.find_first_of("<>") != std::string::npos) name.clear();
    AppendTemplate(*out, "      <SubMesh  Name=\"%s\" index=\"%i\" />\n",
                   {std::string_view(EscapeXmlAttribute(name)), sub.index});
  }
  *out += "    </Model3D>\n";
}

int ReadModel3DXml(const Node& element, SLWModel3D* model) {
  model->Clear();
  if (model->subMeshes.Init() != 1) return -1;
  bool present = false;
  if (!ReadTextField(element, "Name", model->name, &present) || !present) return -1;
  ReadRecordAttribute(element, "tForceCullMode", &model->tForceCullMode);
  ReadRecordAttribute(element, "fCreateMesh", &model->placement.fCreateMesh);
  if (const Node trans = FindRecordChild(element, "TransMat")) {
    ReadRecordAttribute(trans, "bUse", &model->bUseTransMat);
    if (!ReadTextField(trans, "Name", model->transMatName, nullptr) ||
        !ReadTextField(trans, "Node", model->transMatNode, nullptr)) {
      return -1;
    }
  }
  ReadVector(element, "PosScale", model->placement.scale);
  ReadVector(element, "BasePoint", model->placement.basePoint);
  ReadVector(element, "Rotation", model->placement.rotation);
  for (const Node& child : FindRecordChildren(element, "SubMesh")) {
    SLWSubMeshRef sub;
    // A name too long for the entry is dropped rather than cut: a cut name would pick another
    // sub-mesh or none.
    if (!ReadTextField(child, "Name", sub.name, nullptr)) std::memset(sub.name, 0, sizeof sub.name);
    ReadRecordAttribute(child, "index", &sub.index);
    if (model->subMeshes.PushBack(sub) != 1) return -1;
  }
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
  if (std::fabs(across) > 1e-7f && std::fabs(down) > 1e-7f) {
    AppendTemplate(
        *out, "    <DefaultModel left=\"%.2f\" top=\"%.2f\" right=\"%.2f\" bottom=\"%.2f\" />\n",
        {h.defaultModelLeft, h.defaultModelTop, h.defaultModelRight, h.defaultModelBottom});
  }
  WriteModel3DXml(out, space.model);
  if (space.poses.count > 0) WriteModelPoseParameter3DXml(out, space.poses, 0, false);
  *out += "  </ContentSpace>\n\n";
}

void WriteContentSpacesXml(std::string* out, const SLWContentSpaceList& list) {
  for (const SLWContentSpaceNode* n = list.spaces.head; n != nullptr; n = n->next) {
    WriteContentSpaceXml(out, n->space);
  }
}

}  // namespace lw
