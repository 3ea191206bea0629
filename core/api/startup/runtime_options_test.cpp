/*
 * Checks the runtime option readers from the outside: each test writes an options file, loads it
 * through the normal loader and reads the results from the globals or the front-end object. One
 * test runs a table of single values against their limits, one loads several files in a row to
 * tell kept values from reset ones, and one follows the folders and the start-up script. Within a
 * test the loads build on each other, so their order is part of what is checked.
 */
#include "core/api/startup/runtime_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/api/startup/options_test_support.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"

namespace lw {
namespace {

using testing::G;
using testing::Group;
using RuntimeOptions = testing::RuntimeOptionsTest;
using R = testing::RuntimeOptionsTest;

// Rows sit on or just beyond a limit, give an unknown code, or leave a key or the whole group out.
// Results kept by the front-end object are read through the fixture's getters, the others straight
// from the globals.
TEST_F(RuntimeOptions, EveryGroupClampsAndMapsItsKeys) {
  // Some neighbouring rows belong together. FeatureLevel 0 and 9 give 0x00, but a Common group
  // without that key gives 0x01. The unreadable "x" gives the default 20, whereas the readable 1
  // is raised to 2. For the delay the file names no frame count, so the default of 6 is the limit
  // that turns 9.5 into 6.0. The negative camera ratio ends as 16/9 because 0 stands for the
  // default there.
  testing::CheckRuntimeValues(
      this,
      {
          {"Global/Export", "ConsolidationQ=\"-3\"", [](R*) { return G().ConsolidationQ; }, 0},
          {"Global/Export", "ConsolidationQ=\"4\"", [](R*) { return G().ConsolidationQ; }, 4},
          {"Calibrations/Test", "convertToManualCalibGridRowQ=\"1\"",
           [](R*) { return G().convertToManualCalibGridRowQ; }, 2},
          {"Calibrations/Test", "convertToManualCalibGridRowQ=\"x\"",
           [](R*) { return G().convertToManualCalibGridRowQ; }, 20},
          {"Calibrations/Test", "", [](R*) { return G().convertToManualCalibGridColQ; }, 20},
          {"Calibrations/Common", "FeatureLevel=\"0\"", [](R* t) { return t->FeatureFlag(); },
           0x00},
          {"Calibrations/Common", "FeatureLevel=\"5\"", [](R* t) { return t->FeatureFlag(); },
           0x17},
          {"Calibrations/Common", "FeatureLevel=\"8\"", [](R* t) { return t->FeatureFlag(); },
           0x78},
          {"Calibrations/Common", "FeatureLevel=\"9\"", [](R* t) { return t->FeatureFlag(); },
           0x00},
          {"Calibrations/Common", "bSaveDisplaySceneImage=\"1\"",
           [](R* t) { return t->FeatureFlag(); }, 0x01},
          {"Calibrations/Save", "iCompressLevel=\"0\"",
           [](R* t) { return t->Save().iCompressLevel; }, 1},
          {"Calibrations/Save", "iCompressLevel=\"12\"",
           [](R* t) { return t->Save().iCompressLevel; }, 9},
          {"Calibrations/Save", "fReducedCalibSet=\"7\"",
           [](R* t) { return t->Save().fReducedCalibSet; }, 3},
          {"Calibrations/Load", "fReducedCalibSet=\"6\" bTranslateOlderFileFormats=\"1\"",
           [](R*) { return G().fReducedCalibSetLoad; }, 2},
          {"Calibrations/MultiPrj", "MaxMultiPrjVCWidth=\"640\"",
           [](R*) { return G().MaxMultiPrjVCWidth; }, 640},
          {"Calibrations/MultiPrj", "MaxMultiPrjVCWidth=\"500\"",
           [](R*) { return G().MaxMultiPrjVCWidth; }, 640},
          {"Calibrations/MultiPrj", "MaxMultiPrjVCWidth=\"4096\"",
           [](R*) { return G().MaxMultiPrjVCWidth; }, 4096},
          {"Calibrations/MultiPrj", "", [](R*) { return G().bUseMeasuredBright; }, 1},
          {"Calibrations/ManualMP", "presetTyp=\"5\"", [](R* t) { return t->ManualMP().presetTyp; },
           3},
          {"Calibrations/ManualMP", "virtualCameraRatio=\"-1.0\"",
           [](R* t) { return t->ManualMP().virtualCameraRatio; }, 16.0f / 9.0f},
          {"Calibrations/ManualMP", "contentOverlapY=\"-5\"",
           [](R* t) { return t->ManualMP().contentOverlapY; }, 0},
          {"Presenter/ImageTransport", "iVideoFormat=\"1\"",
           [](R*) { return G().presenterTransport.iVideoFormat; }, 11},
          {"Presenter/ImageTransport", "iVideoFormat=\"3\"",
           [](R*) { return G().presenterTransport.iVideoFormat; }, 13},
          {"Presenter/ImageTransport", "iVideoFormat=\"7\"",
           [](R*) { return G().presenterTransport.iVideoFormat; }, 1},
          {"Presenter/ImageTransport", "maxVideoImgWidth=\"-9\"",
           [](R*) { return G().presenterTransport.maxVideoImgWidth; }, 0},
          {"Presenter/ContentCache", "qFramesMin=\"4\" qContentCandidates=\"5\"",
           [](R*) { return G().contentCache.qContentCandidates; }, 3},
          {"Presenter/ContentCache", "qFramesMin=\"64\" qContentCandidates=\"20\"",
           [](R*) { return G().contentCache.qContentCandidates; }, 12},
          {"Presenter/ContentCache", "qFramesMin=\"1\"",
           [](R*) { return G().contentCache.qFramesMin; }, 2},
          // The default 3 candidates are bounded by the frames too.
          {"Presenter/ContentCache", "qFramesMin=\"1\"",
           [](R*) { return G().contentCache.qContentCandidates; }, 1},
          {"Presenter/ContentCache", "fDelayTimeGet=\"9.5\"",
           [](R*) { return G().contentCache.fDelayTimeGet; }, 6.0},
          {"Presenter/ContentCache", "fMaxFrameDifference=\"20\"",
           [](R*) { return G().contentCache.fMaxFrameDifference; }, 10.0},
          {"DirectWarp/Common", "lineSize=\"0\"", [](R*) { return G().directWarp.lineSize; }, 0.1f},
          {"DirectWarp/Common", "lineSize=\"500\"", [](R*) { return G().directWarp.lineSize; },
           101},
          {"DataDistribution/ImageTransport", "minImageWidth=\"50\"",
           [](R*) { return G().dataDistribution.minImageWidth; }, 100},
          {"DataDistribution/ImageTransport", "",
           [](R*) { return G().dataDistribution.minImageHeight; }, 480},
      });
}

// Loads three files in one test without resetting anything in between, since what survives from
// one load to the next is the point.
TEST_F(RuntimeOptions, DefaultEachLoadResetsAndKeptWhenAbsentKeeps) {
  // Each Group call brings its own RuntimeOptions element, so this file holds several of them side
  // by side and the loader has to find the groups across all of them. The values differ from the
  // defaults expected later; a compression level of 3, for instance, can be told from the default
  // 6.
  const std::string first =
      Group("RuntimeOptions/Global/Common", "uidCore=\"3\"") +
      Group("RuntimeOptions/Global/Export", "ConsolidationQ=\"4\" bDoExtFileDefOnIPC=\"1\"") +
      Group("RuntimeOptions/Calibrations/MultiClient/ClientOptions", "bAutoSaveOnChange=\"1\"") +
      Group("RuntimeOptions/Calibrations/Save",
            "bUseCompressedXmlFiles=\"0\" iCompressLevel=\"3\"") +
      Group("RuntimeOptions/Calibrations/ManualMP", "presetTyp=\"2\"") +
      Group("RuntimeOptions/Calibrations/Common", "FeatureLevel=\"3\"") +
      Group("RuntimeOptions/OutputDevices/DXapi", "qBackBuffer=\"3\"") +
      Group("RuntimeOptions/InputDevices/DSHapi", "bFlipImage=\"1\"") +
      Group("RuntimeOptions/InputDevices/VLCapi", "addCmdLnParam=\"--quiet\"") +
      Group("RuntimeOptions/Presenter/ContentCache", "qFramesMin=\"10\"") +
      Group("RuntimeOptions/Network/RemoteControl", "bUse=\"1\" port=\"2000\"");
  ASSERT_EQ(LoadGroups(first), 1);
  // Makes sure the first file really took effect. Without these checks the resets further down
  // could pass on values that had never changed.
  EXPECT_EQ(CoreId(), 3);
  EXPECT_EQ(Save().iCompressLevel, 3);
  EXPECT_EQ(FeatureFlag(), 0x13);
  EXPECT_STREQ(GlobalVlcExtraArgs, "--quiet");
  EXPECT_EQ(G().bUseRemoteControl, 1);
  // Reads through the accessor instead of the global record, which also covers the reader's last
  // step of announcing that record as the source.
  EXPECT_EQ(CurrentContentCacheOptions().qFramesMin, 10);

  // A file with none of these groups.
  ASSERT_EQ(LoadGroups(""), 1);
  // First the values that must outlive a file without their group: the identity, the export
  // settings, the client flag and the server's use flag.
  EXPECT_EQ(CoreId(), 3);
  EXPECT_EQ(G().ConsolidationQ, 4);
  EXPECT_EQ(G().bDoExtFileDefOnIPC, 1);
  EXPECT_EQ(G().clientOverrides.bAutoSaveOnChange, 1);
  EXPECT_EQ(G().bUseRemoteControl, 1) << "a server's use flag is kept";
  EXPECT_EQ(GlobalRemoteControlParam.port, 65535) << "its record is reset";
  // From here on the values that must return to their defaults although the file does not mention
  // them. The front-end records change because their readers hand over a fresh record even for a
  // missing element.
  EXPECT_EQ(Save().bUseCompressedXmlFiles, 1);
  EXPECT_EQ(Save().iCompressLevel, 6);
  EXPECT_EQ(Save().fReducedCalibSet, 0u);
  EXPECT_EQ(ManualMP().presetTyp, 0);
  // A missing group counts as an absent FeatureLevel, so the flag word goes from 0x13 to 0x01 and
  // not to 0x00.
  EXPECT_EQ(FeatureFlag(), 0x01);
  EXPECT_EQ(Dx().qBackBuffer, 1);
  EXPECT_EQ(Dsh().bFlipImage, 0);
  EXPECT_STREQ(GlobalVlcExtraArgs, "");
  // Back from 10 to the default of 6 frames.
  EXPECT_EQ(G().contentCache.qFramesMin, 6);

  // This file says nothing about the server, whose use flag was still 1 after the second load. The
  // 0 below therefore comes from the lost identity alone: -7 is raised to -1, which differs from
  // the stored 3 and so replaces it.
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/Global/Common", "uidCore=\"-7\"")), 1);
  EXPECT_EQ(CoreId(), -1);
  EXPECT_EQ(G().bUseRemoteControl, 0) << "without an identity the server stays off";
}

