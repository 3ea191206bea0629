/*
 * Feeds whole options documents to the loader and checks what the device, stereo, synchronisation
 * and network readers leave in the global option records and in the front-end object. Most tests
 * join group strings into one document, load it with LoadGroups and read the result back through
 * accessors; the server test writes the file and calls LoadCoreOptions itself. The option records
 * are globals that outlive a load, so some tests load a second time to tell a value that falls
 * back to its default from one that is kept.
 */
#include "core/api/startup/device_network_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/api/startup/options_test_support.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using testing::G;
using testing::Group;
using RuntimeOptions = testing::RuntimeOptionsTest;
using R = testing::RuntimeOptionsTest;

// Each row gives a group path, its attributes, a function that reads the stored value back, and
// the value expected. An absent key and an out-of-range one can end differently: iDefImageFormat
// is 11 when absent but 0 for "9", and iAdapter is -1 when absent but 0 when "-1" is written out.
// Other keys are clamped, so fImgLatency 0.001 becomes 0.01 and 50 becomes 10. tCntFillMethod is
// translated rather than stored as written: 1 gives 3, 3 gives 1, 4 gives 5, and 6 gives 0.
TEST_F(RuntimeOptions, EveryDeviceGroupClampsAndMapsItsKeys) {
  testing::CheckRuntimeValues(
      this,
      {
          {"InputDevices/DSHapi", "fImgLatency=\"0.001\"",
           [](R* t) { return t->Dsh().fImgLatency; }, 0.01f},
          {"InputDevices/DSHapi", "fImgLatency=\"50\"", [](R* t) { return t->Dsh().fImgLatency; },
           10},
          {"InputDevices/DSHapi", "", [](R* t) { return t->Dsh().bPackedToRGBA; }, 1},
          {"InputDevices/VRGBapi", "iDefImageFormat=\"4\"",
           [](R*) { return GlobalVRGBapiOptions.iDefImageFormat; }, 17},
          {"InputDevices/VRGBapi", "iDefImageFormat=\"9\"",
           [](R*) { return GlobalVRGBapiOptions.iDefImageFormat; }, 0},
          {"InputDevices/VRGBapi", "", [](R*) { return GlobalVRGBapiOptions.iDefImageFormat; }, 11},
          {"InputDevices/VRGBapi", "bConvertPacked=\"5\"",
           [](R*) { return GlobalVRGBapiOptions.bConvertPacked; }, 2},
          {"InputDevices/VRGBapi", "bConvertPacked=\"1\"",
           [](R*) { return GlobalVRGBapiOptions.bConvertPacked; }, 1},
          {"InputDevices/VRGBapi", "preferedOutputWidth=\"5000\"",
           [](R*) { return GlobalVRGBapiOptions.preferedOutputWidth; }, 4048},
          {"InputDevices/VRGBapi", "preferedOutputHeight=\"-1\"",
           [](R*) { return GlobalVRGBapiOptions.preferedOutputHeight; }, 0},
          {"InputDevices/DesktopGrab", "", [](R*) { return G().tmFrameDelay; }, 20},
          {"InputDevices/DesktopGrab", "tmFrameDelay=\"40\"", [](R*) { return G().tmFrameDelay; },
           40},
          {"OutputDevices/ExtDisplay", "", [](R*) { return GlobalExtDisplaySplit.iAdapter; }, -1},
          {"OutputDevices/ExtDisplay", "iAdapter=\"-1\"",
           [](R*) { return GlobalExtDisplaySplit.iAdapter; }, 0},
          {"OutputDevices/ExtDisplay", "qHoriSplit=\"-4\"",
           [](R*) { return GlobalExtDisplaySplit.qHorizontal; }, 0},
          {"OutputDevices/ExtDisplay", "qVertSplit=\"3\"",
           [](R*) { return GlobalExtDisplaySplit.qVertical; }, 3},
          {"OutputDevices/ExtDisplay", "", [](R*) { return GlobalUseStringID; }, 1},
          {"OutputDevices/DXapi", "tCntFillMethod=\"1\"",
           [](R* t) { return t->Dx().tCntFillMethod; }, 3},
          {"OutputDevices/DXapi", "tCntFillMethod=\"3\"",
           [](R* t) { return t->Dx().tCntFillMethod; }, 1},
          {"OutputDevices/DXapi", "tCntFillMethod=\"4\"",
           [](R* t) { return t->Dx().tCntFillMethod; }, 5},
          {"OutputDevices/DXapi", "tCntFillMethod=\"6\"",
           [](R* t) { return t->Dx().tCntFillMethod; }, 0},
          {"OutputDevices/DXapi", "qBackBuffer=\"0\"", [](R* t) { return t->Dx().qBackBuffer; }, 1},
          {"OutputDevices/DXapi", "tmOutAccessDefault=\"-20\"",
           [](R* t) { return t->Dx().tmOutAccessDefault; }, -1},
          {"OutputDevices/DXapi", "", [](R* t) { return t->Dx().tmOutAccessDefault; }, 5000},
          {"OutputDevices/DXapi", "tmSleepTexFmtConvertShader=\"-2\"",
           [](R* t) { return t->Dx().tmSleepTexFmtConvertShader; }, 0},
          {"OutputDevices/DXapi", "bWaitForVSync=\"1\"",
           [](R* t) { return t->Dx().overlayFont.lfHeight; }, 22},
          {"Stereo", "maxMatchDiffTime=\"0\"", [](R*) { return G().stereo.maxMatchDiffTime; },
           1e-6},
          {"Stereo", "", [](R*) { return G().stereo.maxMatchDiffTime; }, 0.001},
      });
}

