/*
 * Turns a pose record into a small XML camera file and back, and lists the names of the viewpoints
 * such a file holds. Writing builds the whole text in memory before the file is opened, so a text
 * that cannot be formatted leaves the disk alone. Reading and listing share one path: load the
 * text, cut it down to its XML part, parse it, then walk the cameras/camera elements and filter
 * them by type and sensor size. Child values travel as optional texts, so a missing element can be
 * told from a zero. A DomError raised on the way ends in the two public readers as an error code.
 */
#include "core/formats/vred_camera_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/file_loading.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/files/atomic_file.h"
#include "platform/xml/dom_error.h"
#include "platform/xml/text_template.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Serves two tests: the length up to which a vector is left unscaled, and the opening angle in
// degrees up to which a camera is refused.
constexpr double kTiny = 1e-7;
// Includes the terminating zero, so the longest usable name has 71 bytes.
constexpr size_t kNameField = 72;
constexpr ELWUMA_GUICtrlTyp kNameListType = 62;
constexpr size_t kNameCountOffset = 1024;

// ---- writing ----

std::string FormatCameraFile(const char* name, const SLWPoseRecord& p) {
  // The name goes into an attribute: markup characters are written as entities, so that any
  // name gives a file that reads back with the same name.
  const std::string shown =
      xml::EscapeXmlAttribute(name != nullptr && name[0] != 0 ? name : "Viewpoint");
  // vViewSize[0] is the full view width at distance 1, so half of it is the tangent of half the
  // angle: 2.0 gives atan(1) = 45 degrees, doubled to 90. The vertical size is not written;
  // ReadPose derives it again from the sensor's proportions.
  const double fov = 2.0 * std::atan(p.vViewSize[0] / 2.0) * kDegreesPerRadian;
  // The centre is a fraction of the image with 0.5 in the middle, the file wants pixels from the
  // middle: 0.6 at a width of 1920 becomes 192. ReadPose undoes this.
  const double ox = (p.vCenter[0] - 0.5) * p.width, oy = (p.vCenter[1] - 0.5) * p.height;
  static constexpr char kFormat[] =
      "<!DOCTYPE VRED>\r\n<cameras>\r\n  <camera type=\"VIEWPOINT\" name=\"%s\">\r\n"
      "    <from>%.6f %.6f %.6f</from>\r\n    <at>%.6f %.6f %.6f</at>\r\n"
      "    <up>%.6f %.6f %.6f</up>\r\n    <fov>%.6f</fov>\r\n"
      "    <sensorWidth>%.6f</sensorWidth>\r\n    <sensorHeight>%.6f</sensorHeight>\r\n"
      "    <principalPointOffset>%.6f %.6f</principalPointOffset>\r\n    <zUp>1</zUp>\r\n"
      "    <principalPointOffsetUnit>0.000000</principalPointOffsetUnit>\r\n"
      "    <manualFrustum>0</manualFrustum>\r\n    <fovMode>0</fovMode>\r\n"
      "    <useManualProjection>0</useManualProjection>\r\n    <viewpoint>1</viewpoint>\r\n"
      "  </camera>\r\n</cameras>\r\n";
  std::string text;
  // A long name is never cut; the numbers have their point in any locale.
  if (!xml::AppendTemplate(text, kFormat,
                           {std::string_view(shown), p.vEyePoint[0], p.vEyePoint[1], p.vEyePoint[2],
                            p.vViewDir[0], p.vViewDir[1], p.vViewDir[2], p.vDevY[0], p.vDevY[1],
                            p.vDevY[2], fov, p.width, p.height, ox, oy})) {
    // The empty text is the failure signal that WriteVREDCameraFile tests for.
    return {};
  }
  return text;
}

// ---- reading ----

char16_t Lower(char16_t c) {
  // Only the ASCII letters change, so the result does not depend on the locale.
  return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (Lower(static_cast<char16_t>(a[k])) != Lower(static_cast<char16_t>(b[k]))) return false;
  }
  return true;
}

