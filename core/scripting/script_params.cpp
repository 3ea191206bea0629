/*
 * Reads the parameters of script tasks from XML into fixed-size records and decides whether they
 * can be used. Each reader resets its record, picks the child elements it knows, converts their
 * attributes with the small helpers at the top and returns 1 or 0. Attributes that are missing or
 * do not convert mostly leave the reset value in place. What the script really gave is remembered
 * either in bit masks inside the record or in a local count that only decides the result. The
 * validity checks at the end work on the filled records alone and need no XML.
 */
#include "core/scripting/script_params.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace lw {
namespace {

using lwos::xml::Node;

struct FlagBit {
  const char* attribute;
  uint32_t bit;
};

// The bits are not consecutive and do not follow from the place in the table, so a new flag needs
// its value chosen explicitly.
constexpr FlagBit kCalibFlags[] = {
    {"bHQBlending", 0x8},           {"bContourBlending", 0x10},
    {"bAdditionalLNS", 0x20},       {"bOutsideCamView", 0x40},
    {"bFillAbsentBubbles", 0x80},   {"bCntBasedManualMP", 0x100},
    {"bFixLinePattern", 0x200},     {"bExtLoD0", 0x2000},
    {"bRegulariseLNS", 0x4000},     {"bCalcDisplayPose", 0x10000},
    {"bSavePartialCalib", 0x20000}, {"bSetDisplayMask", 0x40000},
    {"bP2WAvailable", 0x80000},     {"bAutoCntSpaceConvert", 0x100000},
};

// These bits belong to the export record only. The same value has another meaning in the
// calibration table: 0x8 is bNoBlend here and bHQBlending there.
constexpr FlagBit kExportFlags[] = {
    {"bNoVC", 0x2},
    {"bNoGeom", 0x4},
    {"bNoBlend", 0x8},
    {"bNoMask", 0x10},
    {"bSplitDisplays", 0x20},
    {"bExactFileName", 0x100},
    {"bScaleSplitDisplays", 0x400},
    {"b3D", 0x800},
    {"bToMaster", 0x1000},
    {"bVirtualContentRect", 0x2000},
    {"bBlankUnused", 0x4000},
    {"bExtendedDefFile", 0x8000},
};

// Each flag that converts sets its bit in given and, when nonzero, in values.
template <size_t N>
void ReadFlags(const Node& param, const FlagBit (&flags)[N], uint32_t* values, uint32_t* given) {
  for (const FlagBit& flag : flags) {
    // Keeping two masks tells an explicit 0 from a missing attribute: a bNoVC of 0 sets 0x2 in
    // given only, a bNoVC of 1 sets it in both, and without the attribute neither changes. Bits
    // are only ever added, so the caller must have cleared both masks.
    if (const std::optional<int32_t> value = ScriptInt(param, flag.attribute)) {
      *given |= flag.bit;
      if (*value != 0) *values |= flag.bit;
    }
  }
}

// A flag or integer that converts; counts it.
bool ReadInt(const Node& element, const char* name, int32_t* field, int* count) {
  const std::optional<int32_t> value = ScriptInt(element, name);
  // The field keeps its value, so defaults set by Reset survive a missing or unreadable attribute.
  // A value of 0 does count as given.
  if (!value) return false;
  *field = *value;
  ++*count;
  return true;
}

// An integer kept only when above 0.
void ReadPositive(const Node& element, const char* name, int32_t* field, int* count) {
  const std::optional<int32_t> value = ScriptInt(element, name);
  // Zero and negative values are treated like a missing attribute: the default stays and nothing
  // is counted.
  if (value && *value > 0) {
    *field = *value;
    ++*count;
  }
}

template <size_t N>
void ReadCountedText(const Node& element, const char* name, char (&field)[N], int* count) {
  // The result of the read alone decides; unlike in ReadGivenText, the content of the field is not
  // looked at.
  if (ReadScriptText(element, name, field) == TextRead::kComplete) ++*count;
}

// The components in order; stops at the first that is missing or does not convert. True when
// all were read.
bool ReadComponents(const Node& element, const char* const* names, float* values, size_t n) {
  if (element.IsEmpty()) return false;
  for (size_t k = 0; k < n; ++k) {
    // Components read before a failure stay written: with X and Y but no Z, two values are stored
    // and the result is false. The values therefore count only when the caller has set the
    // matching given bit.
    const std::optional<float> value = ScriptFloat(element, names[k]);
    if (!value) return false;
    values[k] = *value;
  }
  return true;
}

// 8-bit text fields that were read as given (complete and not empty).
template <size_t N>
bool ReadGivenText(const Node& element, const char* name, char (&field)[N]) {
  return ReadScriptText(element, name, field) == TextRead::kComplete && field[0] != 0;
}

// Fills a device list from every child of that name; 0 (list emptied) at the first invalid one.
int ReadDeviceList(const Node& element, const char* name, ScriptDeviceList* list) {
  const lwos::xml::NodeList children = element.SelectNodes(name);
  // Having no such children is no error: the list stays as it was and the result is 1. Whether a
  // device is needed is decided later; IsValidExportParam asks for a display, CheckCalibParam does
  // not.
  if (!children.empty() && list->Reserve(static_cast<uint32_t>(children.size()) + 1) == 0) return 0;
  for (const Node& child : children) {
    SLWSWS_ScriptDeviceRef* device = list->AddNew();
    if (device == nullptr || ReadDeviceRef(device, child) == 0) {
      list->Reserve(0, false);
      return 0;
    }
  }
  return 1;
}

}  // namespace

