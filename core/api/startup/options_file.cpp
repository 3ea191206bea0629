/*
 * Loads the options file into the process's option records. LoadCoreOptionsFile finds the file
 * through the front-end object, and LoadCoreOptions reads and parses it completely before the
 * first group reader runs, so a parse failure leaves the options untouched. It then walks
 * kOptionGroups in table order, giving each reader its element and one shared SLWOptionsLoad.
 * SLWOptionAttributes turns attribute text into typed values and writes a target after a
 * successful conversion, while ApplyOptionFolder handles the two folder options, where an
 * explicitly set folder wins over the file.
 */
#include "core/api/startup/options_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/api/startup/crash_handling.h"
#include "core/api/startup/debug_process_options.h"
#include "core/api/startup/device_network_options.h"
#include "core/api/startup/frontend_object.h"
#include "core/api/startup/runtime_options.h"
#include "core/runtime/files/atomic_file.h"
#include "platform/os/message_box.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"
#include "platform/xml/variant.h"

namespace lw {
namespace {

constexpr char kOptionsFileName[] = "Lumacore.ini";
constexpr size_t kFolderSize = 260;
// An options file is a few kilobytes: anything beyond this is no options file.
constexpr uint64_t kMaxOptionsFileBytes = uint64_t{4} << 20;

// The box names the fixed file name, whatever path was loaded.
void ShowParseError(const lwos::xml::Document& document) {
  const std::string text = document.LoadError() + " at " + kOptionsFileName + " at line " +
                           std::to_string(document.LoadErrorLine()) + "\n" +
                           document.LoadErrorSourceText();
  lwos::MessageBox(nullptr, text, "Error", lwos::MB_OK | lwos::MB_ICONERROR);
}

}  // namespace

// --- attribute conversions -------------------------------------------------------------------

std::optional<std::string> SLWOptionAttributes::Value(const char* key) const {
  // A missing element, a missing attribute and an empty text all become nullopt here, so the
  // getters built on this treat the three alike and leave the caller's value standing.
  if (element_.IsEmpty()) return std::nullopt;
  std::optional<std::string> text = element_.Attribute(key);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

bool SLWOptionAttributes::Int(const char* key, int32_t* value) const {
  const std::optional<std::string> text = Value(key);
  if (!text) return false;
  const std::optional<int32_t> number = lwos::xml::ToInt32(*text);
  if (!number) return false;
  *value = *number;
  return true;
}

bool SLWOptionAttributes::UInt16(const char* key, uint16_t* value) const {
  uint32_t wide = 0;
  // Read at 32 bits first so that the range can be tested: 70000 is refused, where a plain cast
  // would store 4464.
  if (!UInt32(key, &wide) || wide > 0xFFFFu) return false;
  *value = static_cast<uint16_t>(wide);
  return true;
}

bool SLWOptionAttributes::UInt32(const char* key, uint32_t* value) const {
  const std::optional<std::string> text = Value(key);
  if (!text) return false;
  const std::optional<uint32_t> number = lwos::xml::ToUInt32(*text);
  if (!number) return false;
  *value = *number;
  return true;
}

// Goes through Int, so "-3" gives 1 and "0" gives 0, while a word such as "true" does not convert
// and leaves the value as it was.
bool SLWOptionAttributes::Bool(const char* key, int32_t* value) const {
  int32_t number = 0;
  if (!Int(key, &number)) return false;
  *value = number != 0 ? 1 : 0;
  return true;
}

bool SLWOptionAttributes::Float(const char* key, float* value) const {
  const std::optional<std::string> text = Value(key);
  if (!text) return false;
  const std::optional<float> number = lwos::xml::ToFloat(*text);
  if (!number) return false;
  *value = *number;
  return true;
}

bool SLWOptionAttributes::Double(const char* key, double* value) const {
  const std::optional<std::string> text = Value(key);
  if (!text) return false;
  const std::optional<double> number = lwos::xml::ToDouble(*text);
  if (!number) return false;
  *value = *number;
  return true;
}

bool SLWOptionAttributes::Text(const char* key, std::u16string* value) const {
  const std::optional<std::string> text = Value(key);
  if (!text) return false;
  *value = lwos::Utf8ToUtf16(*text);
  return true;
}

bool SLWOptionAttributes::TextOrEmpty(const char* key, std::u16string* value) const {
  // Asks the element directly, since Value would report an empty text as absent and the two cases
  // must stay apart here.
  if (element_.IsEmpty()) return false;
  const std::optional<std::string> text = element_.Attribute(key);
  if (!text) return false;
  *value = lwos::Utf8ToUtf16(*text);
  return true;
}

// A number outside the range still counts as read: with limits 1 and 10, "25" stores 10 and
// returns true. Text that does not convert returns false and is not replaced by a limit. low must
// not exceed high, as std::clamp requires.
bool SLWOptionAttributes::IntClamped(const char* key, int32_t* value, int32_t low,
                                     int32_t high) const {
  int32_t number = 0;
  if (!Int(key, &number)) return false;
  *value = std::clamp(number, low, high);
  return true;
}

// The one-sided form: with low 1, "-5" stores 1 and "500" stays 500.
bool SLWOptionAttributes::IntAtLeast(const char* key, int32_t* value, int32_t low) const {
  int32_t number = 0;
  if (!Int(key, &number)) return false;
  *value = std::max(number, low);
  return true;
}

bool SLWOptionAttributes::FloatClamped(const char* key, float* value, float low, float high) const {
  float number = 0.0f;
  if (!Float(key, &number)) return false;
  *value = std::clamp(number, low, high);
  return true;
}

bool SLWOptionAttributes::FloatAtLeast(const char* key, float* value, float low) const {
  float number = 0.0f;
  if (!Float(key, &number)) return false;
  *value = std::max(number, low);
  return true;
}

void CopyOptionTextCut(const std::u16string& text, char* field, size_t size) {
  // Without this, size - 1 below would wrap to a huge length.
  if (size == 0) return;
  const std::string narrow = lwos::Utf16ToUtf8(text);
  // One byte is kept for the terminator. When the cut falls on a continuation byte (10xxxxxx), the
  // length steps back to the start of that character. Example: "ab" followed by a two-byte
  // character is 4 bytes; in a field of 4 the length starts at 3, narrow[3] is a continuation
  // byte, so the length drops to 2 and "ab" is stored.
  size_t length = std::min(narrow.size(), size - 1);
  // Never end inside a multibyte character.
  if (length < narrow.size()) {
    while (length > 0 && (static_cast<unsigned char>(narrow[length]) & 0xC0u) == 0x80u) --length;
  }
  // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
  // text.
  std::fill(field, field + size, '\0');
  std::copy(narrow.begin(), narrow.begin() + static_cast<ptrdiff_t>(length), field);
}

// --- the groups --------------------------------------------------------------------------------

const SLWOptionGroup kOptionGroups[kOptionGroupCount] = {
    {"DebugOptions/DefaultSavePath", ReadDefaultSavePathOptions},
    {"DebugOptions/Image", ReadImageDebugOptions},
    {"DebugOptions/Camera", ReadCameraDebugOptions},
    {"DebugOptions/Calibration", ReadCalibrationDebugOptions},
    {"DebugOptions/ErrorHandling", ReadErrorHandlingOptions},
    {"ProcessOptions/GeometricCorrection/Common", ReadGeometricCorrectionCommonOptions},
    {"ProcessOptions/GeometricCorrection/LoD", ReadLevelOfDetailOptions},
    {"ProcessOptions/GeometricCorrection/Regularise", ReadRegulariseOptions},
    {"ProcessOptions/MultiPrjCalibration/Common", ReadMultiPrjCommonOptions},
    {"ProcessOptions/MultiPrjCalibration/Special", ReadMultiPrjSpecialOptions},
    {"ProcessOptions/MultiClientCalibration/MasterOptions", ReadMultiClientMasterOptions},
    {"ProcessOptions/MultiClientCalibration/ClientOptions", ReadMultiClientClientOptions},
    {"ProcessOptions/CalibSetHandling", ReadCalibSetHandlingOptions},
    {"ProcessOptions/Model3D/Common", ReadModel3DCommonOptions},
    {"ProcessOptions/Model3D/DisplayViewExpand", ReadDisplayViewExpandOptions},
    {"ProcessOptions/Model3D/DisplaySubMesh", ReadDisplaySubMeshOptions},
    {"ProcessOptions/Model3D/BlendingPostProcess", ReadBlendingPostProcessOptions},
    {"ProcessOptions/Model3D/PoseFile", ReadPoseFileOptions},
    {"RuntimeOptions/Global/Common", ReadGlobalCommonOptions},
    {"RuntimeOptions/Global/Export", ReadGlobalExportOptions},
    {"RuntimeOptions/Calibrations/Test", ReadCalibrationTestOptions},
    {"RuntimeOptions/Calibrations/Common", ReadCalibrationCommonOptions},
    {"RuntimeOptions/Calibrations/Save", ReadCalibrationSaveOptions},
    {"RuntimeOptions/Calibrations/Load", ReadCalibrationLoadOptions},
    {"RuntimeOptions/Calibrations/MultiPrj", ReadCalibrationMultiPrjOptions},
    {"RuntimeOptions/Calibrations/MultiClient/ClientOptions", ReadCalibrationClientOptions},
    {"RuntimeOptions/Calibrations/ManualMP", ReadManualMPOptions},
    {"RuntimeOptions/Presenter/ImageTransport", ReadPresenterTransportOptions},
    {"RuntimeOptions/Presenter/ContentCache", ReadContentCacheOptions},
    {"RuntimeOptions/DirectWarp/Common", ReadDirectWarpOptions},
    {"RuntimeOptions/DataDistribution/ImageTransport", ReadDataDistributionOptions},
    {"RuntimeOptions/InputDevices/DSHapi", ReadDSHapiOptions},
    {"RuntimeOptions/InputDevices/VLCapi", ReadVLCapiOptions},
    {"RuntimeOptions/InputDevices/VRGBapi", ReadVRGBapiOptions},
    {"RuntimeOptions/InputDevices/DesktopGrab", ReadDesktopGrabOptions},
    {"RuntimeOptions/OutputDevices/ExtDisplay", ReadExtDisplayOptions},
    {"RuntimeOptions/OutputDevices/DXapi", ReadDXapiOptions},
    {"RuntimeOptions/OutputDevices/SerialInfoLCD", ReadSerialInfoLcdOptions},
    {"RuntimeOptions/Stereo", ReadStereoOptions},
    {"RuntimeOptions/Synchronize", ReadSynchronizeOptions},
    {"RuntimeOptions/Network/RemoteControl", ReadRemoteControlOptions},
    {"RuntimeOptions/Network/NBI", ReadNbiOptions},
    {"RuntimeOptions/Network/RC_HTTP", ReadRcHttpOptions},
    {"RuntimeOptions/Network/NCI", ReadNciOptions},
};

// --- loading -----------------------------------------------------------------------------------

int LoadCoreOptions(const char16_t* path, SLWFrontendObject* frontend) {
  if (path == nullptr || path[0] == u'\0') return 0;
  std::string read;
  const std::optional<std::string> bytes =
      ReadWholeFile(lwos::Utf16ToUtf8(path).c_str(), kMaxOptionsFileBytes, &read)
          ? std::optional<std::string>(std::move(read))
          : std::nullopt;
  // Covers a file that could not be read, including one above the size limit. An empty file that
  // reads well goes on to the parser, which refuses it, so the result is then -1 and not 0.
  if (!bytes) return 0;
  lwos::xml::Document document;
  if (!document.LoadXml(std::u16string_view(lwos::Utf8ToUtf16(*bytes)))) {
    ShowParseError(document);
    return -1;
  }
  // One object serves the whole walk, so a record begun by one group's reader can be completed by
  // a later one. This makes the order of the table part of the behaviour.
  SLWOptionsLoad load;
  load.frontend = frontend;
  for (const SLWOptionGroup& group : kOptionGroups) {
    if (group.read == nullptr) continue;
    // A reader is called even if the path selects nothing; groups that reset their values rely on
    // that.
    const lwos::xml::Node element =
        document.SelectSingleNode(std::string("Orvane/Lumacore/") + group.path);
    group.read(element, &load);
  }
  // The crash handlers work from what was prepared from the options; prepare it again.
  PrepareCrashHandling();
  return 1;
}

int LoadCoreOptionsFile(SLWFrontendObject* frontend, uint32_t timeout) {
  if (frontend == nullptr) return 0;
  char found[kFolderSize] = {};
  // The timeout bounds the folder search alone; the load that follows does not receive it.
  if (frontend->FindFileA(found, kOptionsFileName, nullptr, timeout) != 1) return 0;
  const std::u16string path = lwos::Utf8ToUtf16(found);
  return LoadCoreOptions(path.c_str(), frontend);
}

// --- folder options ----------------------------------------------------------------------------

int ApplyOptionFolder(SLWFrontendObject* frontend, OptionFolder folder,
                      const std::u16string& value) {
  // Returning 0 covers both an ignored value and a failure; in either case no new folder has been
  // stored.
  if (frontend == nullptr) return 0;
  const bool web = folder == OptionFolder::kWebRoot;
  int32_t isSet = 0;
  const int asked = web ? frontend->IsWebFolderSet(&isSet, nullptr)
                        : frontend->IsDataFolderSet(&isSet, nullptr, lwos::INFINITE);
  // A failed query is treated like a folder that is already set: without a clear answer the value
  // is not applied.
  if (asked != 1 || isSet != 0) return 0;
  std::string path;
  if (!value.empty()) {
    std::string narrow;
    // The strict conversion refuses text such as a lone surrogate instead of substituting
    // characters, which would name another folder. A zero character inside is refused too, because
    // the path is handed on as a C string and would end there.
    if (!lwos::Utf16ToUtf8Strict(value, &narrow) || narrow.find('\0') != std::string::npos) {
      return 0;
    }
    if (narrow.front() == '/') {
      path = std::move(narrow);
    } else {
      char host[kFolderSize] = {};
      if (frontend->GetHostFolder(host, nullptr, lwos::INFINITE) != 1) return 0;
      // Joined without a separator, so the host folder has to bring its own trailing '/'.
      path = std::string(host) + narrow;
    }
    // Counts the '/' that path itself may still lack. The limit is 259 because the 260 bytes
    // include the terminator: a path of 258 bytes without a slash needs 259 and fits, one of 259
    // needs 260 and is ignored. The size is taken from the UTF-8 bytes, so a non-ASCII character
    // counts more than once.
    const size_t withSlash = path.size() + (path.back() == '/' ? 0 : 1);
    if (withSlash > kFolderSize - 1) return 0;
  }
  // An empty value skipped the block above and left path empty; null asks the setter for the
  // default folder.
  const char* text = path.empty() ? nullptr : path.c_str();
  const int stored = web ? frontend->SetWebFolder(text, nullptr)
                         : frontend->SetDataFolder(text, nullptr, lwos::INFINITE);
  return stored == 1 ? 1 : 0;
}

}  // namespace lw
