#include "core/formats/model_pose_xml.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/runtime/files/record_xml.h"
#include "platform/xml/text_template.h"

namespace lw {

namespace xml = lwos::xml;
using xml::Node;

namespace {

constexpr double kEpsilon = 1e-7;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr std::string_view kSpaces = "                                ";  // 32

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// The seven lines of a pose's vectors in one encoding.
struct VectorLines {
  const char* resolution;
  const char* lines[6];
  const char* translation;
  const char* rotation;
};

constexpr VectorLines kDecimal = {
    "%s      <Resolution width=\"%.5f\" height=\"%.5f\" typ=\"%i\" bFixLookAt=\"%i\" "
    "bReadable=\"1\" >\n",
    {"%s        <EyePoint X=\"%.5I64f\" Y=\"%.5I64f\" Z=\"%.5I64f\" />\n",
     "%s        <ViewDir  X=\"%.5I64f\" Y=\"%.5I64f\" Z=\"%.5I64f\" />\n",
     "%s        <DevX     X=\"%.5I64f\" Y=\"%.5I64f\" Z=\"%.5I64f\" />\n",
     "%s        <DevY     X=\"%.5I64f\" Y=\"%.5I64f\" Z=\"%.5I64f\" />\n",
     "%s        <ViewSize X=\"%.5I64f\" Y=\"%.5I64f\" />\n",
     "%s        <Center   X=\"%.5I64f\" Y=\"%.5I64f\" />\n"},
    "%s          <Translation X=\"%.5I64f\" Y=\"%.5I64f\" Z=\"%.5I64f\" />\n",
    "%s          <Rotation  X=\"%.5I64f\" Y=\"%.5I64f\" Z=\"%.5I64f\" />\n",
};

constexpr VectorLines kBitPattern = {
    "%s      <Resolution width=\"%.5f\" height=\"%.5f\" typ=\"%i\" bFixLookAt=\"%i\" "
    "bReadable=\"0\" >\n",
    {"%s        <EyePoint X=\"%I64u\" Y=\"%I64u\" Z=\"%I64u\" />\n",
     "%s        <ViewDir  X=\"%I64u\" Y=\"%I64u\" Z=\"%I64u\" />\n",
     "%s        <DevX     X=\"%I64u\" Y=\"%I64u\" Z=\"%I64u\" />\n",
     "%s        <DevY     X=\"%I64u\" Y=\"%I64u\" Z=\"%I64u\" />\n",
     "%s        <ViewSize X=\"%I64u\" Y=\"%I64u\" />\n",
     "%s        <Center   X=\"%I64u\" Y=\"%I64u\" />\n"},
    "%s          <Translation X=\"%I64u\" Y=\"%I64u\" Z=\"%I64u\" />\n",
    "%s          <Rotation  X=\"%I64u\" Y=\"%I64u\" Z=\"%I64u\" />\n",
};

// One line of two or three coordinates in the pose's encoding.
void AppendVector(std::string& piece, const char* line, std::string_view indent, const double* v,
                  int n, bool readable) {
  if (readable) {
    if (n == 3) {
      xml::AppendTemplate(piece, line, {indent, v[0], v[1], v[2]});
    } else {
      xml::AppendTemplate(piece, line, {indent, v[0], v[1]});
    }
  } else if (n == 3) {
    xml::AppendTemplate(piece, line, {indent, Bits(v[0]), Bits(v[1]), Bits(v[2])});
  } else {
    xml::AppendTemplate(piece, line, {indent, Bits(v[0]), Bits(v[1])});
  }
}

// A coordinate in the pose's encoding: a decimal, or the double's bits as an unsigned integer.
bool ReadCoordinate(const Node& element, const char* name, bool readable, double* field) {
  if (readable) return ReadRecordAttribute(element, name, field);
  uint64_t bits = 0;
  if (!ReadRecordAttribute(element, name, &bits)) return false;
  *field = FromBits(bits);
  return true;
}

// The named child with every coordinate present; false when anything is missing.
bool ReadVector(const Node& parent, const char* child, bool readable, double* v, int n) {
  const Node element = FindRecordChild(parent, child);
  if (!element) return false;
  static constexpr const char* kNames[] = {"X", "Y", "Z"};
  for (int i = 0; i < n; ++i) {
    if (!ReadCoordinate(element, kNames[i], readable, &v[i])) return false;
  }
  return true;
}

bool ReadVectorForm(const Node& resolution, bool readable, SLWPoseRecord* pose) {
  if (!ReadVector(resolution, "EyePoint", readable, pose->vEyePoint, 3) ||
      !ReadVector(resolution, "ViewDir", readable, pose->vViewDir, 3) ||
      !ReadVector(resolution, "DevX", readable, pose->vDevX, 3) ||
      !ReadVector(resolution, "DevY", readable, pose->vDevY, 3)) {
    return false;
  }
  if (FindRecordChild(resolution, "ViewSize")) {
    if (!ReadVector(resolution, "ViewSize", readable, pose->vViewSize, 2)) return false;
  } else if (pose->width > pose->height) {
    pose->vViewSize[0] = 1.0;
    pose->vViewSize[1] = pose->height / pose->width;
  } else {
    pose->vViewSize[0] = pose->width / pose->height;
    pose->vViewSize[1] = 1.0;
  }
  if (FindRecordChild(resolution, "Center")) {
    if (!ReadVector(resolution, "Center", readable, pose->vCenter, 2)) return false;
  } else {
    pose->vCenter[0] = 0.5;
    pose->vCenter[1] = 0.5;
  }
  const Node calc = FindRecordChild(resolution, "CalcParam");
  int32_t available = 0;
  if (calc && ReadRecordAttribute(calc, "bAvailable", &available) && available != 0) {
    double translation[3] = {}, rotation[3] = {};
    if (ReadVector(resolution, "Translation", readable, translation, 3) &&
        ReadVector(resolution, "Rotation", readable, rotation, 3)) {
      std::memcpy(pose->vTranslation, translation, sizeof(translation));
      std::memcpy(pose->vRotation, rotation, sizeof(rotation));
      pose->bCalcParam = 1;
    }
  }
  const Node error = FindRecordChild(resolution, "Error");
  if (error) {
    if (!ReadRecordAttribute(error, "Avg", &pose->errorAvg)) pose->errorAvg = 0.0;
    if (!ReadRecordAttribute(error, "Max", &pose->errorMax)) pose->errorMax = 0.0;
  }
  return true;
}

bool ReadAngleForm(const Node& resolution, bool readable, SLWPoseRecord* pose) {
  if (!ReadVector(resolution, "EyePoint", readable, pose->vTranslation, 3) ||
      !ReadVector(resolution, "Rotation", readable, pose->vRotation, 3)) {
    return false;
  }
  pose->fovX = 45.0;
  pose->fovRatio = 1.0;
  const Node addon = FindRecordChild(resolution, "Addon");
  if (addon) {
    if (!ReadCoordinate(addon, "fovX", readable, &pose->fovX)) pose->fovX = 45.0;
    if (!ReadCoordinate(addon, "fovRatio", readable, &pose->fovRatio)) pose->fovRatio = 1.0;
  }
  if (!(pose->fovX < 180.0)) return false;
  if (!(pose->fovRatio >= 0.001)) pose->fovRatio = 0.001;
  for (double& angle : pose->vRotation) angle *= kRadiansPerDegree;
  pose->fovX *= kRadiansPerDegree;
  pose->bCalcParam = 1;
  return DerivePoseFromAngles(pose) == 1;
}

}  // namespace

int WriteModelPoseParameter3D(XmlTextBuffer* text, const PoseList* list, int depth,
                              int blankLines) {
  if (text == nullptr || list == nullptr || list->count <= 0) return 0;
  const std::string_view indent = kSpaces.substr(0, static_cast<size_t>(depth < 0 ? 0 : depth));
  std::string piece;
  xml::AppendTemplate(
      piece,
      blankLines != 0 ? "\n%s    <ModelPoseParameter3D>\n\n" : "%s    <ModelPoseParameter3D>\n",
      {indent});
  if (xml::AppendXmlText(text, piece) != 1) return -1;
  for (const SLWPoseRecord& pose : *list) {
    if (pose.bValid == 0) continue;
    const bool readable = pose.bReadable != 0;
    const VectorLines& lines = readable ? kDecimal : kBitPattern;
    piece.clear();
    xml::AppendTemplate(
        piece, lines.resolution,
        {indent, pose.width, pose.height, int32_t{0}, int32_t{pose.bFixLookAt != 0 ? 1 : 0}});
    const double* vectors[6] = {pose.vEyePoint, pose.vViewDir,  pose.vDevX,
                                pose.vDevY,     pose.vViewSize, pose.vCenter};
    for (int i = 0; i < 6; ++i) {
      AppendVector(piece, lines.lines[i], indent, vectors[i], i < 4 ? 3 : 2, readable);
    }
    if (xml::AppendXmlText(text, piece) != 1) return -1;
    piece.clear();
    if (pose.bCalcParam != 0 && pose.typ == 0) {
      xml::AppendTemplate(piece, "%s        <CalcParam bAvailable=\"1\" />\n", {indent});
      AppendVector(piece, lines.translation, indent, pose.vTranslation, 3, readable);
      AppendVector(piece, lines.rotation, indent, pose.vRotation, 3, readable);
      xml::AppendTemplate(piece, "%s          <Error   Avg=\"%.5I64f\" Max=\"%.5I64f\" />\n",
                          {indent, pose.errorAvg, pose.errorMax});
    } else {
      xml::AppendTemplate(piece, "%s        <CalcParam bAvailable=\"0\" />\n", {indent});
    }
    xml::AppendTemplate(piece, "%s      </Resolution>\n", {indent});
    if (xml::AppendXmlText(text, piece) != 1) return -1;
  }
  piece.clear();
  xml::AppendTemplate(
      piece,
      blankLines != 0 ? "\n%s    </ModelPoseParameter3D>\n" : "%s    </ModelPoseParameter3D>\n",
      {indent});
  return xml::AppendXmlText(text, piece) == 1 ? 1 : -1;
}

int AppendModelPoseParameter3D(Node node, const PoseList* list) {
  if (!node || list == nullptr || list->count <= 0) return 0;
  if (!node.OwnerDocument()) return -1;
  const Node element = AppendRecordElement(node, "ModelPoseParameter3D");
  for (const SLWPoseRecord& pose : *list) {
    if (SLWPoseRecord::IsValid(&pose) == 0) continue;
    const Node resolution = AppendRecordElement(element, "Resolution");
    SetRecordAttribute(resolution, "width", RecordValue::Double(pose.width));
    SetRecordAttribute(resolution, "height", RecordValue::Double(pose.height));
    SetRecordAttribute(resolution, "bFixLookAt", RecordValue::Int(pose.bFixLookAt));
    const auto vector = [&resolution](const char* name, const double* v, int n) {
      static constexpr const char* kNames[] = {"X", "Y", "Z"};
      const Node child = AppendRecordElement(resolution, name);
      for (int i = 0; i < n; ++i)
        SetRecordAttribute(child, kNames[i], RecordValue::UInt64(Bits(v[i])));
    };
    vector("EyePoint", pose.vEyePoint, 3);
    vector("ViewDir", pose.vViewDir, 3);
    vector("DevX", pose.vDevX, 3);
    vector("DevY", pose.vDevY, 3);
    vector("ViewSize", pose.vViewSize, 2);
    vector("Center", pose.vCenter, 2);
    SetRecordAttribute(AppendRecordElement(resolution, "CalcParam"), "bAvailable",
                       RecordValue::Int(pose.bCalcParam));
    if (pose.bCalcParam != 0) {
      vector("Translation", pose.vTranslation, 3);
      vector("Rotation", pose.vRotation, 3);
    }
    const Node error = AppendRecordElement(resolution, "Error");
    SetRecordAttribute(error, "Avg", RecordValue::Double(pose.errorAvg));
    SetRecordAttribute(error, "Max", RecordValue::Double(pose.errorMax));
  }
  return 1;
}

int ReadModelPoseParameter3D(PoseList* list, const Node& node) {
  if (list == nullptr || !node) return 0;
  const Node element = FindRecordChild(node, "ModelPoseParameter3D");
  if (!element) return 0;
  const xml::NodeList resolutions = FindRecordChildren(element, "Resolution");
  if (!resolutions.empty()) {
    const int32_t kept = list->count;
    try {
      if (resolutions.size() > static_cast<size_t>(INT32_MAX) ||
          list->Extend(static_cast<int32_t>(resolutions.size())) != 1) {
        return -1;
      }
    } catch (const std::bad_alloc&) {
      list->count = kept;
      return -1;
    }
    list->count = 0;
  }
  for (const Node& resolution : resolutions) {
    SLWPoseRecord pose;
    std::memset(&pose, 0, sizeof(pose));
    if (!ReadRecordAttribute(resolution, "width", &pose.width) ||
        !ReadRecordAttribute(resolution, "height", &pose.height)) {
      continue;
    }
    ReadRecordAttribute(resolution, "typ", &pose.typ);
    ReadRecordAttribute(resolution, "bFixLookAt", &pose.bFixLookAt);
    ReadRecordAttribute(resolution, "bReadable", &pose.bReadable);
    if (!(pose.width > kEpsilon) || !(pose.height > kEpsilon) ||
        static_cast<uint32_t>(pose.typ) > 1) {
      continue;
    }
    const bool readable = pose.bReadable != 0;
    const bool read = pose.typ == 1 ? ReadAngleForm(resolution, readable, &pose)
                                    : ReadVectorForm(resolution, readable, &pose);
    if (!read) continue;
    if (!(std::fabs(pose.vViewSize[0]) > kEpsilon) || !(std::fabs(pose.vViewSize[1]) > kEpsilon) ||
        !(std::fabs(pose.width) > kEpsilon) || !(std::fabs(pose.height) > kEpsilon)) {
      continue;
    }
    pose.bValid = 1;
    pose.vEyePoint[3] = pose.vViewDir[3] = pose.vDevX[3] = pose.vDevY[3] = 1.0;
    bool replaced = false;
    for (SLWPoseRecord& existing : *list) {
      if (std::fabs(existing.width - pose.width) < kEpsilon &&
          std::fabs(existing.height - pose.height) < kEpsilon) {
        existing = pose;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      try {
        list->PushBack(pose);
      } catch (const std::bad_alloc&) {
      }
    }
  }
  return list->count > 0 ? 1 : 0;
}

}  // namespace lw