// Tells whether the text is a variable, which is enclosed in dollar signs. The length must be
// above 2 so that at least one character stands between them: "$a$" is a variable, "$$" is not.
// Only the two ends are looked at.
bool IsScriptVariable(const char* text, size_t length) {
  return text != nullptr && length > 2 && text[0] == '$' && text[length - 1] == '$';
}

namespace {
bool HoldsVariable(const char* text) {
  return IsScriptVariable(text, std::strlen(text));
}
}  // namespace

int ReadDeviceRef(SLWSWS_ScriptDeviceRef* record, const Node& element) {
  if (record == nullptr) return 0;
  record->Reset();
  if (element.IsEmpty()) return 0;
  // An unknown kind such as "monitor" becomes 5, which IsValidDeviceRef refuses unless the extern
  // text holds a variable.
  if (const std::optional<std::string> kind = element.Attribute("tDevice")) {
    record->tDevice = LookupDeviceKind(*kind);
  }
  // Texts that do not fit name nothing.
  if (ReadScriptWideText(element, "name", record->name) != TextRead::kComplete) {
    record->name[0] = 0;
  }
  // A shortened address, path or variable could name something else, so it is emptied and the
  // check at the end sees it as missing.
  if (ReadScriptText(element, "ip", record->ip) == TextRead::kCut) record->ip[0] = 0;
  if (ReadScriptText(element, "file", record->file) == TextRead::kCut) record->file[0] = 0;
  if (ReadScriptText(element, "extern", record->externVar) == TextRead::kCut) {
    record->externVar[0] = 0;
  }
  return IsValidDeviceRef(*record);
}

int IsValidDeviceRef(const SLWSWS_ScriptDeviceRef& record) {
  // A variable is enough by itself; the kind and the names are then not checked at all.
  if (HoldsVariable(record.externVar)) return 1;
  if (record.tDevice < 0 || record.tDevice > 4) return 0;
  // Kind 1 is identified by its file, the other kinds by their name.
  if (record.tDevice == 1) return record.file[0] != 0 ? 1 : 0;
  return record.name[0] != 0 ? 1 : 0;
}

// Checks a source and target pair, where the two sides accept different kinds. A source must be 0
// or 2 with a name, or 1 with a file; a target must be 0, 3 or 4 with a name. A camera (2) to a DC
// (3) passes when both are named, while the reverse fails in the default branch. The target
// address is not required.
int IsValidSourceTarget(const SLWSWS_ScriptSourceTarget& record) {
  if (HoldsVariable(record.externVar)) return 1;
  if (record.sourceDevice < 0 || record.sourceDevice > 4) return 0;
  if (record.targetDevice < 0 || record.targetDevice > 4) return 0;
  switch (record.sourceDevice) {
    case 0:
    case 2:
      if (record.sourceName[0] == 0) return 0;
      break;
    case 1:
      if (record.sourceFile[0] == 0) return 0;
      break;
    default:
      return 0;
  }
  if (record.targetDevice == 1 || record.targetDevice == 2) return 0;
  return record.targetName[0] != 0 ? 1 : 0;
}

