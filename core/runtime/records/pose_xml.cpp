#include "core/runtime/records/pose_xml.h"

#include <cstring>
#include <string_view>

#include "core/runtime/files/record_xml.h"
#include "platform/xml/text_template.h"

namespace lw {
namespace {

using lwos::xml::AppendTemplate;
using lwos::xml::Node;

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// One line of up to three values: decimals with five places, or bit patterns.
void AppendValues(std::string* out, const std::string& pad, std::string_view head, const double* v,
                  int n, bool readable) {
  *out += pad;
  *out += head;
  static constexpr const char* kAxes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < n; ++i) {
    AppendTemplate(*out, i == 0 ? "%s=\"" : " %s=\"", {kAxes[i]});
    if (readable) {
      AppendTemplate(*out, "%.5I64f\"", {v[i]});
    } else {
      AppendTemplate(*out, "%I64u\"", {Bits(v[i])});
    }
  }
  *out += " />\n";
}

void WriteResolution(std::string* out, const std::string& padText, const SLWPoseRecord& pose) {
  const bool readable = pose.bReadable != 0;
  const std::string_view pad = padText;
  AppendTemplate(
      *out,
      "%s      <Resolution width=\"%.5f\" height=\"%.5f\" typ=\"%i\" "
      "bFixLookAt=\"%i\" bReadable=\"%i\" >\n",
      {pad, pose.width, pose.height, int32_t{0}, pose.bFixLookAt != 0 ? 1 : 0, readable ? 1 : 0});
  AppendValues(out, padText, "        <EyePoint ", pose.vEyePoint, 3, readable);
  AppendValues(out, padText, "        <ViewDir  ", pose.vViewDir, 3, readable);
  AppendValues(out, padText, "        <DevX     ", pose.vDevX, 3, readable);
  AppendValues(out, padText, "        <DevY     ", pose.vDevY, 3, readable);
  AppendValues(out, padText, "        <ViewSize ", pose.vViewSize, 2, readable);
  AppendValues(out, padText, "        <Center   ", pose.vCenter, 2, readable);
  if (pose.bCalcParam != 0 && pose.bCalcParamWithheld == 0) {
    AppendTemplate(*out, "%s        <CalcParam bAvailable=\"1\" />\n", {pad});
    AppendValues(out, padText, "          <Translation ", pose.vTranslation, 3, readable);
    AppendValues(out, padText, "          <Rotation  ", pose.vRotation, 3, readable);
    AppendTemplate(*out, "%s          <Error   Avg=\"%.5I64f\" Max=\"%.5I64f\" />\n",
                   {pad, pose.errorAvg, pose.errorMax});
  } else {
    AppendTemplate(*out, "%s        <CalcParam bAvailable=\"0\" />\n", {pad});
  }
  AppendTemplate(*out, "%s      </Resolution>\n", {pad});
}

// Reads X, Y (and Z) of the named child into v; false when the child or a value is missing or
// does not convert.
bool ReadValues(const Node& block, std::string_view name, double* v, int n, bool readable) {
  const Node child = FindRecordChild(block, name);
  if (!child) return false;
  static constexpr std::string_view kAxes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < n; ++i) {
    if (readable) {
      if (!ReadRecordAttribute(child, kAxes[i], &v[i])) return false;
    } else {
      uint64_t bits = 0;
      if (!ReadRecordAttribute(child, kAxes[i], &bits)) return false;
      std::memcpy(&v[i], &bits, sizeof bits);
    }
  }
  return true;
}

bool ReadResolution(const Node& block, SLWPoseRecord* pose) {
  std::memset(pose, 0, sizeof *pose);
  int32_t typ = 0, fixLookAt = 0, readable = 1;
  if (!ReadRecordAttribute(block, "width", &pose->width) ||
      !ReadRecordAttribute(block, "height", &pose->height)) {
    return false;
  }
  ReadRecordAttribute(block, "typ", &typ);
  ReadRecordAttribute(block, "bFixLookAt", &fixLookAt);
  ReadRecordAttribute(block, "bReadable", &readable);
  pose->bValid = 1;
  pose->bFixLookAt = fixLookAt != 0 ? 1 : 0;
  pose->bReadable = readable != 0 ? 1 : 0;
  pose->typ = typ;
  const bool asText = readable != 0;
  if (typ == 0) {
    if (!ReadValues(block, "EyePoint", pose->vEyePoint, 3, asText) ||
        !ReadValues(block, "ViewDir", pose->vViewDir, 3, asText) ||
        !ReadValues(block, "DevX", pose->vDevX, 3, asText) ||
        !ReadValues(block, "DevY", pose->vDevY, 3, asText) ||
        !ReadValues(block, "ViewSize", pose->vViewSize, 2, asText) ||
        !ReadValues(block, "Center", pose->vCenter, 2, asText)) {
      return false;
    }
    pose->vEyePoint[3] = pose->vViewDir[3] = pose->vDevX[3] = pose->vDevY[3] = 1.0;
  } else if (typ == 1) {
    const Node addon = FindRecordChild(block, "Addon");
    if (!ReadValues(block, "EyePoint", pose->vEyePoint, 3, asText) ||
        !ReadValues(block, "Rotation", pose->vRotation, 3, asText) || !addon ||
        !ReadRecordAttribute(addon, "fovX", &pose->fovX)) {
      return false;
    }
    pose->fovRatio = 1.0;
    ReadRecordAttribute(addon, "fovRatio", &pose->fovRatio);
    pose->vEyePoint[3] = 1.0;
    return true;
  } else {
    return false;
  }
  // The computed values follow the self-closed CalcParam element as its siblings.
  const Node calc = FindRecordChild(block, "CalcParam");
  int32_t available = 0;
  if (calc) ReadRecordAttribute(calc, "bAvailable", &available);
  if (available != 0) {
    if (!ReadValues(block, "Translation", pose->vTranslation, 3, asText) ||
        !ReadValues(block, "Rotation", pose->vRotation, 3, asText)) {
      return false;
    }
    if (const Node error = FindRecordChild(block, "Error")) {
      ReadRecordAttribute(error, "Avg", &pose->errorAvg);
      ReadRecordAttribute(error, "Max", &pose->errorMax);
    }
    pose->bCalcParam = 1;
  }
  return true;
}

}  // namespace

void WriteModelPoseParameter3DXml(std::string* out, const SLWArray<SLWPoseRecord>& poses,
                                  int indent, bool blankLines) {
  const std::string pad(indent > 0 ? static_cast<size_t>(indent) : 0u, ' ');
  if (blankLines) *out += "\n";
  *out += pad + "    <ModelPoseParameter3D>\n";
  if (blankLines) *out += "\n";
  for (int32_t i = 0; i < poses.count; ++i) {
    if (poses.data[i].bValid != 0) WriteResolution(out, pad, poses.data[i]);
  }
  if (blankLines) *out += "\n";
  *out += pad + "    </ModelPoseParameter3D>\n";
}

int ReadModelPoseParameter3DXml(const Node& element, SLWArray<SLWPoseRecord>* poses) {
  poses->Reserve(0, false);
  if (poses->Init() != 1) return -1;
  for (const Node& block : FindRecordChildren(element, "Resolution")) {
    SLWPoseRecord pose;
    if (!ReadResolution(block, &pose)) return -1;
    if (poses->PushBack(pose) != 1) return -1;
  }
  return 1;
}

}  // namespace lw
