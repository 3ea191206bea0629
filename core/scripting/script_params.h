#pragma once
// The parameter records that script tasks carry in their child elements, and their validity
// rules: device references and the presenter's source and target, file transfers, 3D models
// and their treatment, single-client calibrations, file tasks and exports. The readers are
// members of the script node (xml_script_parser.h) and read the node's own child elements, so
// the host hands them the task or the define the task uses.
//
// The readers answer usable or not (1 or 0) and never report an error number; an 8-bit text
// that had to be cut keeps the cut text but never counts as given.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/scripting/script_keywords.h"
#include "core/scripting/xml_script_parser.h"

namespace lw {

struct SLWSWS_ScriptDeviceRef {
  int32_t tDevice = kScriptDeviceNone;  // sd 0, file 1, camera 2, dc 3, sc 4
  char16_t name[72] = {};
  char ip[72] = {};
  char file[260] = {};
  char externVar[72] = {};  // attribute `extern`: a variable $name$...$ of an installation file

  void Reset() { *this = SLWSWS_ScriptDeviceRef{}; }
};

struct SLWSWS_ScriptSourceTarget {
  int32_t sourceDevice = kScriptDeviceNone;
  char16_t sourceName[72] = {};
  char sourceFile[260] = {};
  int32_t targetDevice = kScriptDeviceNone;
  char16_t targetName[72] = {};
  char targetIp[72] = {};
  char externVar[72] = {};  // `param` `extern`

  void Reset() { *this = SLWSWS_ScriptSourceTarget{}; }
};

struct SLWSWS_ScriptFilePair {
  char fromFile[260] = {};
  char toFile[260] = {};

  void Reset() { *this = SLWSWS_ScriptFilePair{}; }
};

using ScriptDeviceList = SLWArray<SLWSWS_ScriptDeviceRef>;

// True when the text is longer than two characters and begins and ends with "$".
bool IsScriptVariable(const char* text, size_t length);

// Resets the record and reads the element's own attributes; IsValidDeviceRef. 0 for no element.
int ReadDeviceRef(SLWSWS_ScriptDeviceRef* record, const lwos::xml::Node& element);
// A variable is always valid; else file needs a file and sd, camera, dc and sc a name.
int IsValidDeviceRef(const SLWSWS_ScriptDeviceRef& record);
// A variable is always valid; else a source sd or camera with a name or file with a file, and
// a target sd, dc or sc with a name.
int IsValidSourceTarget(const SLWSWS_ScriptSourceTarget& record);

// 3D model behind a content space (`param` of a create task of type cntspace).
inline constexpr int32_t kCullNone = 1;
inline constexpr int32_t kCullCw = 2;
inline constexpr int32_t kCullCcw = 3;

struct SLWSWS_ScriptModelParam {
  char modelFile[260] = {};
  char matrixFile[260] = {};
  char matrixNode[72] = {};
  int32_t cntSpaceW = 0;
  int32_t cntSpaceH = 0;
  int32_t cullMode = 0;  // 0 not given, none 1, cw 2, ccw 3
  float posScale[3] = {1.0f, 1.0f, 1.0f};
  float translate[3] = {};
  float rotate[3] = {};
  int32_t bVolatileModel = 0;
  int32_t bSuppressRootTrans = 0;
  int32_t bTransposeTransMat = 0;

  void Reset() { *this = SLWSWS_ScriptModelParam{}; }
};

struct SLWSWS_ScriptModelTreatParam {
  char file[260] = {};
  char model[72] = {};
  char externAssigns[72] = {};
  int32_t tMethod = 0;  // "static model" 0, "dynamic marker" 1
  int32_t bUseModelCntSpace = 0;
  int32_t bUseDisplMap = 0;
  int32_t bGenP2WMap = 0;
  int32_t bFillSmallMeshHoles = 0;
  int32_t bSplitLargeMeshes = 0;
  int32_t bPostProcessBlending = 0;
  int32_t bAutoObserverConversion = 0;
  int32_t bUseCurrPrjMask = 0;
  int32_t bFillSmall3DMeshHoles = 0;
  int32_t qSmallHoleContourMax = 0;
  int32_t qSmallHoleSearchSz = 0;
  int32_t smallHoleAngle = 0;