// Packs the separate flags into one word. Any nonzero value sets its bit, so with only
// bUseDisplMap and bSplitLargeMeshes set the result is 0x002 | 0x020 = 0x022.
uint32_t SLWSWS_ScriptModelTreatParam::OptionBits() const {
  uint32_t bits = 0;
  const std::pair<int32_t, uint32_t> flags[] = {
      {bUseModelCntSpace, 0x001},
      {bUseDisplMap, 0x002},
      {bGenP2WMap, 0x004},
      {bUseCurrPrjMask, 0x008},
      {bFillSmallMeshHoles, 0x010},
      {bSplitLargeMeshes, 0x020},
      {bPostProcessBlending, 0x040},
      {bAutoObserverConversion, 0x080},
      {bFillSmall3DMeshHoles, 0x100},
  };
  for (const auto& [value, bit] : flags) {
    if (value != 0) bits |= bit;
  }
  return bits;
}

SLWSWS_ScriptCalibParam::SLWSWS_ScriptCalibParam() {
  // The lists are initialised before Reset or ReadDeviceList can call Reserve on them.
  displays.Init();
  cameras.Init();
}

void SLWSWS_ScriptCalibParam::Reset() {
  // The method needs its own none value because 0 is a real method, "singlemanual".
  tCalib = kScriptCalibMethodNone;
  fGiven = tArrangement = tCamSpaceConvert = 0;
  contentRatio = geometricScanSize = blendingLinearizeSz = 0.0f;
  fOptions = fOptionsGiven = 0;
  bAWBCamera = bVignetteFilter = 0;
  std::memset(fileName, 0, sizeof(fileName));
  std::memset(calibName, 0, sizeof(calibName));
  displays.Reserve(0, false);
  cameras.Reserve(0, false);
}

// Checks a calibration record and repairs what it can. Only a null record or a method outside 0 to
// 9 makes it fail; other values out of range are replaced in place. Values that were not given are
// left alone, and the given bits stay set after a repair.
int CheckCalibParam(SLWSWS_ScriptCalibParam* record) {
  constexpr float kMinimum = 0.0000001f;
  if (record == nullptr || record->tCalib < 0 || record->tCalib > 9) return 0;
  const int32_t given = record->fGiven;
  // An arrangement of "diagonal" arrives here as 4 and becomes 1.
  if ((given & kCalibGivenArrangement) != 0 &&
      (record->tArrangement < 0 || record->tArrangement > 3)) {
    record->tArrangement = 1;
  }
  if ((given & kCalibGivenCamSpaceConvert) != 0 &&
      (record->tCamSpaceConvert < 0 || record->tCamSpaceConvert > 1)) {
    record->tCamSpaceConvert = 0;
  }
  // Anything below the tiny minimum, negative values included, becomes exactly 0, so later code
  // can compare with 0.
  if ((given & kCalibGivenContentRatio) != 0 && record->contentRatio < kMinimum) {
    record->contentRatio = 0.0f;
  }
  // A given size is raised to at least 0.1, while one that was not given stays at the 0 from
  // Reset.
  if ((given & kCalibGivenScanSize) != 0 && record->geometricScanSize < 0.1f) {
    record->geometricScanSize = 0.1f;
  }
  if ((given & kCalibGivenLinearizeSize) != 0 && record->blendingLinearizeSz < kMinimum) {
    record->blendingLinearizeSz = 0.0f;
  }
  return 1;
}

SLWSWS_ScriptExportParam::SLWSWS_ScriptExportParam() {
  displays.Init();
}

void SLWSWS_ScriptExportParam::Reset() {
  // Here 0 can stand for no conversion, since IsValidExportParam accepts only 1 and above.
  tConvert = fGiven = 0;
  fOptions = fOptionsGiven = 0;
  std::memset(path, 0, sizeof(path));
  std::memset(name, 0, sizeof(name));
  std::memset(customContentSpace, 0, sizeof(customContentSpace));
  std::memset(templateFile, 0, sizeof(templateFile));
  gridRows = gridColumns = 0;
  std::fill(std::begin(eyePoint), std::end(eyePoint), 0.0f);
  std::fill(std::begin(param0), std::end(param0), 0.0f);
  std::fill(std::begin(param1), std::end(param1), 0.0f);
  displays.Reserve(0, false);
}