// Every row asks for bUse="1"; the expected value tells whether the reader left it on. The network
// servers need a uidCore of 0 or more, so "0" passes while "-1" or a missing Common group switches
// them off. NCI also needs its second port and a non-zero tmCyclicWait. The serial display needs
// no identity, only a port.
TEST_F(RuntimeOptions, ServersStayOnOnlyWithAnIdentityAndUsableSettings) {
  struct Case {
    const char* coreId;  // attributes of Global/Common
    const char* path;
    const char* attributes;
    // Points at the flag inside GlobalRuntimeOptions. The pointer stays good through the loop
    // because the global is assigned in place for each case.
    const int32_t* use;
    int32_t expected;
  };
  const SLWRuntimeOptionValues& g = GlobalRuntimeOptions;
  const Case cases[] = {
      // Without a port key the port stays 65535 and the receiver may start.
      {"uidCore=\"0\"", "Network/RemoteControl", "bUse=\"1\"", &g.bUseRemoteControl, 1},
      {"uidCore=\"0\"", "Network/RemoteControl", "bUse=\"1\" port=\"0\"", &g.bUseRemoteControl, 0},
      {"", "Network/RemoteControl", "bUse=\"1\" port=\"2000\"", &g.bUseRemoteControl, 0},
      {"uidCore=\"2\"", "Network/NBI", "bUse=\"1\" port=\"7000\"", &g.bUseNbi, 1},
      {"uidCore=\"2\"", "Network/NBI", "bUse=\"1\" port=\"0\"", &g.bUseNbi, 0},
      {"uidCore=\"1\"", "Network/RC_HTTP", "bUse=\"1\" port=\"8080\"", &g.bUseRcHttp, 1},
      {"uidCore=\"-1\"", "Network/RC_HTTP", "bUse=\"1\" port=\"8080\"", &g.bUseRcHttp, 0},
      {"uidCore=\"1\"", "Network/NCI", "bUse=\"1\" port=\"9000\"", &g.bUseNci, 0},
      {"uidCore=\"1\"", "Network/NCI", "bUse=\"1\" port=\"9000\" NIIport=\"9001\"", &g.bUseNci, 1},
      {"uidCore=\"1\"", "Network/NCI",
       "bUse=\"1\" port=\"9000\" NIIport=\"9001\" tmCyclicWait=\"0\"", &g.bUseNci, 0},
      {"", "OutputDevices/SerialInfoLCD", "bUse=\"1\" port=\"/dev/ttyS0\"", &g.bUseSerialInfoLcd,
       1},
      {"", "OutputDevices/SerialInfoLCD", "bUse=\"1\"", &g.bUseSerialInfoLcd, 0},
  };
  for (const Case& c : cases) {
    SLWFrontendObject object;
    // An empty coreId leaves the Common group out of the document altogether, which is how the
    // rows without an identity are made.
    const std::string identity =
        c.coreId[0] ? Group("RuntimeOptions/Global/Common", c.coreId) : std::string();
    WriteFile(testing::OptionsDocument(
        identity + Group(std::string("RuntimeOptions/") + c.path, c.attributes)));
    const std::u16string path = lwos::Utf8ToUtf16(path_);
    // The flags are global, so they go back to their defaults here; otherwise the outcome of one
    // row could carry over into the next.
    GlobalRuntimeOptions = SLWRuntimeOptionValues{};
    // The load reports 1 even for rows whose server is refused. A refusal shows only in the bUse
    // flag, not in the return value.
    ASSERT_EQ(LoadCoreOptions(path.c_str(), &object), 1);
    EXPECT_EQ(*c.use, c.expected) << c.coreId << " " << c.path << " " << c.attributes;
  }
}