// Follows three text keys of one group through a relative folder, an absolute folder and a script
// path, then loads twice more to separate an unknown script from an empty one.
TEST_F(RuntimeOptions, FoldersAndStartScriptOfTheGlobalGroup) {
  // The host folder lies below the test's own temporary folder, so the expected paths do not
  // depend on where the test program is installed. The closing slash is part of the value, as the
  // check on the data folder joins the name straight onto it.
  const std::string host = (folder_ / "host").string() + "/";
  // Written directly into the object's field, and before the load, because the relative exchange
  // folder is resolved against it.
  std::strcpy(frontend_.hostFolder, host.c_str());
  frontend_.SetDataFolder(nullptr, nullptr, 0xFFFFFFFFu);
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/Global/Common",
                             "DataExchangePath=\"exchange\" HTDocsRoot=\"/var/www\" "
                             "BootUpStartScript=\"/opt/start.sh\"")),
            1);
  // The relative name is placed below the host folder, while the absolute one stays where it is.
  // Both come back with a closing slash that the file did not contain.
  EXPECT_EQ(std::string(frontend_.dataFolder), host + "exchange/");
  EXPECT_EQ(std::string(frontend_.webFolder), "/var/www/");
  // The same buffer serves all three reads. Before the last one it still holds the old path, so
  // the empty result is seen only if the getter really writes an empty string.
  char16_t script[260] = {};
  ASSERT_EQ(frontend_.GetStartScriptPath(script, nullptr, 0xFFFFFFFFu), 1);
  EXPECT_EQ(std::u16string(script), u"/opt/start.sh");
  // A script no search folder holds changes nothing; empty text clears it.
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/Global/Common",
                             "BootUpStartScript=\"no-such-script-here.sh\"")),
            1);
  // The load itself still answers 1: a script that cannot be found does not make the file fail,
  // and the earlier path is read back.
  ASSERT_EQ(frontend_.GetStartScriptPath(script, nullptr, 0xFFFFFFFFu), 1);
  EXPECT_EQ(std::u16string(script), u"/opt/start.sh");
  // The key is present with empty text here, which is different from leaving it out: it removes
  // the script set by the first load.
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/Global/Common", "BootUpStartScript=\"\"")), 1);
  ASSERT_EQ(frontend_.GetStartScriptPath(script, nullptr, 0xFFFFFFFFu), 1);
  EXPECT_EQ(std::u16string(script), u"");
}

}  // namespace
}  // namespace lw