  void Reset() { *this = SLWSWS_ScriptModelTreatParam{}; }
  // The nine flags as the treatment's option word.
  uint32_t OptionBits() const;
};

// fGiven bits of the calibration record.
inline constexpr int32_t kCalibGivenArrangement = 0x001;
inline constexpr int32_t kCalibGivenCamSpaceConvert = 0x002;
inline constexpr int32_t kCalibGivenContentRatio = 0x004;
inline constexpr int32_t kCalibGivenScanSize = 0x008;
inline constexpr int32_t kCalibGivenLinearizeSize = 0x010;
inline constexpr int32_t kCalibGivenOptions = 0x020;
inline constexpr int32_t kCalibGivenAWBCamera = 0x040;
inline constexpr int32_t kCalibGivenVignetteFilter = 0x080;
inline constexpr int32_t kCalibGivenFileName = 0x100;
inline constexpr int32_t kCalibGivenCalibName = 0x200;

struct SLWSWS_ScriptCalibParam {
  int32_t tCalib = kScriptCalibMethodNone;
  int32_t fGiven = 0;
  int32_t tArrangement = 0;
  int32_t tCamSpaceConvert = 0;
  float contentRatio = 0.0f;
  float geometricScanSize = 0.0f;
  float blendingLinearizeSz = 0.0f;
  uint32_t fOptions = 0;
  uint32_t fOptionsGiven = 0;
  int32_t bAWBCamera = 0;
  int32_t bVignetteFilter = 0;
  char fileName[260] = {};
  char16_t calibName[128] = {};
  ScriptDeviceList displays;
  ScriptDeviceList cameras;

  SLWSWS_ScriptCalibParam();
  // Fields as constructed, both lists emptied and their storage freed.
  void Reset();
};

// Validates and corrects a calibration record: a method outside 0..9 refuses it; a given
// arrangement outside 0..3 becomes grid (1), a camera-space conversion outside 0..1 becomes 0,
// a content ratio below 1e-7 becomes 0, a scan size below 0.1 becomes 0.1, a linearisation size
// below 1e-7 becomes 0.
int CheckCalibParam(SLWSWS_ScriptCalibParam* record);

struct SLWSWS_ScriptFileParam {
  char file[260] = {};
  char tMethod[72] = {};
  char model[72] = {};
  char fParam[260] = {};
  char duration[72] = {};  // whole milliseconds for a sleep task

  void Reset() { *this = SLWSWS_ScriptFileParam{}; }
};

// fGiven bits of the export record.
inline constexpr int32_t kExportGivenPath = 0x01;
inline constexpr int32_t kExportGivenName = 0x02;
inline constexpr int32_t kExportGivenContentSpace = 0x04;
inline constexpr int32_t kExportGivenTemplate = 0x08;
inline constexpr int32_t kExportGivenGrid = 0x10;
inline constexpr int32_t kExportGivenEyePoint = 0x20;
inline constexpr int32_t kExportGivenParam0 = 0x40;
inline constexpr int32_t kExportGivenParam1 = 0x80;

struct SLWSWS_ScriptExportParam {
  int32_t tConvert = 0;  // 1..23, 0 unknown
  int32_t fGiven = 0;
  uint32_t fOptions = 0;
  uint32_t fOptionsGiven = 0;
  char path[260] = {};  // the destination folder, ending with its separator
  char name[260] = {};  // a file name without folder
  char customContentSpace[72] = {};
  char templateFile[260] = {};
  uint32_t gridRows = 0;
  uint32_t gridColumns = 0;
  float eyePoint[3] = {};
  float param0[4] = {};
  float param1[4] = {};
  ScriptDeviceList displays;

  SLWSWS_ScriptExportParam();
  void Reset();
};

// A display list that is not empty and a file export (1..7); conversions fail.
int IsValidExportParam(const SLWSWS_ScriptExportParam& record);

}  // namespace lw