// The XML part of a camera file: after a document type line that names the format, or the
// whole text without one. Empty when the text is no camera file.
std::u16string_view CameraXml(std::u16string_view text) {
  // The word is matched in capitals only; a text without it is handed on whole and left to the
  // parser to judge.
  const size_t doctype = text.find(u"DOCTYPE");
  if (doctype == std::u16string_view::npos) return text;
  size_t at = text.find(u' ', doctype);
  if (at == std::u16string_view::npos) return {};
  while (at < text.size() && text[at] == u' ') ++at;
  // Keeps the four reads below inside the text.
  if (text.size() - at < 4) return {};
  static constexpr char16_t kType[] = u"vred";
  for (size_t k = 0; k < 4; ++k) {
    if (Lower(text[at + k]) != kType[k]) return {};
  }
  // Starting after the four letters steps over the rest of the document type line, so "<!DOCTYPE
  // VRED>\r\n<cameras>" is cut to begin at "<cameras>".
  const size_t start = text.find(u'<', at + 4);
  return start == std::u16string_view::npos ? std::u16string_view() : text.substr(start);
}

// Loads the file's cameras into the document; false when it is no camera file.
bool LoadCameraDocument(const char* path, xml::Document* document) {
  SLWWideTextArray text;
  // The last element is kept out of the view below; a count of at least 1 stops that subtraction
  // from going negative.
  if (LoadTextFile(path, &text) != 1 || text.count < 1) return false;
  const std::u16string_view whole(text.data, static_cast<size_t>(text.count - 1));
  if (whole.size() < 9) return false;
  const std::u16string_view body = CameraXml(whole);
  return !body.empty() && document->LoadXml(body);
}

// The text of a child element: its first child node, when that is text.
std::optional<std::string> ChildText(const xml::Node& camera, std::string_view name) {
  const xml::Node element = camera.SelectSingleNode(name);
  if (!element) return std::nullopt;
  // An empty element, or one that starts with another element, has no leading text node and so
  // counts as having no value.
  const xml::Node first = element.SelectSingleNode("node()");
  if (!first || first.Kind() != xml::NodeKind::kText) return std::nullopt;
  return first.Text();
}

// A number as the C run time reads one from the start of a text (leading blanks and a sign
// allowed), in the C locale whatever the user's locale.
std::optional<double> LeadingNumber(std::string_view text) {
  // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over here;
  // a minus it reads itself.
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  double value = 0.0;
  // Parsing stops at the first character that cannot belong to the number, and what follows is
  // ignored: "1,2,3" gives 1.
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  // The words "inf" and "nan" parse without an error, so they have to be refused separately.
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The integer part as the C run time's integer conversion reads it ("1920.000000" is 1920);
// 0 for a missing value or no digits.
int32_t LeadingInteger(const std::optional<std::string>& text) {
  if (!text) return 0;
  const std::optional<double> value = LeadingNumber(*text);
  // The range is tested before the cast because converting a double that does not fit is
  // undefined. The cast drops the fraction, so values down to just above -2147483649 still fit.
  if (!value || *value >= 2147483648.0 || *value <= -2147483649.0) return 0;
  return static_cast<int32_t>(*value);
}

// n numbers separated by runs of spaces into out (the 4th slot, when there, stays the caller's).
bool ReadNumbers(const std::optional<std::string>& text, int n, double* out) {
  if (!text) return false;
  const std::string_view s = *text;
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      // Each later number is sought behind the next run of spaces: in "0 0 10" the numbers start
      // at 0, 2 and 4. No other separator counts, so "1,2,3" yields its 1 and then fails here.
      at = s.find(' ', at);
      if (at == std::string_view::npos) return false;
      while (at < s.size() && s[at] == ' ') ++at;
    }
    const std::optional<double> value = LeadingNumber(s.substr(at));
    if (!value) return false;
    // Numbers stored before a failure stay in out, so the caller must discard them.
    out[i] = *value;
  }
  return true;
}

bool IsViewpoint(const xml::Node& camera) {
  const std::optional<std::string> type = camera.Attribute("type");
  return type && type->size() <= 63 && EqualsNoCase(*type, "viewpoint");
}

