/*
 * Gives option tests a controlled start and a way back. Building the fixture captures the
 * process-wide values; its set-up makes the folder and diverts message boxes into a list; each
 * load writes a document and runs the real loader on it against the fixture's own front-end
 * object; tear-down puts everything back. Tests describe a file as group paths with attribute
 * text, which small helpers turn into nested elements. The captured values, the box list and the
 * option globals are shared by the whole process, so tests using them must not run at the same
 * time in one process.
 */
#pragma once
// A fixture for tests of the options file: a fresh folder with Lumacore.ini in it, a front-end
// object, a recorder of message boxes, and every process-wide option value saved before and put
// back after each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/api/startup/crash_handling.h"
#include "core/api/startup/frontend_object.h"
#include "core/api/startup/log_writers.h"
#include "core/api/startup/options_file.h"
#include "core/runtime/process/library_startup.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/message_box.h"
#include "platform/os/utf_text.h"

namespace lw::testing {

namespace fs = std::filesystem;

// Every value the debug and process groups write, as one comparable snapshot.
struct OptionSnapshot {
  // The member initialisers do the capturing: constructing a snapshot reads the globals at that
  // moment. A second snapshot built after a load can therefore be compared with an earlier one. A
  // new option record needs an initialiser here and a line in Restore, or its value leaks into the
  // next test.
  SLWDebugOptions debug = GlobalDebugOptions;
  SLWErrorHandlingOptions errorHandling = GlobalErrorHandlingOptions;
  // The log level is read through its getter and put back through its setter, unlike the records
  // around it, which are copied directly.
  int32_t logLevel = GetLogFileLevel();
  SLWGeometricCorrectionOptions geometric = GlobalGeometricCorrectionOptions;
  SLWMultiPrjCalibOptions multiPrj = GlobalMultiPrjCalibOptions;
  SLWMultiPrjSpecialOptions special = GlobalMultiPrjSpecialOptions;
  SLWMultiClientOptions multiClient = GlobalMultiClientOptions;
  SLWCalibSetHandlingOptions calibSet = GlobalCalibSetHandlingOptions;
  SLWModel3DOptions model3d = GlobalModel3DOptions;
  SLWPoseFileParam poseFile = GlobalPoseFileParam;
  std::string savePath = GlobalDefaultSavePath;

  // The runtime groups' process-wide values, put back only.
  SLWRuntimeOptionValues runtime = GlobalRuntimeOptions;
  SLWVRGBapiOptions vrgb = GlobalVRGBapiOptions;
  // Held as a string of its own, so later changes to the global text do not reach the saved copy.
  std::string vlcArgs = GlobalVlcExtraArgs;
  SLWDisplaySplit extDisplaySplit = GlobalExtDisplaySplit;
  int32_t useStringId = GlobalUseStringID;
  SLWSerialPortParam serial = GlobalSerialInfoLcdParam;
  SLWNetHandlerParam remoteControl = GlobalRemoteControlParam;
  SLWNetHandlerParam nbi = GlobalNbiParam;
  SLWNetHandlerParam rcHttp = GlobalRcHttpParam;
  SLWNciParam nci = GlobalNciParam;