// No group here sets bUse, yet the records are filled, so their contents can be checked without
// switching a server on. The document has no NBI group at all, and its record must still come out
// with the identity 5 and its own kind.
TEST_F(RuntimeOptions, ServerRecordsTakeTheIdentityAndTheirKeys) {
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/Global/Common", "uidCore=\"5\"") +
                       Group("RuntimeOptions/Network/RemoteControl", "ip=\"10.0.0.2\"") +
                       Group("RuntimeOptions/Network/RC_HTTP",
                             "tmWaitForNTH=\"700\" bEraseRTDataOnChange=\"0\" "
                             "bAllowCtrlReq_Present=\"0\"") +
                       Group("RuntimeOptions/Network/NCI",
                             "ip=\"" + std::string(80, 'h') + "\" qRecvBuffer=\"4096\"")),
            1);
  EXPECT_EQ(GlobalRemoteControlParam.uidCore, 5);
  EXPECT_EQ(GlobalRemoteControlParam.kind, 2);
  // The wait default differs by server: 1000 here, 5000 for RC_HTTP below, neither being set by
  // the document.
  EXPECT_EQ(GlobalRemoteControlParam.tmWaitForCore, 1000u);
  EXPECT_STREQ(GlobalRemoteControlParam.hostName, "10.0.0.2");
  EXPECT_EQ(GlobalNbiParam.uidCore, 5);
  EXPECT_EQ(GlobalNbiParam.kind, 3);
  EXPECT_EQ(GlobalRcHttpParam.kind, 4);
  EXPECT_EQ(GlobalRcHttpParam.tmWaitForNTH, 700u);
  EXPECT_EQ(GlobalRcHttpParam.tmWaitForCore, 5000u);
  EXPECT_EQ(GlobalRcHttpParam.bEraseRTDataOnChange, 0);
  EXPECT_EQ(GlobalRcHttpParam.bUseWaitingCoreRequests, 1);
  EXPECT_EQ(GlobalRuntimeOptions.bAllowCtrlReq_Present, 0);
  EXPECT_EQ(GlobalNciParam.uidCore, 5);
  EXPECT_STREQ(GlobalNciParam.hostName, "") << "an address that does not fit is left empty";
  EXPECT_EQ(GlobalNciParam.qRecvBuffer, 4096u);
  // A document without the group brings the flag back to 1, so the 0 read before does not survive
  // a later load.
  ASSERT_EQ(LoadGroups(""), 1);
  EXPECT_EQ(GlobalRuntimeOptions.bAllowCtrlReq_Present, 1);
}

// Two rules for text that is too long. A port of 80 characters is dropped entirely, and the serial
// display then counts as having no port and is switched off. The extra VLC arguments are shortened
// instead, from 3000 characters to 2047.
TEST_F(RuntimeOptions, TextOptionsAreCutOrLeftEmpty) {
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/OutputDevices/SerialInfoLCD",
                             "bUse=\"1\" port=\"" + std::string(80, 'p') + "\"") +
                       Group("RuntimeOptions/InputDevices/VLCapi",
                             "addCmdLnParam=\"" + std::string(3000, 'a') + "\"")),
            1);
  EXPECT_STREQ(GlobalSerialInfoLcdParam.port, "");
  EXPECT_EQ(GlobalRuntimeOptions.bUseSerialInfoLcd, 0);
  EXPECT_EQ(std::strlen(GlobalVlcExtraArgs), 2047u);
}

