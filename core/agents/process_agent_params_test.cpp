#include "core/agents/process_agent_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

lw::SLWCoreRuntime* FakeCore() {
  static int anchor;
  return reinterpret_cast<lw::SLWCoreRuntime*>(&anchor);
}

using Words = std::vector<int32_t*>;

// One class: its type, its own 32-bit words in declaration order and their defaults.
struct ClassCase {
  const char* name;
  int32_t type;
  std::function<std::unique_ptr<CLWAgentCreateParam>()> make;
  std::function<Words(CLWAgentCreateParam&)> words;
  std::vector<int32_t> defaults;
};

template <typename P>
std::function<std::unique_ptr<CLWAgentCreateParam>()> Maker() {
  return [] { return std::make_unique<P>(); };
}

template <typename P, typename F>
std::function<Words(CLWAgentCreateParam&)> Fields(F f) {
  return [f](CLWAgentCreateParam& b) { return f(static_cast<P&>(b)); };
}

template <typename P>
Words MeasureWords(P& p) {
  return {&p.idCameraSet, &p.idDisplaySet, &p.idGuiSet, &p.idSessionSet};
}

const std::vector<ClassCase>& Cases() {
  static const std::vector<ClassCase> cases = {
      {"CalibDevSel",
       28,
       Maker<CLWPAP_CalibDevSel>(),
       Fields<CLWPAP_CalibDevSel>([](auto& p) {
         return Words{&p.idSessionSet, &p.idResourceSet, &p.idGuiSet};
       }),
       {-1, -1, -1}},
      {"3DCalibDevSel",
       29,
       Maker<CLWPAP_3DCalibDevSel>(),
       Fields<CLWPAP_3DCalibDevSel>([](auto& p) {
         return Words{&p.idSessionSet, &p.idResourceSet, &p.idGuiSet, &p.tSelectMode};
       }),
       {-1, -1, -1, 3}},
      {"AutoBright",
       30,
       Maker<CLWPAP_AutoBright>(),
       Fields<CLWPAP_AutoBright>([](auto& p) { return MeasureWords(p); }),
       {-1, -1, -1, -1}},
      {"CalibDevConc",
       31,
       Maker<CLWPAP_CalibDevConc>(),
       Fields<CLWPAP_CalibDevConc>([](auto& p) {
         return Words{&p.idCameraSet, &p.idGuiSet, &p.idSessionSet, &p.idImageCtrlSet};
       }),
       {-1, -1, -1, -1}},
      {"ManualMPAdjust",
       32,
       Maker<CLWPAP_ManualMPAdjust>(),
       Fields<CLWPAP_ManualMPAdjust>([](auto& p) {
         return Words{&p.bContinue, &p.idGuiSet, &p.idAuxSet, &p.idSessionSet, &p.idPresetOwner};
       }),
       {0, -1, -1, -1, -1}},
      {"NetManualMPAdjust",
       33,
       Maker<CLWPAP_NetManualMPAdjust>(),
       Fields<CLWPAP_NetManualMPAdjust>([](auto& p) {
         return Words{&p.bContinue, &p.idGuiSet, &p.idSessionSet, &p.idRemoteSet};
       }),
       {0, -1, -1, -1}},
      {"AutoThreshold",
       34,
       Maker<CLWPAP_AutoThreshold>(),
       Fields<CLWPAP_AutoThreshold>([](auto& p) { return MeasureWords(p); }),
       {-1, -1, -1, -1}},
      {"BubbleInspect",
       35,
       Maker<CLWPAP_BubbleInspect>(),
       Fields<CLWPAP_BubbleInspect>([](auto& p) { return MeasureWords(p); }),
       {-1, -1, -1, -1}},
      {"EstimateGeom",
       36,
       Maker<CLWPAP_EstimateGeom>(),
       Fields<CLWPAP_EstimateGeom>([](auto& p) {
         Words w = MeasureWords(p);
         w.push_back(&p.iGeomOption);
         return w;
       }),
       {-1, -1, -1, -1, 0}},
      {"EstimateColor",
       37,
       Maker<CLWPAP_EstimateColor>(),
       Fields<CLWPAP_EstimateColor>([](auto& p) { return MeasureWords(p); }),
       {-1, -1, -1, -1}},
      {"CalibHelper",
       38,
       Maker<CLWPAP_CalibHelper>(),
       Fields<CLWPAP_CalibHelper>([](auto& p) {
         return Words{&p.tHelperMode, &p.idTargetSet, &p.idGuiSet};
       }),
       {0, -1, -1}},
      {"LWCorrection",
       40,
       Maker<CLWPAP_LWCorrection>(),
       Fields<CLWPAP_LWCorrection>([](auto& p) {
         Words w;
         for (int32_t& o : p.vOptions) w.push_back(&o);
         for (int32_t* f : {&p.tCalibSetKind, &p.idDisplayDS, &p.idDisplayAuxSet, &p.idGuiDS,
                            &p.idSessionSet, &p.idCameraSet, &p.iGeomOption,
                            &p.renderParam.iCalibSet, &p.renderParam.iModeValue}) {
           w.push_back(f);
         }
         return w;
       }),
       {0, 0, 0, 0, 0, 0, 5, -1, -1, -1, -1, -1, 0, -1, 1}},
      {"LWNetCorrection",
       41,
       Maker<CLWPAP_LWNetCorrection>(),
       Fields<CLWPAP_LWNetCorrection>([](auto& p) {
         Words w;
         for (int32_t& o : p.vOptions) w.push_back(&o);
         for (int32_t* f :
              {&p.idGuiDS, &p.idRemoteSet, &p.idWatchSet, &p.idSessionSet, &p.iGeomOption}) {
           w.push_back(f);
         }
         return w;
       }),
       {0, 0, 0, 0, 0, 5, -1, -1, -1, -1, 0}},
      {"PixelMap",
       42,
       Maker<CLWPAP_PixelMap>(),
       Fields<CLWPAP_PixelMap>([](auto& p) {
         return Words{&p.bContinue,   &p.idInputSet1,  &p.idInputSet2,
                      &p.idInputSet3, &p.idNotifySet1, &p.idNotifySet2,
                      &p.idGuiSet,    &p.idOutputSet,  &p.renderParam.iCalibSet};
       }),
       {0, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"ManageIdleDS",
       43,
       Maker<CLWPAP_ManageIdleDS>(),
       Fields<CLWPAP_ManageIdleDS>([](auto& p) {
         return Words{&p.idAppSet,       &p.idResourceSet,   &p.idAbsResourceSet,
                      &p.idInternSet,    &p.idActiveSubsSet, &p.idImgCntBoardSet,
                      &p.idDevInfoInSet, &p.idDevInfoOutSet};
       }),
       {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"CalibRoundCaveMeasure",
       44,
       Maker<CLWPAP_CalibRoundCaveMeasure>(),
       Fields<CLWPAP_CalibRoundCaveMeasure>([](auto& p) {
         return Words{&p.idDisplaySet, &p.idGuiSet, &p.idSessionSet};
       }),
       {-1, -1, -1}},
      {"RemoteCoreSel",
       45,
       Maker<CLWPAP_RemoteCoreSel>(),
       Fields<CLWPAP_RemoteCoreSel>([](auto& p) {
         return Words{&p.idFirstSet, &p.idSecondSet, &p.idGuiSet, &p.tSelectKind, &p.iSelectParam};
       }),
       {-1, -1, -1, 0, 0}},
      {"CalibCommerceTask",
       46,
       Maker<CLWPAP_CalibCommerceTask>(),
       Fields<CLWPAP_CalibCommerceTask>([](auto& p) {
         return Words{&p.idDeviceAgent, &p.idOwnerAgent, &p.taskData.type};
       }),
       {-1, -1, 0}},
      {"3DModelMeasure",
       47,
       Maker<CLWPAP_3DModelMeasure>(),
       Fields<CLWPAP_3DModelMeasure>([](auto& p) {
         return Words{&p.idCameraSet,  &p.idDisplaySet, &p.idGuiSet,
                      &p.idSessionSet, &p.idAuxSet,     &p.iOption};
       }),
       {-1, -1, -1, -1, -1, 0}},
      {"3DModelComputation",
       48,
       Maker<CLWPAP_3DModelComputation>(),
       Fields<CLWPAP_3DModelComputation>([](auto& p) {
         return Words{&p.idInputSet1, &p.idInputSet2,    &p.idInputSet3, &p.idInputSet4,
                      &p.idNotifySet, &p.iComputeOption, &p.tComputeMode};
       }),
       {-1, -1, -1, -1, -1, 0, 0}},
      {"IntrinsicPrjCalib",
       49,
       Maker<CLWPAP_IntrinsicPrjCalib>(),
       Fields<CLWPAP_IntrinsicPrjCalib>([](auto& p) {
         return Words{&p.idCameraSet,  &p.idDisplaySet, &p.idGuiSet,
                      &p.idSessionSet, &p.idAuxSet1,    &p.idAuxSet2};
       }),
       {-1, -1, -1, -1, -1, -1}},
  };
  return cases;
}

std::vector<int32_t> Values(const Words& words) {
  std::vector<int32_t> values;
  for (int32_t* w : words) values.push_back(*w);
  return values;
}

void Scribble(const Words& words) {
  for (size_t i = 0; i < words.size(); ++i) *words[i] = 200 + static_cast<int32_t>(i);
}

void FillBase(CLWAgentCreateParam& p) {
  ASSERT_TRUE(p.SetName("PA_TEST_1004"));
  p.entityId = 1004;
  p.core = FakeCore();
  p.pParent = reinterpret_cast<CLWAgent*>(&p);
  ASSERT_EQ(p.vNotifyParams.PushBack(SLWNotifyParam{10, 0, 0, 0}), 1);
  ASSERT_EQ(p.vSubscribeSets.PushBack(nullptr), 1);
}

TEST(ProcessAgentParamsTest, EachClassCarriesItsTypeAndDefaults) {
  for (const ClassCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto p = c.make();
    EXPECT_EQ(p->paramType, c.type);
    EXPECT_EQ(p->paramKind, kEntityKindAgent);
    EXPECT_EQ(p->bEntityLock, 0);
    EXPECT_EQ(Values(c.words(*p)), c.defaults);
  }
}

TEST(ProcessAgentParamsTest, PartialResetRestoresOwnFieldsAndLeavesTheBasePart) {
  for (const ClassCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto p = c.make();
    FillBase(*p);
    Scribble(c.words(*p));
    EXPECT_EQ(p->Reset(false), 1);
    EXPECT_EQ(Values(c.words(*p)), c.defaults);
    EXPECT_STREQ(p->name, "PA_TEST_1004");
    EXPECT_EQ(p->entityId, 1004);
    EXPECT_EQ(p->vNotifyParams.Count(), 1);
    EXPECT_EQ(p->IsValid(), 1);
  }
}

TEST(ProcessAgentParamsTest, FullResetLeavesTheObjectRefusedUntilTheEntityLockFlagIsCleared) {
  for (const ClassCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto p = c.make();
    FillBase(*p);
    Scribble(c.words(*p));
    EXPECT_EQ(p->Reset(true), 1);
    EXPECT_EQ(Values(c.words(*p)), c.defaults);
    EXPECT_EQ(p->entityId, -1);
    EXPECT_STREQ(p->name, "");
    EXPECT_EQ(p->pParent, nullptr);
    EXPECT_EQ(p->vNotifyParams.Count(), 0);
    EXPECT_EQ(p->paramType, c.type);
    p->entityId = 1005;
    p->core = FakeCore();
    EXPECT_EQ(p->IsValid(), 0);
    p->bEntityLock = 0;
    EXPECT_EQ(p->IsValid(), 1);
  }
}

TEST(ProcessAgentParamsTest, RecordMembersGetTheirDefaultsBackOnReset) {
  CLWPAP_ManualMPAdjust manual;
  const lw::SLWMethDesc defaults;
  EXPECT_EQ(std::memcmp(&manual.methDesc, &defaults, sizeof(defaults)), 0);
  manual.methDesc.tCorrGeom = 9;
  manual.methDesc.defCntRatio = 0.5f;
  manual.Reset(false);
  EXPECT_EQ(std::memcmp(&manual.methDesc, &defaults, sizeof(defaults)), 0);

  const lw::SLWCorrectionRenderParam renderDefaults;
  CLWPAP_LWCorrection correction;
  CLWPAP_PixelMap pixelMap;
  for (lw::SLWCorrectionRenderParam* r : {&correction.renderParam, &pixelMap.renderParam}) {
    EXPECT_EQ(std::memcmp(r, &renderDefaults, sizeof(renderDefaults)), 0);
    r->fFeatures = 0xFF;
    r->colorFactors.red = 0.25f;
  }
  pixelMap.tmStart = 5;
  pixelMap.tmEnd = 6;
  correction.Reset(false);
  pixelMap.Reset(false);
  EXPECT_EQ(std::memcmp(&correction.renderParam, &renderDefaults, sizeof(renderDefaults)), 0);
  EXPECT_EQ(std::memcmp(&pixelMap.renderParam, &renderDefaults, sizeof(renderDefaults)), 0);
  EXPECT_EQ(pixelMap.tmStart, 0);
  EXPECT_EQ(pixelMap.tmEnd, 0);
}

TEST(ProcessAgentParamsTest, DeviceEntryArraysHold108ByteEntriesAndKeepTheirRoomOnReset) {
  CLWPAP_CalibDevConc conc;
  CLWPAP_CalibHelper helper;
  for (StepDeviceArray* a : {&conc.vExtraDevices, &helper.vEntries}) {
    EXPECT_EQ(a->elementSize, 108);
    EXPECT_EQ(a->capacity, 5u);
    EXPECT_EQ(a->Count(), 0);
    SLWStepDeviceEntry entry{};
    entry.words[0] = 7;
    for (int i = 0; i < 6; ++i) ASSERT_EQ(a->PushBack(entry), 1);
  }
  const uint32_t room = conc.vExtraDevices.capacity;
  conc.Reset(false);
  helper.Reset(true);
  EXPECT_EQ(conc.vExtraDevices.Count(), 0);
  EXPECT_EQ(conc.vExtraDevices.capacity, room);
  EXPECT_EQ(helper.vEntries.Count(), 0);
}

// --- field checks
// ---------------------------------------------------------------------------------

// A parameter filled as a creator would, one change away from the case, and what the check says.
struct CheckCase {
  const char* what;
  std::function<int(int32_t* error)> run;
  int result;
  int32_t error;
};

template <typename P>
std::function<int(int32_t*)> Check(std::function<void(P&)> fill) {
  return [fill](int32_t* error) {
    P p;
    p.error = 0;
    fill(p);
    const int result = p.CheckFields();
    *error = p.error;
    return result;
  };
}

template <typename P>
void FillMeasure(P& p) {
  p.idCameraSet = 1;
  p.idDisplaySet = 2;
  p.idSessionSet = 3;
}

std::vector<CheckCase> CheckCases() {
  constexpr int32_t kBad = lw::kErrBadRequest;
  constexpr int32_t kMissing = lw::kErrBadArgument;
  return {
      // Measuring steps: a missing required id refuses the creation without an error number.
      {"threshold complete", Check<CLWPAP_AutoThreshold>(FillMeasure<CLWPAP_AutoThreshold>), 1, 0},
      {"threshold without camera", Check<CLWPAP_AutoThreshold>([](auto& p) {
         FillMeasure(p);
         p.idCameraSet = -1;
       }),
       -1, 0},
      {"color without session", Check<CLWPAP_EstimateColor>([](auto& p) {
         FillMeasure(p);
         p.idSessionSet = -1;
       }),
       -1, 0},
      {"geometry without display", Check<CLWPAP_EstimateGeom>([](auto& p) {
         FillMeasure(p);
         p.idDisplaySet = -1;
       }),
       -1, 0},
      {"bubble inspection without GUI set",
       Check<CLWPAP_BubbleInspect>([](auto& p) { FillMeasure(p); }), 1, 0},
      {"auto bright leaves the session to the look-up", Check<CLWPAP_AutoBright>([](auto& p) {
         FillMeasure(p);
         p.idSessionSet = -1;
       }),
       1, 0},
      {"auto bright without display", Check<CLWPAP_AutoBright>([](auto& p) {
         FillMeasure(p);
         p.idDisplaySet = -1;
       }),
       -1, 0},
      // Device selection.
      {"device selection complete", Check<CLWPAP_CalibDevSel>([](auto& p) {
         p.idSessionSet = 1;
         p.idResourceSet = 2;
       }),
       1, 0},
      {"device selection without resource set",
       Check<CLWPAP_CalibDevSel>([](auto& p) { p.idSessionSet = 1; }), -1, kBad},
      {"3D selection left at mode 3", Check<CLWPAP_3DCalibDevSel>([](auto& p) {
         p.idSessionSet = 1;
         p.idResourceSet = 2;
       }),
       -1, kBad},
      {"3D selection mode 2", Check<CLWPAP_3DCalibDevSel>([](auto& p) {
         p.idSessionSet = 1;
         p.idResourceSet = 2;
         p.tSelectMode = 2;
       }),
       1, 0},
      {"3D selection mode -1", Check<CLWPAP_3DCalibDevSel>([](auto& p) {
         p.idSessionSet = 1;
         p.idResourceSet = 2;
         p.tSelectMode = -1;
       }),
       -1, kBad},
      {"3D selection mode 0 without session", Check<CLWPAP_3DCalibDevSel>([](auto& p) {
         p.idResourceSet = 2;
         p.tSelectMode = 0;
       }),
       -1, kBad},
      // Concordance: missing ids are error 5.
      {"concordance complete", Check<CLWPAP_CalibDevConc>([](auto& p) {
         p.idCameraSet = 1;
         p.idSessionSet = 2;
       }),
       1, 0},
      {"concordance without camera",
       Check<CLWPAP_CalibDevConc>([](auto& p) { p.idSessionSet = 2; }), -1, kMissing},
      {"concordance without session",
       Check<CLWPAP_CalibDevConc>([](auto& p) { p.idCameraSet = 1; }), -1, kMissing},
      // Helper.
      {"helper mode 0", Check<CLWPAP_CalibHelper>([](auto& p) { p.idTargetSet = 1; }), -1, kBad},
      {"helper mode 3", Check<CLWPAP_CalibHelper>([](auto& p) {
         p.idTargetSet = 1;
         p.tHelperMode = 3;
       }),
       -1, kBad},
      {"helper mode 1", Check<CLWPAP_CalibHelper>([](auto& p) {
         p.idTargetSet = 1;
         p.tHelperMode = 1;
       }),
       1, 0},
      {"helper mode 2 without target",
       Check<CLWPAP_CalibHelper>([](auto& p) { p.tHelperMode = 2; }), -1, kBad},
      // Manual adjustment: bContinue selects the second required id.
      {"manual new without preset owner", Check<CLWPAP_ManualMPAdjust>([](auto& p) {
         p.idGuiSet = 1;
         p.idSessionSet = 2;
       }),
       -1, kBad},
      {"manual new with preset owner", Check<CLWPAP_ManualMPAdjust>([](auto& p) {
         p.idGuiSet = 1;
         p.idPresetOwner = 3;
       }),
       1, 0},
      {"manual continued with session", Check<CLWPAP_ManualMPAdjust>([](auto& p) {
         p.bContinue = 1;
         p.idGuiSet = 1;
         p.idSessionSet = 2;
       }),
       1, 0},
      {"manual continued without session", Check<CLWPAP_ManualMPAdjust>([](auto& p) {
         p.bContinue = 1;
         p.idGuiSet = 1;
         p.idPresetOwner = 3;
       }),
       -1, kBad},
      {"manual without GUI set", Check<CLWPAP_ManualMPAdjust>([](auto& p) { p.idPresetOwner = 3; }),
       -1, kBad},
      {"net manual new", Check<CLWPAP_NetManualMPAdjust>([](auto& p) { p.idGuiSet = 1; }), 1, 0},
      {"net manual continued without remote", Check<CLWPAP_NetManualMPAdjust>([](auto& p) {
         p.bContinue = 1;
         p.idGuiSet = 1;
         p.idSessionSet = 2;
       }),
       -1, kBad},
      {"net manual without GUI set", Check<CLWPAP_NetManualMPAdjust>([](auto&) {}), -1, kBad},
      // Correction.
      {"correction without session or calibration set", Check<CLWPAP_LWCorrection>([](auto&) {}),
       -1, kBad},
      {"correction of a named calibration set",
       Check<CLWPAP_LWCorrection>([](auto& p) { p.renderParam.iCalibSet = 0; }), 1, 0},
      {"correction with session", Check<CLWPAP_LWCorrection>([](auto& p) { p.idSessionSet = 4; }),
       1, 0},
      {"net correction without session", Check<CLWPAP_LWNetCorrection>([](auto&) {}), -1, kBad},
      {"net correction with session",
       Check<CLWPAP_LWNetCorrection>([](auto& p) { p.idSessionSet = 4; }), 1, 0},
      // Pixel map: the first notify set is not checked up front.
      {"pixel map without first notify set", Check<CLWPAP_PixelMap>([](auto& p) {
         p.idInputSet1 = p.idInputSet2 = p.idInputSet3 = 1;
         p.idNotifySet2 = 2;
         p.idOutputSet = 3;
       }),
       1, 0},
      {"pixel map without second notify set", Check<CLWPAP_PixelMap>([](auto& p) {
         p.idInputSet1 = p.idInputSet2 = p.idInputSet3 = 1;
         p.idNotifySet1 = 2;
         p.idOutputSet = 3;
       }),
       -1, kBad},
      // Round cave.
      {"round cave without display",
       Check<CLWPAP_CalibRoundCaveMeasure>([](auto& p) { p.idSessionSet = 1; }), -1, kBad},
      {"round cave complete", Check<CLWPAP_CalibRoundCaveMeasure>([](auto& p) {
         p.idSessionSet = 1;
         p.idDisplaySet = 2;
       }),
       1, 0},
      // Remote-core selection: kinds 1..6.
      {"remote selection kind 0", Check<CLWPAP_RemoteCoreSel>([](auto& p) {
         p.idFirstSet = 1;
         p.idSecondSet = 2;
       }),
       -1, kBad},
      {"remote selection kind 7", Check<CLWPAP_RemoteCoreSel>([](auto& p) {
         p.idFirstSet = 1;
         p.idSecondSet = 2;
         p.tSelectKind = 7;
       }),
       -1, kBad},
      {"remote selection kind 1", Check<CLWPAP_RemoteCoreSel>([](auto& p) {
         p.idFirstSet = 1;
         p.idSecondSet = 2;
         p.tSelectKind = 1;
       }),
       1, 0},
      {"remote selection kind 6 without second set", Check<CLWPAP_RemoteCoreSel>([](auto& p) {
         p.idFirstSet = 1;
         p.tSelectKind = 6;
       }),
       -1, kBad},
      // 3D model steps.
      {"model measure without auxiliary set", Check<CLWPAP_3DModelMeasure>([](auto& p) {
         p.idCameraSet = 1;
         p.idSessionSet = 2;
       }),
       -1, kBad},
      {"model measure complete", Check<CLWPAP_3DModelMeasure>([](auto& p) {
         p.idCameraSet = 1;
         p.idSessionSet = 2;
         p.idAuxSet = 3;
       }),
       1, 0},
      {"model computation mode 0", Check<CLWPAP_3DModelComputation>([](auto& p) {
         p.idInputSet1 = p.idInputSet2 = p.idInputSet3 = 1;
       }),
       -1, kBad},
      {"model computation mode 1 without notify set", Check<CLWPAP_3DModelComputation>([](auto& p) {
         p.idInputSet1 = p.idInputSet2 = p.idInputSet3 = 1;
         p.tComputeMode = 1;
       }),
       1, 0},
      {"model computation mode 2 without notify set", Check<CLWPAP_3DModelComputation>([](auto& p) {
         p.idInputSet1 = p.idInputSet2 = p.idInputSet3 = 1;
         p.tComputeMode = 2;
       }),
       -1, kBad},
      {"model computation mode 3", Check<CLWPAP_3DModelComputation>([](auto& p) {
         p.idInputSet1 = p.idInputSet2 = p.idInputSet3 = 1;
         p.idNotifySet = 4;
         p.tComputeMode = 3;
       }),
       -1, kBad},
      {"intrinsic calibration without GUI set", Check<CLWPAP_IntrinsicPrjCalib>([](auto& p) {
         p.idCameraSet = p.idDisplaySet = p.idSessionSet = p.idAuxSet1 = p.idAuxSet2 = 1;
       }),
       1, 0},
      {"intrinsic calibration without second auxiliary set",
       Check<CLWPAP_IntrinsicPrjCalib>(
           [](auto& p) { p.idCameraSet = p.idDisplaySet = p.idSessionSet = p.idAuxSet1 = 1; }),
       -1, kBad},
  };
}

TEST(ProcessAgentParamsTest, FieldChecksRefuseWithTheirErrorNumbers) {
  for (const CheckCase& c : CheckCases()) {
    int32_t error = -99;
    EXPECT_EQ(c.run(&error), c.result) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(ProcessAgentParamsTest, MailboxWorkerNeedsAllEightDataSets) {
  CLWPAP_ManageIdleDS p;
  int32_t* ids[] = {&p.idAppSet,       &p.idResourceSet,   &p.idAbsResourceSet,
                    &p.idInternSet,    &p.idActiveSubsSet, &p.idImgCntBoardSet,
                    &p.idDevInfoInSet, &p.idDevInfoOutSet};
  for (int i = 0; i < CLWPAP_ManageIdleDS::kSetCount; ++i) *ids[i] = 1000 + i;
  EXPECT_EQ(p.CheckFields(), 1);
  for (int i = 0; i < CLWPAP_ManageIdleDS::kSetCount; ++i) EXPECT_EQ(p.SetId(i), 1000 + i);
  EXPECT_EQ(p.SetId(8), -1);
  EXPECT_EQ(p.SetId(-1), -1);
  for (int i = 0; i < CLWPAP_ManageIdleDS::kSetCount; ++i) {
    *ids[i] = -1;
    p.error = 0;
    EXPECT_EQ(p.CheckFields(), -1) << "set " << i;
    EXPECT_EQ(p.error, lw::kErrBadRequest);
    *ids[i] = 1000 + i;
  }
}

// --- export task block --------------------------------------------------------------------------

lw::SLWUMA_GUICtrlData MakeBlock(lw::ELWUMA_GUICtrlTyp type, uint8_t fill, uint32_t workBytes) {
  lw::SLWUMA_GUICtrlData block;
  EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&block, type, nullptr, 0), 1);
  std::memset(block.initBuffer, fill, block.initSize);
  if (workBytes != 0) {
    std::vector<uint8_t> work(workBytes, static_cast<uint8_t>(fill + 1));
    EXPECT_EQ(lw::CreateGUICtrlWorkBuffer(&block, workBytes, work.data()), 1);
  }
  return block;
}

TEST(CalibCommerceTaskParamTest, TakesADeepCopyOfTheTaskAndAcceptsOnlyType35) {
  CLWPAP_CalibCommerceTask p;
  EXPECT_EQ(p.CheckFields(), -1) << "no task block";
  EXPECT_EQ(p.error, lw::kErrBadRequest);

  lw::SLWUMA_GUICtrlData source = MakeBlock(kCtrlTypeExportTask, 0x5A, 64);
  ASSERT_EQ(p.SetTaskData(&source), 1);
  EXPECT_EQ(p.taskData.type, kCtrlTypeExportTask);
  ASSERT_EQ(p.taskData.initSize, source.initSize);
  EXPECT_NE(p.taskData.initBuffer, source.initBuffer);
  EXPECT_EQ(std::memcmp(p.taskData.initBuffer, source.initBuffer, source.initSize), 0);
  ASSERT_EQ(p.taskData.workSize, 64u);
  EXPECT_NE(p.taskData.workBuffer, source.workBuffer);
  lw::FreeGUICtrlData(&source);  // the parameter keeps its own copy
  EXPECT_EQ(p.taskData.workBuffer[63], 0x5B);
  p.error = 0;
  EXPECT_EQ(p.CheckFields(), 1);
  EXPECT_EQ(p.error, 0);

  lw::SLWUMA_GUICtrlData other = MakeBlock(34, 0x11, 0);
  CLWPAP_CalibCommerceTask wrong;
  ASSERT_EQ(wrong.SetTaskData(&other), 1);
  EXPECT_EQ(wrong.CheckFields(), -1);
  EXPECT_EQ(wrong.error, lw::kErrBadRequest);
  lw::FreeGUICtrlData(&other);
}

TEST(CalibCommerceTaskParamTest, AFailedCopyLeavesTheHeldTask) {
  CLWPAP_CalibCommerceTask p;
  lw::SLWUMA_GUICtrlData source = MakeBlock(kCtrlTypeExportTask, 0x21, 16);
  ASSERT_EQ(p.SetTaskData(&source), 1);
  uint8_t* held = p.taskData.initBuffer;

  EXPECT_EQ(p.SetTaskData(nullptr), 0);
  EXPECT_EQ(p.taskData.initBuffer, held);

  // Sizes without their buffers: nothing sound to copy.
  lw::SLWUMA_GUICtrlData broken;
  broken.type = kCtrlTypeExportTask;
  broken.initSize = source.initSize;
  broken.workSize = 8;
  EXPECT_EQ(p.SetTaskData(&broken), -1);
  EXPECT_EQ(p.taskData.initBuffer, held);
  EXPECT_EQ(p.taskData.type, kCtrlTypeExportTask);
  EXPECT_EQ(p.taskData.workSize, 16u);
  EXPECT_EQ(p.taskData.initBuffer[0], 0x21);

  EXPECT_EQ(p.SetTaskData(&p.taskData), 1) << "a copy onto itself keeps the task";
  EXPECT_EQ(p.taskData.initBuffer, held);
  lw::FreeGUICtrlData(&source);
}

TEST(CalibCommerceTaskParamTest, ResetFreesTheTaskAndForgetsBothAgents) {
  CLWPAP_CalibCommerceTask p;
  lw::SLWUMA_GUICtrlData source = MakeBlock(kCtrlTypeExportTask, 1, 8);
  ASSERT_EQ(p.SetTaskData(&source), 1);
  p.idDeviceAgent = 7;
  p.idOwnerAgent = 8;
  p.Reset(false);
  EXPECT_EQ(p.taskData.type, 0);
  EXPECT_EQ(p.taskData.initBuffer, nullptr);
  EXPECT_EQ(p.taskData.workBuffer, nullptr);
  EXPECT_EQ(p.taskData.initSize, 0u);
  EXPECT_EQ(p.taskData.workSize, 0u);
  EXPECT_EQ(p.idDeviceAgent, -1);
  EXPECT_EQ(p.idOwnerAgent, -1);
  // Ownership of the new copy passes to the parameter; its destructor frees it.
  ASSERT_EQ(p.SetTaskData(&source), 1);
  lw::FreeGUICtrlData(&source);
}

TEST(ProcessAgentParamsTest, AnAgentRefusesAnotherStepsParameter) {
  CLWPAP_AutoBright bright;
  EXPECT_EQ(AcceptParam<CLWPAP_AutoThreshold>(&bright), nullptr);
  EXPECT_EQ(bright.error, lw::kErrWrongParameterType);
  CLWPAP_3DCalibDevSel select3d;
  select3d.error = 0;
  EXPECT_EQ(AcceptParam<CLWPAP_CalibDevSel>(&select3d), nullptr);
  EXPECT_EQ(AcceptParam<CLWPAP_3DCalibDevSel>(&select3d), &select3d);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