  // Writes the captured values back over the globals. It is const, so one snapshot can be restored
  // any number of times.
  void Restore() const {
    GlobalRuntimeOptions = runtime;
    GlobalVRGBapiOptions = vrgb;
    // The copy below brings no terminating zero, because size() leaves it out. The buffer must be
    // cleared first, or the tail of a longer text set by a test would remain behind a shorter
    // saved one.
    ClearVlcExtraArgs();
    std::memcpy(GlobalVlcExtraArgs, vlcArgs.data(), vlcArgs.size());
    GlobalExtDisplaySplit = extDisplaySplit;
    GlobalUseStringID = useStringId;
    GlobalSerialInfoLcdParam = serial;
    GlobalRemoteControlParam = remoteControl;
    GlobalNbiParam = nbi;
    GlobalRcHttpParam = rcHttp;
    GlobalNciParam = nci;
    GlobalDebugOptions = debug;
    GlobalErrorHandlingOptions = errorHandling;
    SetLogFileLevel(logLevel);
    GlobalGeometricCorrectionOptions = geometric;
    GlobalMultiPrjCalibOptions = multiPrj;
    GlobalMultiPrjSpecialOptions = special;
    GlobalMultiClientOptions = multiClient;
    GlobalCalibSetHandlingOptions = calibSet;
    GlobalModel3DOptions = model3d;
    GlobalPoseFileParam = poseFile;
    SetDefaultSavePath(savePath.c_str());
  }
  // Equality of every record: byte-wise where a record has no padding, field by field where it
  // has.
  bool operator==(const OptionSnapshot& other) const;
};

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Compares member by member because of padding. A field added to the record must be added here
// too, otherwise a change in it goes unnoticed.
inline bool SameMultiPrj(const SLWMultiPrjCalibOptions& a, const SLWMultiPrjCalibOptions& b) {
  return a.bReuseExisting == b.bReuseExisting && a.bReusePrjPowerValues == b.bReusePrjPowerValues &&
         a.maxCamBright == b.maxCamBright && a.defThresholdLineWidth == b.defThresholdLineWidth &&
         a.minThresholdValue == b.minThresholdValue &&
         a.thresholdMeasureFilterSz == b.thresholdMeasureFilterSz &&
         a.thresholdMeasureFactor == b.thresholdMeasureFactor &&
         a.minPrjBrightness == b.minPrjBrightness &&
         a.bCacheIntermediateData == b.bCacheIntermediateData &&
         a.bUseHighlightCompensation == b.bUseHighlightCompensation &&
         a.highlightCompensationFactor == b.highlightCompensationFactor &&
         a.minCamPxActivation == b.minCamPxActivation &&
         a.bOutputHighlightCompensation == b.bOutputHighlightCompensation &&
         a.outputHighlightCompensationFactor == b.outputHighlightCompensationFactor &&
         a.bFixOutputChroma == b.bFixOutputChroma;
}

// Covers the members from debug to savePath. The runtime groups' members are left out, so two
// snapshots can be equal while those values differ.
inline bool OptionSnapshot::operator==(const OptionSnapshot& o) const {
  return SameBytes(debug, o.debug) && SameBytes(errorHandling, o.errorHandling) &&
         logLevel == o.logLevel && SameBytes(geometric, o.geometric) &&
         SameMultiPrj(multiPrj, o.multiPrj) && SameBytes(special, o.special) &&
         SameBytes(multiClient, o.multiClient) && SameBytes(calibSet, o.calibSet) &&
         SameBytes(model3d, o.model3d) && SameBytes(poseFile, o.poseFile) && savePath == o.savePath;
}

struct ShownBox {
  std::string text;
  std::string caption;
  uint32_t style;
};

// A function-local static in an inline function gives one list for all test sources that include
// this header. It outlives a single test, which is why SetUp empties it.
inline std::vector<ShownBox>& ShownBoxes() {
  static std::vector<ShownBox> boxes;
  return boxes;
}

// Stands in for the real message box: it notes the text, caption and style, drops the window
// handle and answers 1 at once, so no test waits for a user.
inline int32_t RecordBox(lwos::HWND, const std::string& text, const std::string& caption,
                         uint32_t style) {
  ShownBoxes().push_back({text, caption, style});
  return 1;
}

// One group element at its path below Orvane/Lumacore with the given attribute text, as the
// nested elements of a file ("DebugOptions/Image", "PermitSaving=\"1\"").
inline std::string Group(const std::string& path, const std::string& attributes) {
  // The path is split at its slashes first. For the last name find returns npos, and substr cuts
  // the resulting oversized length down to the rest of the string. "DebugOptions/Image" gives the
  // two names DebugOptions and Image.
  std::vector<std::string> names;
  for (size_t begin = 0;;) {
    const size_t slash = path.find('/', begin);
    names.push_back(path.substr(begin, slash - begin));
    if (slash == std::string::npos) break;
    begin = slash + 1;
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    text += "<" + names[i];
    if (i + 1 == names.size())
      text += " " + attributes + "/>";
    else
      text += ">";
  }
  // The last element closed itself with "/>", so the closing tags start at its parent and run
  // outwards. With two names the index starts at 1, the test lowers it to 0 and only the outer
  // element is closed: <DebugOptions><Image PermitSaving="1"/></DebugOptions>.
  for (size_t i = names.size() - 1; i-- > 0;) text += "</" + names[i] + ">";
  return text;
}

// Empty group text still gives a well-formed document with both outer elements, which is how tests
// express a file whose groups are all missing.
inline std::string OptionsDocument(const std::string& groups) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane>\n<Lumacore>\n" + groups +
         "\n</Lumacore>\n</Orvane>\n";
}

class OptionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes running side by side apart. A folder left by an
    // aborted run with the same name is deleted before the new one is made.
    folder_ = fs::temp_directory_path() /
              ("lw_options_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "Lumacore.ini").string();
    ShownBoxes().clear();
    previousBox_ = lwos::SetMessageBoxHandler(RecordBox);
  }
  // The snapshot was taken before SetUp and the test body ran, so this undoes whatever either of
  // them did to the saved globals.
  void TearDown() override {
    lwos::SetMessageBoxHandler(previousBox_);
    saved_.Restore();
    fs::remove_all(folder_);
  }

  void WriteFile(const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file. Binary mode keeps the bytes exactly as given.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Writes the bytes as the options file and loads it into frontend_.
  int LoadText(const std::string& bytes) {
    WriteFile(bytes);
    // The converted path needs a name of its own so that the pointer passed on stays valid during
    // the load.
    const std::u16string path = lwos::Utf8ToUtf16(path_);
    return LoadCoreOptions(path.c_str(), &frontend_);
  }
  int LoadGroups(const std::string& groups) { return LoadText(OptionsDocument(groups)); }

  // A failed read is reported but does not stop the test; the record is returned either way.
  SLWGeometricCorrectionParam FrontendLevelOfDetail() {
    SLWGeometricCorrectionParam p;
    EXPECT_EQ(frontend_.GetGeometricCorrectionParam(&p, nullptr, 0xFFFFFFFFu), 1);
    return p;
  }

  // Declared first, so it is initialised before the front-end object is constructed and before any
  // SetUp runs.
  const OptionSnapshot saved_{};
  fs::path folder_;
  std::string path_;
  SLWFrontendObject frontend_;
  lwos::MessageBoxHandler previousBox_ = nullptr;
};

// The runtime groups' tests: each starts from the library-load values and reads the front-end
// object's kept records back through its getters.
class RuntimeOptionsTest : public OptionsFileTest {
 public:
  using OptionsFileTest::LoadGroups;
  // The reset comes after the snapshot in saved_ was taken, so tear-down brings back the values
  // from before the test and not these defaults.
  void SetUp() override {
    OptionsFileTest::SetUp();
    // Each test starts from the library-load values.
    GlobalRuntimeOptions = SLWRuntimeOptionValues{};
  }
  // Takes any front-end getter of this shape and deduces the record type from it. A getter that
  // does not answer 1 fails the test without ending it, and the zeroed value is then returned.
  template <typename T>
  T Kept(int (SLWFrontendObject::*get)(T*, int*, uint32_t)) {
    T value{};
    EXPECT_EQ((frontend_.*get)(&value, nullptr, 0xFFFFFFFFu), 1);
    return value;
  }
  SLWDxDisplayParam Dx() { return Kept(&SLWFrontendObject::GetDxDisplayParam); }
  SLWXmlFileSaveParam Save() { return Kept(&SLWFrontendObject::GetXmlFileSaveParam); }
  SLWManualMPPresetParam ManualMP() { return Kept(&SLWFrontendObject::GetManualMPPresetParam); }
  SLWExtDSHInputDevInitParam Dsh() { return Kept(&SLWFrontendObject::GetExtDSHInputDevInitParam); }
  int32_t CoreId() { return Kept(&SLWFrontendObject::GetCoreUid); }
  int32_t FeatureFlag() { return Kept(&SLWFrontendObject::GetReducedCalibFeatureFlag); }
  SLWFrameClockParam Clock() { return Kept(&SLWFrontendObject::GetFrameClockParam); }
};

// Returns a reference, so each call after a load sees the current values and not a copy from
// earlier.
inline const SLWRuntimeOptionValues& G() {
  return GlobalRuntimeOptions;
}

// One value after loading one group: the group's path below RuntimeOptions, its attributes
// (empty: the group is missing) and the value read back.
struct RuntimeValueCase {
  const char* path;
  const char* attributes;
  std::function<double(RuntimeOptionsTest*)> read;
  double expected;
};

// Loads one small file per row, in order, on the same fixture. Nothing is reset between rows, so a
// value that is kept when absent carries over into later rows. A failed load leaves this function
// and skips the remaining rows, while a wrong value is reported and the next row still runs. Both
// sides are compared as floats, so limits such as 0.1f match.
inline void CheckRuntimeValues(RuntimeOptionsTest* test,
                               const std::vector<RuntimeValueCase>& cases) {
  for (const RuntimeValueCase& c : cases) {
    const std::string path = std::string("RuntimeOptions/") + c.path;
    ASSERT_EQ(test->LoadGroups(c.attributes[0] ? Group(path, c.attributes) : ""), 1);
    EXPECT_FLOAT_EQ(c.read(test), c.expected) << c.path << " " << c.attributes;
  }
}

}  // namespace lw::testing