// The camera's name when it fits a 72-character field.
std::optional<std::string> FittingName(const xml::Node& camera) {
  std::optional<std::string> name = camera.Attribute("name");
  // A name that is too long looks the same as a missing one, so such a camera cannot be found even
  // by its exact name.
  if (name && name->size() >= kNameField) return std::nullopt;
  return name;
}

// Both sizes are written even when no filter is asked for, since ReadVREDViewpoint needs them as
// the pose's width and height. The filter works only when width and height are both at least 1; a
// missing sensor element reads as 0.
bool SensorMatches(const xml::Node& camera, int32_t width, int32_t height, int32_t* sensorW,
                   int32_t* sensorH) {
  *sensorW = LeadingInteger(ChildText(camera, "sensorWidth"));
  *sensorH = LeadingInteger(ChildText(camera, "sensorHeight"));
  if (width < 1 || height < 1) return true;
  return *sensorW == width && *sensorH == height;
}

void Normalise(double* v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Leaves a vector of almost no length as it is, which avoids a division by zero.
  if (length <= kTiny) return;
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

// The look-at pose of a viewpoint camera; false when a value is missing or malformed.
bool ReadPose(const xml::Node& camera, double width, double height, SLWPoseRecord* pose) {
  // ReadNumbers fills three slots only, so the fourth is set here.
  pose->vEyePoint[3] = pose->vViewDir[3] = pose->vDevY[3] = 1.0;
  if (!ReadNumbers(ChildText(camera, "from"), 3, pose->vEyePoint) ||
      !ReadNumbers(ChildText(camera, "at"), 3, pose->vViewDir) ||
      !ReadNumbers(ChildText(camera, "up"), 3, pose->vDevY)) {
    return false;
  }
  const std::optional<std::string> fovText = ChildText(camera, "fov");
  // A missing angle becomes 0 and is refused by the next test, just like a malformed one.
  const std::optional<double> fov = fovText ? LeadingNumber(*fovText) : 0.0;
  if (!fov || *fov <= kTiny) return false;
  const int32_t fovMode = LeadingInteger(ChildText(camera, "fovMode"));
  double offset[2];
  if (!ReadNumbers(ChildText(camera, "principalPointOffset"), 2, offset)) return false;

  pose->width = width;
  pose->height = height;
  // With fovMode 0, also the value for a missing element, the angle spans the width; with another
  // mode it spans the height. At 90 degrees t is 2, which for 1920 x 1080 in mode 0 gives 2 by
  // 1.125. Width and height must be positive, which the caller has checked.
  const double t = 2.0 * std::tan(*fov * 0.5 * kRadiansPerDegree);
  pose->vViewSize[0] = fovMode == 0 ? t : t * width / height;
  pose->vViewSize[1] = fovMode == 0 ? t * height / width : t;
  pose->vCenter[0] = offset[0] / width + 0.5;
  pose->vCenter[1] = offset[1] / height + 0.5;
  Normalise(pose->vDevY);
  const double axis[3] = {pose->vViewDir[0] - pose->vEyePoint[0],
                          pose->vViewDir[1] - pose->vEyePoint[1],
                          pose->vViewDir[2] - pose->vEyePoint[2]};
  const double origin[4] = {0.0, 0.0, 0.0, 1.0};
  // The x axis is the up vector turned about the line from eye to look-at point: for the axis (0,
  // 0, -10) and up (0, 1, 0) it is +x. Its length is set to 1 afterwards.
  RotateAboutAxis(axis, pose->vDevX, pose->vDevY, origin, 1.0, 0.0);
  Normalise(pose->vDevX);
  pose->bCalcParam = 0;
  pose->typ = 0;
  pose->bValid = 1;
  // Tells users of the record that vViewDir holds the look-at point and not a direction.
  pose->bFixLookAt = 1;
  return true;
}

int Fail(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
  return 0;
}

}  // namespace

int WriteVREDCameraFile(const char* name, const SLWPoseRecord* pose, const char* path) {
  // An unusable pose is turned away before the file is opened, so an existing file at the path
  // survives.
  if (path == nullptr || pose == nullptr || pose->bValid == 0) return 0;
  const std::string text = FormatCameraFile(name, *pose);
  if (text.empty()) return 0;
  AtomicFile file(path);
  if (file.stream() == nullptr ||
      std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
    return 0;
  }
  return file.Commit() ? 1 : 0;
}