int IsValidExportParam(const SLWSWS_ScriptExportParam& record) {
  // The lookup knows more kinds than can be exported: "MPCDI V1" is 7 and passes, "limit mapping
  // conversion" is 23 and is refused.
  return record.displays.count > 0 && record.tConvert >= 1 && record.tConvert <= 7 ? 1 : 0;
}

}  // namespace lw

namespace LWRunTimeEnvironement {

using lw::ReadComponents;
using lw::ReadCountedText;
using lw::ReadDeviceList;
using lw::ReadFlags;
using lw::ReadGivenText;
using lw::ReadInt;
using lw::ReadPositive;
using lw::ReadScriptText;
using lw::ScriptInt;
using lw::TextRead;
using lwos::xml::Node;

// Reads the source and target children and, from the param child, an optional variable. A missing
// child is not an error at once: its fields stay as reset, and IsValidSourceTarget decides with
// the whole record, because a variable can replace both sides.
int CLWSWS_XmlScriptNode::ReadSourceTarget(lw::SLWSWS_ScriptSourceTarget* record) const {
  if (record == nullptr) return 0;
  record->Reset();
  if (element_.IsEmpty()) return 0;
  auto readKind = [](const Node& element, int32_t* kind) {
    if (const std::optional<std::string> text = element.Attribute("tDevice")) {
      *kind = lw::LookupDeviceKind(*text);
    }
  };
  auto readName = [](const Node& element, char16_t(&field)[72]) {
    // A name that was cut is emptied, so it fails the check rather than pointing to another
    // device.
    if (lw::ReadScriptWideText(element, "name", field) != TextRead::kComplete) field[0] = 0;
  };
  if (const Node source = element_.SelectSingleNode("source")) {
    readKind(source, &record->sourceDevice);
    readName(source, record->sourceName);
    if (ReadScriptText(source, "file", record->sourceFile) == TextRead::kCut) {
      record->sourceFile[0] = 0;
    }
  }
  if (const Node target = element_.SelectSingleNode("target")) {
    readKind(target, &record->targetDevice);
    readName(target, record->targetName);
    if (ReadScriptText(target, "ip", record->targetIp) == TextRead::kCut) record->targetIp[0] = 0;
  }
  if (const Node param = element_.SelectSingleNode("param")) {
    // The variable belongs to the pair as a whole and is read from param, not from the source or
    // target element.
    if (ReadScriptText(param, "extern", record->externVar) == TextRead::kCut) {
      record->externVar[0] = 0;
    }
  }
  return lw::IsValidSourceTarget(*record);
}

int CLWSWS_XmlScriptNode::ReadFilePair(lw::SLWSWS_ScriptFilePair* record) const {
  if (record == nullptr) return 0;
  record->Reset();
  if (element_.IsEmpty()) return 0;
  auto readFile = [this](const char* child, char(&field)[260]) {
    const Node element = element_.SelectSingleNode(child);
    // Emptying a cut path makes the final check fail, since both files are needed.
    if (element && ReadScriptText(element, "file", field) == TextRead::kCut) field[0] = 0;
  };
  readFile("from", record->fromFile);
  readFile("to", record->toFile);
  return record->fromFile[0] != 0 && record->toFile[0] != 0 ? 1 : 0;
}

int CLWSWS_XmlScriptNode::ReadModelParam(lw::SLWSWS_ScriptModelParam* record) const {
  if (record == nullptr) return 0;
  record->Reset();
  const Node param = element_ ? element_.SelectSingleNode("param") : Node();
  if (!param) return 0;
  int count = 0;
  ReadCountedText(param, "modelFile", record->modelFile, &count);
  ReadCountedText(param, "matrixFile", record->matrixFile, &count);
  ReadCountedText(param, "matrixNode", record->matrixNode, &count);
  ReadPositive(param, "cntSpaceW", &record->cntSpaceW, &count);
  ReadPositive(param, "cntSpaceH", &record->cntSpaceH, &count);
  // The cull mode counts whether or not it is given, so every `param` element is usable.
  if (const std::optional<std::string> cull = param.Attribute("cullMode")) {
    // A cull mode that is none of the three words leaves the reset value.
    if (lw::EqualsKeyword(*cull, "none")) record->cullMode = lw::kCullNone;
    if (lw::EqualsKeyword(*cull, "cw")) record->cullMode = lw::kCullCw;
    if (lw::EqualsKeyword(*cull, "ccw")) record->cullMode = lw::kCullCcw;
  }
  ++count;
  const char* const kAxes[3] = {"X", "Y", "Z"};
  for (int axis = 0; axis < 3; ++axis) {
    // Attribute names are put together from prefix and axis, such as posScaleX or rotateZ. Each is
    // read on its own, so one bad number leaves only that axis at its default.
    const std::pair<const char*, float*> floats[] = {{"posScale", &record->posScale[axis]},
                                                     {"translate", &record->translate[axis]},
                                                     {"rotate", &record->rotate[axis]}};
    for (const auto& [prefix, field] : floats) {
      if (const std::optional<float> value =
              lw::ScriptFloat(param, std::string(prefix) + kAxes[axis])) {
        *field = *value;
        ++count;
      }
    }
  }
  ReadInt(param, "bVolatileModel", &record->bVolatileModel, &count);
  ReadInt(param, "bSuppressRootTrans", &record->bSuppressRootTrans, &count);
  ReadInt(param, "bTransposeTransMat", &record->bTransposeTransMat, &count);
  return count > 0 ? 1 : 0;
}

int CLWSWS_XmlScriptNode::ReadModelTreatParam(lw::SLWSWS_ScriptModelTreatParam* record) const {
  if (record == nullptr) return 0;
  record->Reset();
  const Node param = element_ ? element_.SelectSingleNode("param") : Node();
  if (!param) return 0;
  int count = 0;
  ReadCountedText(param, "file", record->file, &count);
  ReadCountedText(param, "model", record->model, &count);
  ReadCountedText(param, "externAssigns", record->externAssigns, &count);
  // An unknown method is neither stored nor counted, so a param holding nothing else is refused at
  // the end.
  if (const std::optional<std::string> method = param.Attribute("tMethod")) {
    if (lw::EqualsKeyword(*method, "static model")) {
      record->tMethod = 0;
      ++count;
    } else if (lw::EqualsKeyword(*method, "dynamic marker")) {
      record->tMethod = 1;
      ++count;
    }
  }
  const std::pair<const char*, int32_t*> flags[] = {
      {"bUseModelCntSpace", &record->bUseModelCntSpace},
      {"bUseDisplMap", &record->bUseDisplMap},
      {"bGenP2WMap", &record->bGenP2WMap},
      {"bFillSmallMeshHoles", &record->bFillSmallMeshHoles},
      {"bSplitLargeMeshes", &record->bSplitLargeMeshes},
      {"bPostProcessBlending", &record->bPostProcessBlending},
      {"bAutoObserverConversion", &record->bAutoObserverConversion},
      {"bUseCurrPrjMask", &record->bUseCurrPrjMask},
      {"bFillSmall3DMeshHoles", &record->bFillSmall3DMeshHoles},
  };
  // An explicit 0 counts as well: a param with nothing but a bUseDisplMap of 0 is accepted.
  for (const auto& [name, field] : flags) ReadInt(param, name, field, &count);
  ReadPositive(param, "qSmallHoleContourMax", &record->qSmallHoleContourMax, &count);
  ReadPositive(param, "qSmallHoleSearchSz", &record->qSmallHoleSearchSz, &count);
  ReadPositive(param, "smallHoleAngle", &record->smallHoleAngle, &count);
  return count > 0 ? 1 : 0;
}

// Reads the displays, cameras and param attributes of a calibration. The given bits are collected
// first and CheckCalibParam runs last, because it repairs only values whose bit is set.
int CLWSWS_XmlScriptNode::ReadCalibParam(lw::SLWSWS_ScriptCalibParam* record) const {
  if (record == nullptr) return 0;
  record->Reset();
  if (element_.IsEmpty()) return 0;
  // One invalid device drops the whole record, so a caller never sees displays without the cameras
  // that failed.
  if (ReadDeviceList(element_, "display", &record->displays) == 0 ||
      ReadDeviceList(element_, "camera", &record->cameras) == 0) {
    record->Reset();
    return 0;
  }
  if (const Node param = element_.SelectSingleNode("param")) {
    if (const std::optional<std::string> method = param.Attribute("tCalib")) {
      record->tCalib = lw::LookupCalibMethod(*method);
    }
    if (const std::optional<std::string> text = param.Attribute("tArrangement")) {
      record->tArrangement = lw::LookupArrangement(*text);
      // The bit records that the attribute exists, even if its word is unknown; the check at the
      // end then replaces the value.
      record->fGiven |= lw::kCalibGivenArrangement;
    }
    if (const std::optional<std::string> text = param.Attribute("tCamSpaceConvert")) {
      record->tCamSpaceConvert = lw::IsSrcToDst(*text);
      record->fGiven |= lw::kCalibGivenCamSpaceConvert;
    }
    if (const std::optional<std::string> text = param.Attribute("contentRatio")) {
      record->contentRatio = lw::ParseContentRatio(text->c_str());
      record->fGiven |= lw::kCalibGivenContentRatio;
    }
    // The text is a local, non-const copy because ParseScanSize writes into it: "0,25" becomes
    // "0.25" and gives 0.2.
    if (std::optional<std::string> text = param.Attribute("geometricScanSize")) {
      record->geometricScanSize = lw::ParseScanSize(text->data());
      record->fGiven |= lw::kCalibGivenScanSize;
    }
    // Presence is tested apart from conversion: "abc" or "-3" still counts as given and stores 0.
    if (param.Attribute("blendingLinearizeSz")) {
      const int32_t size = ScriptInt(param, "blendingLinearizeSz").value_or(0);
      record->blendingLinearizeSz = size > 0 ? static_cast<float>(size) : 0.0f;
      record->fGiven |= lw::kCalibGivenLinearizeSize;
    }
    ReadFlags(param, lw::kCalibFlags, &record->fOptions, &record->fOptionsGiven);
    // One bit stands for all option flags and is set even when each flag given is 0; fOptionsGiven
    // tells which ones they were.
    if (record->fOptionsGiven != 0) record->fGiven |= lw::kCalibGivenOptions;
    if (const std::optional<int32_t> value = ScriptInt(param, "bAWBCamera")) {
      // Any nonzero number is stored as 1.
      record->bAWBCamera = *value != 0 ? 1 : 0;
      record->fGiven |= lw::kCalibGivenAWBCamera;
    }
    if (const std::optional<int32_t> value = ScriptInt(param, "bVignetteFilter")) {
      record->bVignetteFilter = *value != 0 ? 1 : 0;
      record->fGiven |= lw::kCalibGivenVignetteFilter;
    }
    // The calibration name is wide text, so ReadGivenText, which takes 8-bit fields, cannot be
    // used; the test for a complete and non-empty text is repeated here.
    if (lw::ReadScriptWideText(param, "calibName", record->calibName) == TextRead::kComplete &&
        record->calibName[0] != 0) {
      record->fGiven |= lw::kCalibGivenCalibName;
    }
    if (ReadGivenText(param, "fileName", record->fileName)) {
      record->fGiven |= lw::kCalibGivenFileName;
    }
  }
  return lw::CheckCalibParam(record);
}

int CLWSWS_XmlScriptNode::ReadInteractLevel(int32_t* level) const {
  // The level is 0 after a failure but also for "minimal", so the caller must use the return value
  // to tell them apart.
  if (level != nullptr) *level = 0;
  const Node param = element_ ? element_.SelectSingleNode("param") : Node();
  if (!param) return 0;
  const std::optional<std::string> text = param.Attribute("interactLevel");
  return text ? lw::ParseInteractLevel(text->c_str(), level) : 0;
}

// Reads a file task's attributes, all kept as text, even duration and fParam, with no conversion
// here. One that was read completely is enough for success.
int CLWSWS_XmlScriptNode::ReadFileParam(lw::SLWSWS_ScriptFileParam* record) const {
  if (record == nullptr) return 0;
  record->Reset();
  const Node param = element_ ? element_.SelectSingleNode("param") : Node();
  if (!param) return 0;
  int count = 0;
  ReadCountedText(param, "file", record->file, &count);
  ReadCountedText(param, "tMethod", record->tMethod, &count);
  ReadCountedText(param, "model", record->model, &count);
  ReadCountedText(param, "fParam", record->fParam, &count);
  ReadCountedText(param, "duration", record->duration, &count);
  return count > 0 ? 1 : 0;
}

// Reads an export task. Only the displays and the conversion kind decide the result; every other
// part is optional and reported through its given bit, so a bad grid or eye point does not fail
// the task.
int CLWSWS_XmlScriptNode::ReadExportParam(lw::SLWSWS_ScriptExportParam* record) const {
  if (record == nullptr) return 0;
  record->Reset();
  if (element_.IsEmpty()) return 0;
  if (ReadDeviceList(element_, "display", &record->displays) == 0) {
    record->Reset();
    return 0;
  }
  if (const Node param = element_.SelectSingleNode("param")) {
    if (const std::optional<std::string> kind = param.Attribute("tConvert")) {
      record->tConvert = lw::LookupConvertKind(*kind);
    }
    if (ReadGivenText(param, "path", record->path)) {
      // The folder ends with its separator; a path with no room for it counts as not given.
      const size_t length = std::strlen(record->path);
      // The index is valid because ReadGivenText refuses an empty text, so length is at least 1.
      const char last = record->path[length - 1];
      if (last == '/' || last == '\\') {
        record->fGiven |= lw::kExportGivenPath;
      } else if (length + 1 < sizeof(record->path)) {
        // The slash takes the place of the terminator: "out" has length 3, so it goes to path[3]
        // and path[4] ends the text. The bound above keeps that last byte free.
        record->path[length] = '/';
        record->fGiven |= lw::kExportGivenPath;
      }
    }
    // The name is read into a larger buffer first, so a long folder in front of it does not use up
    // the room in the record.
    char work[260];
    if (ReadGivenText(param, "name", work)) {
      const char* name = work;
      // Keeps what follows the last separator of either kind: "a/b/c" gives "c". A text ending in
      // a separator leaves an empty name, which then counts as not given.
      for (const char* c = work; *c != 0; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
      }
      lw::CopyScriptText(name, record->name, sizeof(record->name));
      if (record->name[0] != 0) record->fGiven |= lw::kExportGivenName;
    }
    if (ReadGivenText(param, "customContentSpace", record->customContentSpace)) {
      record->fGiven |= lw::kExportGivenContentSpace;
    }
    if (ReadGivenText(param, "templateFile", record->templateFile)) {
      record->fGiven |= lw::kExportGivenTemplate;
    }
    // No summary bit is set in fGiven here, unlike for calibrations; fOptionsGiven alone shows
    // which flags were present.
    ReadFlags(param, lw::kExportFlags, &record->fOptions, &record->fOptionsGiven);
  }
  if (const Node grid = element_.SelectSingleNode("grid")) {
    record->gridRows = lw::ScriptUInt(grid, "row").value_or(record->gridRows);
    record->gridColumns = lw::ScriptUInt(grid, "col").value_or(record->gridColumns);
    // Both sizes are needed: 4 rows without columns leave gridRows at 4, but the grid does not
    // count as given.
    if (record->gridRows != 0 && record->gridColumns != 0) record->fGiven |= lw::kExportGivenGrid;
  }
  const char* const kComponents[4] = {"X", "Y", "Z", "W"};
  // The eye point uses X, Y and Z only, while param0 and param1 also need W. A missing element
  // comes back empty and ReadComponents returns false for it.
  if (ReadComponents(element_.SelectSingleNode("eyePoint"), kComponents, record->eyePoint, 3)) {
    record->fGiven |= lw::kExportGivenEyePoint;
  }
  if (ReadComponents(element_.SelectSingleNode("param0"), kComponents, record->param0, 4)) {
    record->fGiven |= lw::kExportGivenParam0;
  }
  if (ReadComponents(element_.SelectSingleNode("param1"), kComponents, record->param1, 4)) {
    record->fGiven |= lw::kExportGivenParam1;
  }
  return lw::IsValidExportParam(*record);
}

}  // namespace LWRunTimeEnvironement