TEST_F(RuntimeOptions, BackgroundColourFollowsTheColourRule) {
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/OutputDevices/DXapi", "bgColorSP=\"  255 128 300\"")),
            1);
  // This is a local copy, so it has to be fetched again after a later load.
  SLWDxDisplayParam dx = Dx();
  EXPECT_FLOAT_EQ(dx.bgColor[0], 1.0f);
  EXPECT_FLOAT_EQ(dx.bgColor[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(dx.bgColor[2], 1.0f);
  EXPECT_FLOAT_EQ(dx.bgColor[3], 0.0f);
  // Packed as alpha, red, green, blue from the high byte down: 0, 255, 128 and 300 limited to 255
  // give 00 FF 80 FF. The leading spaces in the text do not shift the numbers.
  EXPECT_EQ(dx.bgColorPacked, 0x00FF80FFu);
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/OutputDevices/DXapi", "bgColorSP=\"\"")), 1);
  dx = Dx();
  EXPECT_EQ(dx.bgColorPacked, 0u);
  EXPECT_FLOAT_EQ(dx.bgColor[0], 0.0f);
}

TEST_F(RuntimeOptions, BackgroundColourIsReadTheSameUnderACommaLocale) {
  lw::testing::ScopedCommaLocale locale;
  // Without such a locale the check below would pass whatever the parser does, so the test is
  // skipped rather than counted as passed.
  if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale installed or buildable";
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/OutputDevices/DXapi", "bgColorSP=\"127.5 0 0\"")), 1);
  // 127.5 / 255 is exactly 0.5. A parser that stopped at the point would yield 127 / 255, about
  // 0.498, which the float comparison tells apart.
  EXPECT_FLOAT_EQ(Dx().bgColor[0], 0.5f) << "the decimals were cut";
}

// Either attribute alone sets the colour, and bgColorLW wins when both are present: red under one
// name and blue under the other give blue. The last load has only bgColorSP and gives red, so the
// earlier bgColorLW value does not linger.
TEST_F(RuntimeOptions, BackgroundColourIsReadUnderEitherName) {
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/OutputDevices/DXapi", "bgColorLW=\"0 255 16\"")), 1);
  EXPECT_EQ(Dx().bgColorPacked, 0x0000FF10u);
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/OutputDevices/DXapi",
                             "bgColorSP=\"255 0 0\" bgColorLW=\"0 0 255\"")),
            1);
  EXPECT_EQ(Dx().bgColorPacked, 0x000000FFu);
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/OutputDevices/DXapi", "bgColorSP=\"255 0 0\"")), 1);
  EXPECT_EQ(Dx().bgColorPacked, 0x00FF0000u);
}

TEST_F(RuntimeOptions, TheFrameRateIsClampedAndKeptWhenAbsent) {
  EXPECT_DOUBLE_EQ(Clock().fps, 29.97);
  // Not yet calibrated: the front-end object refuses the record and keeps its own.
  ASSERT_EQ(LoadGroups(Group("RuntimeOptions/Synchronize", "fps=\"50\"")), 1);
  EXPECT_DOUBLE_EQ(Clock().fps, 29.97);
  // With a non-zero counter frequency the front-end object accepts the clock record, so the loads
  // from here on take effect.
  frontend_.frameClockParam.counterFrequency = 1000000000;
  struct Case {
    const char* attributes;
    double fps;
  } const cases[] = {{"fps=\"0\"", 0.001},
                     {"fps=\"2000\"", 1000.0},
                     {"bSyncInput=\"1\"", 1000.0},
                     {"fps=\"25\"", 25.0}};
  // The rows depend on their order, because each load starts from the clock the previous one left.
  // The third row has no fps key and expects the 1000 that the second row was clamped to.
  for (const Case& c : cases) {
    ASSERT_EQ(LoadGroups(Group("RuntimeOptions/Synchronize", c.attributes)), 1);
    EXPECT_DOUBLE_EQ(Clock().fps, c.fps) << c.attributes;
  }
  // Set by the third row and still 1 after the fourth, which names only fps. The empty document
  // below must keep both values as well.
  EXPECT_EQ(Clock().bSyncInput, 1);
  ASSERT_EQ(LoadGroups(""), 1);
  EXPECT_DOUBLE_EQ(Clock().fps, 25.0);
  EXPECT_EQ(Clock().bSyncInput, 1);
}

}  // namespace
}  // namespace lw