int ReadVREDViewpoint(const char* path, SLWPoseRecord* pose, const char* name, int32_t width,
                      int32_t height, int32_t* error) {
  // Clearing comes before the argument checks, so a refused request also leaves bValid at 0 and no
  // values of an earlier read.
  if (pose != nullptr) std::memset(pose, 0, sizeof *pose);
  if (pose == nullptr || path == nullptr || path[0] == 0 || name == nullptr || name[0] == 0) {
    return Fail(error, kErrBadRequest);
  }
  try {
    xml::Document document;
    if (!LoadCameraDocument(path, &document)) return Fail(error, kErrFileReadFailed);
    for (const xml::Node& camera : document.SelectNodes("cameras/camera")) {
      int32_t sensorW = 0, sensorH = 0;
      const std::optional<std::string> cameraName = FittingName(camera);
      // The first match in file order wins, and the name is compared with its case. The sizes must
      // be positive because ReadPose divides by them.
      if (!IsViewpoint(camera) || !cameraName || *cameraName != name ||
          !SensorMatches(camera, width, height, &sensorW, &sensorH) || sensorW <= 0 ||
          sensorH <= 0) {
        continue;
      }
      // A malformed match ends the search; a later camera of the same name is not tried. The
      // record is cleared again because some values may already be in it.
      if (!ReadPose(camera, sensorW, sensorH, pose)) {
        std::memset(pose, 0, sizeof *pose);
        return Fail(error, kErrCopyOrReadFailed);
      }
      if (error != nullptr) *error = 0;
      return 1;
    }
  } catch (const xml::DomError&) {
    return Fail(error, kErrFileReadFailed);
  }
  return Fail(error, kErrNotFound);
}

int ListVREDViewpoints(int32_t* error, SLWUMA_GUICtrlData* block, const char* path, int32_t width,
                       int32_t height) {
  if (block == nullptr || path == nullptr || path[0] == 0) return Fail(error, kErrBadRequest);
  if (CreateGUICtrlInitBuffer(block, kNameListType, nullptr, 0) != 1) {
    FreeGUICtrlData(block);
    return Fail(error, kErrArrayGrowFailed);
  }
  try {
    xml::Document document;
    if (!LoadCameraDocument(path, &document)) return Fail(error, kErrFileReadFailed);
    const xml::NodeList cameras = document.SelectNodes("cameras/camera");
    if (cameras.empty()) return Fail(error, 1);
    // Room is made for every camera element, also those filtered out below, so the slots cannot
    // run past the buffer: six cameras take 432 bytes.
    const size_t bytes = cameras.size() * kNameField;
    if (bytes > UINT32_MAX || CreateGUICtrlWorkBuffer(block, uint32_t(bytes), nullptr) != 1) {
      return Fail(error, kErrArrayGrowFailed);
    }
    std::memset(block->workBuffer, 0, bytes);
    int32_t count = 0;
    for (const xml::Node& camera : cameras) {
      int32_t sensorW = 0, sensorH = 0;
      if (!IsViewpoint(camera) || !SensorMatches(camera, width, height, &sensorW, &sensorH)) {
        continue;
      }
      // Seen as an array of 72 characters, the slot carries its own length into StoreFixedText.
      char(&slot)[kNameField] =
          *reinterpret_cast<char(*)[kNameField]>(block->workBuffer + count * kNameField);
      const std::string name = camera.Attribute("name").value_or("");
      // The count moves on only for a stored, non-empty name, so the slot of a refused camera is
      // used again by the next one and the list has no gaps.
      if (StoreFixedText(slot, name) && !name.empty()) ++count;
    }
    std::memcpy(block->initBuffer + kNameCountOffset, &count, sizeof count);
  } catch (const xml::DomError&) {
    return Fail(error, kErrFileReadFailed);
  }
  if (error != nullptr) *error = 0;
  return 1;
}

}  // namespace lw
