/*
 * Checks that step states come back to their start values, and that the brightness search, the
 * pausing of camera notifications and the publishing of a status value keep their rules. In the
 * default tests that pass two callbacks, the first dirties a state with Spoil and Fill and the
 * second checks it once it is set up again, so a field that Init misses shows its dirty value, or
 * a leak where it owned memory. The search tests drive a bare state that carries its step from
 * call to call. Notifications are tested on a bare state first, then, like publishing, through a
 * fixture with data sets and subscribed links.
 */
#include "core/steps/frame/step_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/agents/data_set_test_support.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/runtime/base/working_state_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::ExpectDefaults;
using lw::testing::ExpectDefaultsFreshAndReinitialised;

// T is deduced from both arguments, so the value must have exactly the element type. That is why a
// block of int64_t is compared with int64_t{0} and a name with '\0'.
template <typename T, size_t N>
bool AllEqual(const T (&values)[N], T value) {
  return std::all_of(std::begin(values), std::end(values), [value](T v) { return v == value; });
}

// Gives an image two planes of 4 x 4 pixels: a state that keeps it after Init leaks them.
void Fill(lw::SLWImage* image) {
  lw::SLWImageDesc desc;
  // After width and height come the pixel format and the plane count; the count of 2 is what the
  // last assertion sees again. A failing ASSERT leaves only this helper, not the test that called
  // it.
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "used", 4, 4, 2, 2, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(image, &desc, 1), 1);
  ASSERT_EQ(image->planes.count, 2);
}

// An empty image has no current plane, which is -1 and not 0, since 0 would be a valid index. The
// description is checked too, so freeing the planes alone is not enough to pass.
void ExpectEmpty(const lw::SLWImage& image) {
  EXPECT_EQ(image.planes.count, 0);
  EXPECT_EQ(image.currentPlane, -1);
  EXPECT_EQ(image.desc.Width, 0);
  EXPECT_EQ(image.desc.tImage, 0);
  EXPECT_EQ(image.desc.Name[0], '\0');
}

// The byte comparison covers fields that are not named here, but it follows whatever the default
// constructor sets. The explicit check of tTexMapping pins one value that would otherwise change
// unnoticed on both sides.
void ExpectMethDefaults(const lw::SLWMethDesc& meth) {
  const lw::SLWMethDesc defaults;
  EXPECT_EQ(std::memcmp(&meth, &defaults, sizeof meth), 0);
  EXPECT_EQ(meth.tTexMapping, 1);
}

// The grey fraction is 7 / 255, about 0.0275, so it is compared with a float tolerance; the two
// areas are integers and must match exactly.
void ExpectBlobDefaults(const lw::SLWBlobDetectParam& blob) {
  EXPECT_FLOAT_EQ(blob.greyFraction, 7.0f / 255.0f);
  EXPECT_EQ(blob.minArea, 2500);
  EXPECT_EQ(blob.maxArea, 35000);
}

// As with the method description, the comparison catches a field that was not reset, while the
// three values below it fix the defaults themselves.
void ExpectTreatDefaults(const lw::SLW3DModelTreatParam& treat) {
  const lw::SLW3DModelTreatParam defaults;
  EXPECT_EQ(std::memcmp(&treat, &defaults, sizeof treat), 0);
  EXPECT_EQ(treat.rect[0], -1000.0f);
  EXPECT_EQ(treat.rect[3], -1000.0f);
  EXPECT_EQ(treat.options, 1u);
}

// Neither value is 0, so clearing the pair with zeros is no valid reset.
void ExpectEmptyMessage(const SLWCommandPair& pair) {
  EXPECT_EQ(pair.code, -1);
  EXPECT_EQ(pair.kind, 7);
}

void ExpectNoIds(const SLWMeasureStepIds& ids) {
  for (int32_t id : {ids.idCameraSet, ids.idDisplaySet, ids.idGuiSet, ids.idSessionSet}) {
    EXPECT_EQ(id, -1);
  }
  for (CLWInterOb* link : {ids.pCameraLink, ids.pDisplayLink, ids.pGuiLink, ids.pSessionLink}) {
    EXPECT_EQ(link, nullptr);
  }
}

// What a used step leaves behind: ids and links set, the camera message and method description
// changed, the blob-detection parameters changed. The images get planes where the caller fills
// them.
CLWInterOb* const kSomeLink = reinterpret_cast<CLWInterOb*>(0x1000);

// The link value is a made-up address with no object behind it. A state that carries it may be
// overwritten, but no code that follows the link may run on it.
void Spoil(SLWMeasureStepIds* ids) {
  ids->idCameraSet = ids->idDisplaySet = ids->idGuiSet = ids->idSessionSet = 12;
  ids->pCameraLink = ids->pDisplayLink = ids->pGuiLink = ids->pSessionLink = kSomeLink;
}
// Fills each byte, padding included, so a field that is left out of the reset differs from the
// default in ExpectMethDefaults. The cast to void* tells the compiler that writing over a class
// type is intended.
void Spoil(lw::SLWMethDesc* meth) {
  std::memset(static_cast<void*>(meth), 0x5A, sizeof *meth);
}
// None of 0.9, 1 and 2 equals a default (about 0.0275, 2500 and 35000), so each field shows
// whether it was reset.
void Spoil(lw::SLWBlobDetectParam* blob) {
  *blob = lw::SLWBlobDetectParam{0.9f, 1, 2};
}
void Spoil(SLWCommandPair* pair) {
  *pair = SLWCommandPair{4, 2};
}
// Taking the array by reference keeps its length, so sizeof covers all kStepNameLength characters;
// with a pointer it would be the size of the pointer. No terminator is left, so the check has to
// find each character cleared.
void Spoil(char (&name)[kStepNameLength]) {
  std::memset(name, 'x', sizeof name);
}

// This form passes only a check and no dirtying callback. The start values are not uniform: ids
// are -1, but the select mode is 3, the second flag is 1 and the count is 4, so zeroed memory is
// not a valid start state.
TEST(StepStates, ThreeDDeviceSelection) {
  ExpectDefaultsFreshAndReinitialised<SLW3DCalibDevSelState>([](const SLW3DCalibDevSelState& s) {
    EXPECT_EQ(s.idSessionSet, -1);
    EXPECT_EQ(s.idResourceSet, -1);
    EXPECT_EQ(s.idGuiSet, -1);
    EXPECT_EQ(s.tSelectMode, 3);
    EXPECT_EQ(s.bFlagA, 0);
    EXPECT_EQ(s.bFlagB, 1);
    EXPECT_EQ(s.qCount, 4);
    ExpectTreatDefaults(s.treatParam);
  });
}

TEST(StepStates, ThreeDModelComputation) {
  ExpectDefaultsFreshAndReinitialised<SLW3DModelComputationState>(
      [](const SLW3DModelComputationState& s) {
        EXPECT_TRUE(AllEqual(s.idInputSets, -1));
        EXPECT_EQ(s.idNotifySet, -1);
        EXPECT_EQ(s.idOwnSet, -1);
        EXPECT_EQ(s.idSourceSet, -1);
        EXPECT_EQ(s.pProgressLink, nullptr);
        EXPECT_EQ(s.lastProgress, 0);
        ExpectTreatDefaults(s.treatParam);
      });
}

TEST(StepStates, ThreeDModelMeasure) {
  ExpectDefaults<SLW3DModelMeasureState>(
      [](SLW3DModelMeasureState& s) {
        Spoil(&s.ids);
        s.idAuxSet = 3;
        Spoil(s.name);
        Fill(&s.image);
        Spoil(&s.cameraMessage);
        // The flag starts at 1 and the count at 4, so the dirty values have to be something else;
        // a flag set to 1 here would hide a missing reset.
        s.iFlag = 0;
        s.qCount = 9;
        std::fill(std::begin(s.furtherBlocks), std::end(s.furtherBlocks), 5);
      },
      [](const SLW3DModelMeasureState& s) {
        ExpectNoIds(s.ids);
        EXPECT_EQ(s.idAuxSet, -1);
        EXPECT_TRUE(AllEqual(s.name, '\0'));
        ExpectEmpty(s.image);
        ExpectEmptyMessage(s.cameraMessage);
        EXPECT_EQ(s.iFlag, 1);
        EXPECT_EQ(s.qCount, 4);
        EXPECT_TRUE(AllEqual(s.furtherBlocks, int64_t{0}));
      });
}

TEST(StepStates, Brightness) {
  ExpectDefaults<SLWAutoBrightState>(
      [](SLWAutoBrightState& s) {
        Spoil(&s.ids);
        Fill(&s.image);
        // One value serves six fields because 0.125 is none of their defaults, which are 0, 0.5
        // and 1. Those defaults are exact in binary, so the check can compare them without a
        // tolerance.
        s.fBrightness = s.fDamping = s.fMeasured = s.fFactor = s.fLower = s.fStep = 0.125f;
        Spoil(&s.methDesc);
        Spoil(&s.cameraMessage);
      },
      [](const SLWAutoBrightState& s) {
        ExpectNoIds(s.ids);
        ExpectEmpty(s.image);
        EXPECT_EQ(s.fBrightness, 1.0f);
        EXPECT_EQ(s.fDamping, 0.5f);
        EXPECT_EQ(s.fMeasured, 1.0f);
        EXPECT_EQ(s.fFactor, 1.0f);
        EXPECT_EQ(s.fLower, 0.0f);
        EXPECT_EQ(s.fStep, 0.0f);
        ExpectMethDefaults(s.methDesc);
        ExpectEmptyMessage(s.cameraMessage);
      });
}

TEST(StepStates, ThresholdAndBubbles) {
  ExpectDefaults<SLWAutoThresholdState>(
      [](SLWAutoThresholdState& s) {
        Spoil(&s.ids);
        Fill(&s.image);
        Spoil(&s.methDesc);
        Spoil(&s.blobDetect);
        s.fFactor = 3.0f;
      },
      [](const SLWAutoThresholdState& s) {
        ExpectNoIds(s.ids);
        ExpectEmpty(s.image);
        ExpectMethDefaults(s.methDesc);
        ExpectBlobDefaults(s.blobDetect);
        EXPECT_EQ(s.fFactor, 1.0f);
      });
  ExpectDefaults<SLWBubbleInspectState>(
      [](SLWBubbleInspectState& s) {
        Spoil(&s.ids);
        // Both images are filled, since a reset that handled only the first would leak the planes
        // of the second.
        Fill(&s.images[0]);
        Fill(&s.images[1]);
        Spoil(&s.blobDetect);
        Spoil(&s.methDesc);
      },
      [](const SLWBubbleInspectState& s) {
        ExpectNoIds(s.ids);
        ExpectEmpty(s.images[0]);
        ExpectEmpty(s.images[1]);
        ExpectBlobDefaults(s.blobDetect);
        ExpectMethDefaults(s.methDesc);
      });
}

TEST(StepStates, DeviceConcordance) {
  ExpectDefaults<SLWCalibDevConcState>(
      [](SLWCalibDevConcState& s) {
        s.idCameraSet = s.idGuiSet = s.idSessionSet = s.idImageCtrlSet = 4;
        s.pProgressLink = kSomeLink;
        Fill(&s.image);
        Spoil(&s.cameraMessage);
        Spoil(&s.methDesc);
        Spoil(&s.blobDetect);
        s.indices[0] = s.indices[1] = 2;
        s.iFlag = 0;
      },
      [](const SLWCalibDevConcState& s) {
        for (int32_t id : {s.idCameraSet, s.idGuiSet, s.idSessionSet, s.idImageCtrlSet}) {
          EXPECT_EQ(id, -1);
        }
        EXPECT_EQ(s.pProgressLink, nullptr);
        ExpectEmpty(s.image);
        ExpectEmptyMessage(s.cameraMessage);
        ExpectMethDefaults(s.methDesc);
        ExpectBlobDefaults(s.blobDetect);
        EXPECT_TRUE(AllEqual(s.indices, -1));
        EXPECT_EQ(s.iFlag, 1);
      });
}

TEST(StepStates, Colour) {
  ExpectDefaults<SLWEstimateColorState>(
      [](SLWEstimateColorState& s) {
        Spoil(&s.ids);
        Spoil(&s.methDesc);
        for (SLWColorImageSlot& slot : s.slots) {
          Fill(&slot.image);
          // An unused slot has index -1 but word 0, so 2 and 3 differ from both start values.
          slot.iIndex = 2;
          slot.iWord = 3;
        }
        Spoil(&s.cameraMessage);
        Spoil(&s.blobDetect);
        std::fill(std::begin(s.furtherBlock), std::end(s.furtherBlock), 6);
      },
      [](const SLWEstimateColorState& s) {
        ExpectNoIds(s.ids);
        ExpectMethDefaults(s.methDesc);
        for (const SLWColorImageSlot& slot : s.slots) {
          ExpectEmpty(slot.image);
          EXPECT_EQ(slot.iIndex, -1);
          EXPECT_EQ(slot.iWord, 0);
        }
        ExpectEmptyMessage(s.cameraMessage);
        ExpectBlobDefaults(s.blobDetect);
        // The first word starts at -1 and the others that are checked at 0, so AllEqual does not
        // fit here and a plain zero fill would fail.
        EXPECT_EQ(s.furtherBlock[0], -1);
        EXPECT_EQ(s.furtherBlock[1], 0);
        EXPECT_EQ(s.furtherBlock[3], 0);
      });
}

TEST(StepStates, GeometryFreesItsWorkBuffers) {
  ExpectDefaults<SLWEstimateGeomState>(
      [](SLWEstimateGeomState& s) {
        Spoil(&s.ids);
        Fill(&s.images[0]);
        Fill(&s.images[1]);
        Spoil(&s.methDesc);
        s.iFlag = 0;
        s.fFactor = 2.0f;
        s.geomParam.AreaSizeFactor = 9.0f;
        Spoil(&s.cameraMessage);
        Spoil(&s.blobDetect);
        // Leaked under the leak checker unless Init frees them.
        for (float*& buffer : s.workBuffers) buffer = new float[1024];
        std::fill(std::begin(s.furtherBlock), std::end(s.furtherBlock), 6);
      },
      [](const SLWEstimateGeomState& s) {
        ExpectNoIds(s.ids);
        ExpectEmpty(s.images[0]);
        ExpectEmpty(s.images[1]);
        ExpectMethDefaults(s.methDesc);
        EXPECT_EQ(s.iFlag, 1);
        EXPECT_EQ(s.fFactor, 1.0f);
        lw::SLWGeometricCorrectionParam defaults;
        EXPECT_EQ(std::memcmp(&s.geomParam, &defaults, sizeof defaults), 0);
        ExpectEmptyMessage(s.cameraMessage);
        ExpectBlobDefaults(s.blobDetect);
        // Null matters as much as the freeing: the destructor frees these buffers as well, so an
        // old pointer left here would be freed twice.
        for (float* buffer : s.workBuffers) EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(s.furtherBlock[0], -1);
        EXPECT_EQ(s.furtherBlock[2], 0);
      });
  // The destructor frees buffers a sweep left behind.
  SLWEstimateGeomState state;
  // Only one buffer is set, so the destructor meets a null entry beside an allocated one. They
  // come from new[], so they have to be released with delete[]. Nothing is asserted: a buffer that
  // is missed shows only under a leak checker.
  state.workBuffers[1] = new float[16];
}

TEST(StepStates, IntrinsicCalibration) {
  ExpectDefaults<SLWIntrinsicPrjCalibState>(
      [](SLWIntrinsicPrjCalibState& s) {
        // The order matters twice. Pausing empties the pending set, so fPending is dirtied
        // afterwards. Pausing also applies the pending settings of the camera link, so it has to
        // run while that link is still null, before the made-up address is stored in it.
        s.PauseNotifications();
        s.pause.fPending = 0x30;
        s.idCameraSet = s.idDisplaySet = s.idGuiSet = s.idSessionSet = s.idOwnSet = 8;
        s.pCameraLink = s.pOwnLink = kSomeLink;
        Spoil(s.name);
        Fill(&s.image);
        Spoil(&s.cameraMessage);
        // Leaked under the leak checker unless Init frees them.
        ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&s.commandBlock, 47, nullptr, 0), 1);
        // The command block gets an init buffer and a work buffer, the status block only an init
        // buffer, so the reset has to free a block with both and a block with one.
        ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&s.commandBlock, 64, nullptr), 1);
        ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&s.statusBlock, 48, nullptr, 0), 1);
      },
      [](const SLWIntrinsicPrjCalibState& s) {
        EXPECT_EQ(s.pause.bPaused, 0);
        EXPECT_EQ(s.pause.fLinkState, 0u);
        EXPECT_EQ(s.pause.fLinkChanged, 0u);
        // The mask starts with the camera link's bit and not at 0: a fresh state is not paused and
        // takes camera notifications.
        EXPECT_EQ(s.pause.fNotifyMask, SLWNotifyPause::kCameraLinkBit);
        EXPECT_EQ(s.pause.fPending, 0u);
        EXPECT_EQ(s.pause.fChange, 0u);
        for (int32_t id : {s.idCameraSet, s.idDisplaySet, s.idGuiSet, s.idSessionSet, s.idOwnSet}) {
          EXPECT_EQ(id, -1);
        }
        EXPECT_EQ(s.pCameraLink, nullptr);
        EXPECT_EQ(s.pOwnLink, nullptr);
        EXPECT_TRUE(AllEqual(s.name, '\0'));
        ExpectEmpty(s.image);
        ExpectEmptyMessage(s.cameraMessage);
        for (const lw::SLWUMA_GUICtrlData* block : {&s.commandBlock, &s.statusBlock}) {
          EXPECT_EQ(block->type, 0);
          EXPECT_EQ(block->initBuffer, nullptr);
          EXPECT_EQ(block->workBuffer, nullptr);
        }
      });
  // The destructor frees blocks a run left behind.
  SLWIntrinsicPrjCalibState state;
  // The command block stays unallocated here, so the destructor also has to cope with a block that
  // has no buffers.
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&state.statusBlock, 48, nullptr, 0), 1);
}

TEST(StepStates, ManualAdjustmentRemoteCoresAndRoundCave) {
  ExpectDefaultsFreshAndReinitialised<SLWManualMPAdjustState>([](const SLWManualMPAdjustState& s) {
    for (int32_t id : {s.idGuiSet, s.idAuxSet, s.idSessionSet, s.idPresetOwner}) {
      EXPECT_EQ(id, -1);
    }
    ExpectEmptyMessage(s.cameraMessage);
  });
  ExpectDefaults<SLWNetManualMPAdjustState>(
      [](SLWNetManualMPAdjustState& s) {
        s.idGuiSet = 1;
        Spoil(&s.cameraMessage);
        Spoil(&s.methDesc);
      },
      [](const SLWNetManualMPAdjustState& s) {
        EXPECT_EQ(s.idGuiSet, -1);
        ExpectEmptyMessage(s.cameraMessage);
        ExpectMethDefaults(s.methDesc);
      });
  ExpectDefaultsFreshAndReinitialised<SLWRemoteCoreSelState>([](const SLWRemoteCoreSelState& s) {
    EXPECT_EQ(s.tSelectKind, 3);
    EXPECT_TRUE(AllEqual(s.name, '\0'));
  });
  ExpectDefaults<SLWCalibRoundCaveState>(
      [](SLWCalibRoundCaveState& s) {
        s.idDisplaySet = s.idGuiSet = s.idSessionSet = 2;
        Spoil(&s.cameraMessage);
        Spoil(&s.methDesc);
      },
      [](const SLWCalibRoundCaveState& s) {
        for (int32_t id : {s.idDisplaySet, s.idGuiSet, s.idSessionSet}) EXPECT_EQ(id, -1);
        ExpectEmptyMessage(s.cameraMessage);
        ExpectMethDefaults(s.methDesc);
      });
}

// --- the brightness search --------------------------------------------------------------------

TEST(AutoBrightNextStep, EachRuleOfTheStep) {
  constexpr float tol = SLWAutoBrightState::kTolerance;
  constexpr float smallest = SLWAutoBrightState::kSmallestStep;
  // Each row is one call on a new state. While measured minus lower is below the tolerance, a
  // positive step turns back times the damping (0.2 with 0.5 gives -0.1), a negative one goes on,
  // and a step no larger than the smallest gives 0. From the tolerance upwards a positive step
  // goes on and a negative one turns back (-0.1 gives 0.05), however small it is. The difference
  // is signed: 0.2 measured against 0.6 counts as below.
  struct Case {
    const char* what;
    float measured, lower, step, damping;
    float expected;
  } cases[] = {
      {"no difference, a tiny step: converged", 0.5f, 0.5f, 0.001f, 0.5f, 0.0f},
      {"no difference, step exactly the smallest: converged", 0.5f, 0.5f, smallest, 0.5f, 0.0f},
      {"no difference, negative smallest step: converged", 0.5f, 0.5f, -smallest, 0.5f, 0.0f},
      {"no difference, step 0: converged", 0.5f, 0.5f, 0.0f, 0.5f, 0.0f},
      {"below the tolerance, positive step turns back damped", 0.5f, 0.5f, 0.2f, 0.5f, -0.1f},
      {"below the tolerance, other damping", 0.5f, 0.5f, 0.2f, 0.25f, -0.05f},
      {"below the tolerance, negative step goes on", 0.5f, 0.5f, -0.2f, 0.5f, -0.2f},
      {"measured under lower, positive step turns back", 0.2f, 0.6f, 0.1f, 0.5f, -0.05f},
      {"above the tolerance, positive step goes on", 0.9f, 0.5f, 0.1f, 0.5f, 0.1f},
      {"above the tolerance, negative step turns back", 0.9f, 0.5f, -0.1f, 0.5f, 0.05f},
      {"above the tolerance, a tiny negative step still turns", 0.9f, 0.5f, -0.001f, 0.5f, 0.0005f},
      {"just at the tolerance counts as above", 0.5f + tol, 0.5f, -0.2f, 0.5f, 0.1f},
  };
  for (const Case& c : cases) {
    // A new state for each row, because NextStep overwrites fStep and would carry one row's result
    // into the next.
    SLWAutoBrightState state;
    state.fMeasured = c.measured;
    state.fLower = c.lower;
    state.fStep = c.step;
    state.fDamping = c.damping;
    const float result = state.NextStep();
    // The products are rounded floats, so the expected value gets a small tolerance. The stored
    // step must equal the returned one exactly, since the next call starts from it.
    EXPECT_NEAR(result, c.expected, 1e-7f) << c.what;
    EXPECT_EQ(state.fStep, result) << c.what << ": the result is the new step";
  }
}

// A simulated search for the brightest level whose measured value stays at the lower value: the
// measurement is flat up to 0.6 and falls beyond it, crossing the lower value 0.5 at 0.7. Every
// step is applied and kept in 0..1, as the step's caller does, until the step says it has
// converged; calls past that point keep answering 0.
TEST(AutoBrightNextStep, SearchConvergesAndStaysConvergedPastTheEnd) {
  // At 0.7 the value is 1 - 0.1 * 5 = 0.5, the lower value set below.
  const auto measure = [](float b) { return b <= 0.6f ? 1.0f : 1.0f - (b - 0.6f) * 5.0f; };
  SLWAutoBrightState state;
  state.fLower = 0.5f;
  // With the default damping of 0.5 the walk starts 0, 0.25, 0.5, 0.75. There the measurement is 1
  // - 0.15 * 5 = 0.25, under the lower value, so the step becomes -0.125 and the brightness 0.625.
  // The measurement is then 0.875, so the step turns again, to 0.0625.
  state.fStep = 0.25f;
  float brightness = 0.0f;
  int steps = 0;
  float step = 0.0f;
  // The step starts at 0 and is also the end condition, so the body has to run once before the
  // test. The last round adds 0 and leaves the brightness where it was.
  do {
    state.fMeasured = measure(brightness);
    step = state.NextStep();
    brightness = std::clamp(brightness + step, 0.0f, 1.0f);
    // The limit turns a search that swings for ever into a failure instead of a hang.
    ASSERT_LT(++steps, 100) << "the search does not converge";
  } while (step != 0.0f);
  // The margin is about 0.0078. On this slope, which falls by 5 per unit, that is a measurement
  // within about 0.04 of the lower value.
  EXPECT_NEAR(brightness, 0.7f, 2.0f / 255.0f);
  // Besides the final measurement, 0 and 1 lie far below and far above the lower value. Neither
  // may start the search again, because the stored step is 0 and there is nothing left to turn or
  // damp.
  for (float measured : {measure(brightness), 0.0f, 1.0f}) {
    state.fMeasured = measured;
    EXPECT_EQ(state.NextStep(), 0.0f) << "past the end, measured " << measured;
  }
}

// --- pausing the camera notifications --------------------------------------------------------

TEST(IntrinsicNotifications, PauseAndResumeSequences) {
  constexpr uint32_t held = SLWNotifyPause::kHeldBit;
  SLWIntrinsicPrjCalibState state;
  // The camera link's bit is 0x1 in this mask. The held bit is a separate matter: it is looked up
  // in fLinkState and fLinkChanged, not here.
  state.pause.fNotifyMask = 0x7;  // the camera link and two others

  state.ResumeNotifications();  // not paused: nothing
  EXPECT_EQ(state.pause.fNotifyMask, 0x7u);
  EXPECT_EQ(state.pause.fLinkChanged, 0u);
  EXPECT_EQ(state.pause.bPaused, 0);

  state.pause.fPending = 0x1 | 0x8;  // a pending camera notification and one of another link
  state.PauseNotifications();
  EXPECT_EQ(state.pause.bPaused, 1);
  EXPECT_EQ(state.pause.fLinkState & held, held);
  EXPECT_EQ(state.pause.fLinkChanged & held, held);
  // The camera bit goes, the other pending bit is folded in, both sets are empty.
  EXPECT_EQ(state.pause.fNotifyMask, 0x6u | 0x8u);
  // The mask has gone from 0x7 to 0x6 and, with the pending 0x8, to 0xE. The pending 0x1 had to be
  // dropped before the fold, or it would have put the camera back into the mask.
  EXPECT_EQ(state.pause.fPending, 0u);
  EXPECT_EQ(state.pause.fChange, 0u);

  // A copy, so that the later mask is compared with the one from the first pause and not with
  // itself.
  const SLWNotifyPause once = state.pause;
  state.pause.fPending = 0x1;  // arrives while paused: a second pause changes nothing
  state.PauseNotifications();
  EXPECT_EQ(state.pause.fNotifyMask, once.fNotifyMask);
  EXPECT_EQ(state.pause.fPending, 0x1u);
  // Cleared by hand so that the resume starts with nothing pending. With 0x1 still there, the
  // camera bit could return through that leftover and the check below would not show that the
  // resume itself adds it.
  state.pause.fPending = 0;

  state.ResumeNotifications();
  EXPECT_EQ(state.pause.bPaused, 0);
  EXPECT_EQ(state.pause.fLinkState & held, 0u);
  // fLinkChanged marks that the held bit was touched, not its value, so it stays set after the
  // resume while fLinkState loses the bit.
  EXPECT_EQ(state.pause.fLinkChanged & held, held);
  // 0xE with the camera bit 0x1 folded back in; the 0x8 taken up during the pause is kept.
  EXPECT_EQ(state.pause.fNotifyMask, 0xFu);
  EXPECT_EQ(state.pause.fPending, 0u);
  EXPECT_EQ(state.pause.fChange, 0u);

  state.ResumeNotifications();  // a second resume does nothing
  EXPECT_EQ(state.pause.fNotifyMask, 0xFu);
}

TEST(IntrinsicNotifications, ResumeWithoutFlushLeavesTheChangeForTheNextFold) {
  SLWIntrinsicPrjCalibState state;
  state.PauseNotifications();
  // A fresh mask holds only the camera bit, so the pause leaves it at 0 and the bit's later return
  // is easy to see.
  ASSERT_EQ(state.pause.fNotifyMask, 0u);
  // With true the resume ends the pause and records the camera bit as pending and changed, but
  // leaves the fold to whoever folds next; FoldSets is called by hand below to play that part.
  state.ResumeNotifications(true);
  EXPECT_EQ(state.pause.bPaused, 0);
  EXPECT_EQ(state.pause.fLinkState & SLWNotifyPause::kHeldBit, 0u);
  EXPECT_EQ(state.pause.fNotifyMask, 0u) << "not folded yet";
  EXPECT_EQ(state.pause.fPending, SLWNotifyPause::kCameraLinkBit);
  EXPECT_EQ(state.pause.fChange, SLWNotifyPause::kCameraLinkBit);
  state.pause.FoldSets();
  EXPECT_EQ(state.pause.fNotifyMask, SLWNotifyPause::kCameraLinkBit);
  // Paused again at once: the pending camera bit is taken out before the fold.
  state.PauseNotifications();
  EXPECT_EQ(state.pause.fNotifyMask, 0u);
}

// Pause and resume apply the camera link's pending settings at once (a flushing resume only).
class IntrinsicCameraLink : public testing::DataSetTest {
 protected:
  // The data set is started and the link list tied to its agent before Subscribe uses the two. The
  // state only receives the resulting pointer.
  void SetUp() override {
    ASSERT_EQ(cameraSet->Start(nullptr), 1);
    stepLinks.Init(step.get());
    state.pCameraLink = testing::Subscribe(stepLinks, cameraSet.get(), kChangeOwnerWrote);
    ASSERT_NE(state.pCameraLink, nullptr);
  }

  // The order of the members matters: the initialisers use the ones above them, and destruction
  // runs backwards, so the state and the link list go before the data set, and the data set before
  // the agents.
  std::unique_ptr<testing::TestAgent> camera = MakeAgent("IA_CAMERA", kRoleInterfaceAgent);
  std::unique_ptr<testing::TestAgent> step = MakeAgent("PA_INTRINSIC", kRoleProcessAgent);
  std::unique_ptr<testing::TestDataSet> cameraSet = MakeDataSet(camera.get(), "CAMERA_DS");
  SLWAgentLinks stepLinks;
  SLWIntrinsicPrjCalibState state;
};

TEST_F(IntrinsicCameraLink, PauseAndFlushingResumeApplyTheLinksPendingSettings) {
  ASSERT_EQ(state.pCameraLink->RequestRearm(), 1);
  state.PauseNotifications();
  EXPECT_EQ(state.pCameraLink->bRearmPending, 0);

  // This request outlives the resume, because a resume with true does not flush. The pause that
  // follows applies it.
  ASSERT_EQ(state.pCameraLink->RequestRearm(), 1);
  state.ResumeNotifications(true);
  EXPECT_EQ(state.pCameraLink->bRearmPending, 1) << "not flushed";

  // This takes effect only because the resume above did end the pause; a second pause in a row
  // changes nothing.
  state.PauseNotifications();
  EXPECT_EQ(state.pCameraLink->bRearmPending, 0);
  ASSERT_EQ(state.pCameraLink->RequestRearm(), 1);
  state.ResumeNotifications();
  EXPECT_EQ(state.pCameraLink->bRearmPending, 0);
}

// --- publishing the status value ----------------------------------------------------------------

// The step owns its data set and holds a link to it; a GUI relay watches the data set.
class IntrinsicPublish : public testing::DataSetTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(ownSet->Start(nullptr), 1);
    stepLinks.Init(step.get());
    relayLinks.Init(relay.get());
    // The step's own link asks for no change notifications, as its mask is 0. The relay subscribes
    // to writes by the owner, so it is the one that a published value wakes.
    state.pOwnLink = testing::Subscribe(stepLinks, ownSet.get(), 0);
    relayLink = testing::Subscribe(relayLinks, ownSet.get(), kChangeOwnerWrote);
    ASSERT_NE(state.pOwnLink, nullptr);
    ASSERT_NE(relayLink, nullptr);
  }

  // A status block of the step's type whose words count up from first.
  void MakeStatusBlock(int32_t first) {
    // 176 bytes make 44 words. As each has a different value, a copy that stops early or is
    // shifted shows up in the byte comparison. MakeStatusBlock(5) gives 5 to 48.
    int32_t words[176 / 4];
    for (int32_t i = 0; i < 176 / 4; ++i) words[i] = first + i;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&state.statusBlock, 48, words, sizeof words), 1);
    // The block has to be exactly as large as the record, because the tests compare the data set's
    // set-up with the block over the record's full size.
    ASSERT_EQ(state.statusBlock.initSize, sizeof(lw::SLWIntrinsicPrjSetup));
  }

  // The block must have an init buffer. It is a byte buffer, so the word is copied out instead of
  // being read through a cast pointer.
  int32_t FirstWord() const {
    int32_t word = 0;
    std::memcpy(&word, state.statusBlock.initBuffer, sizeof word);
    return word;
  }

  // The set-up the data set holds, read as the relay reads it after a wake-up.
  bool RelayWoken(lw::SLWIntrinsicPrjSetup* seen) {
    // Without a wake-up, seen is left untouched, so callers must check the result before using it.
    // After a read the link still holds access and has to be unlocked, or it could not be opened
    // again.
    if (CountChanged(relay.get(), relayLink) == 0) return false;
    EXPECT_EQ(relayLink->Read(kChannelIntrinsicSetup, seen), 1);
    EXPECT_EQ(relayLink->Unlock(), 1);
    return true;
  }

  std::unique_ptr<testing::TestAgent> step = MakeAgent("PA_INTRINSIC", kRoleProcessAgent);
  std::unique_ptr<testing::TestAgent> relay =
      MakeAgent("IA_GUICTRLSTD_INTRINSIC", kRoleInterfaceAgent);
  std::unique_ptr<CLWDS_IntrinsicPrjCalib> ownSet =
      MakeDataSet<CLWDS_IntrinsicPrjCalib>(step.get(), "PA_INTRINSIC");
  SLWAgentLinks stepLinks;
  SLWAgentLinks relayLinks;
  CLWInterOb* relayLink = nullptr;
  SLWIntrinsicPrjCalibState state;
};

TEST_F(IntrinsicPublish, ANewValueIsStoredAndTheWholeBlockWritten) {
  // The words are 0 to 43. Publishing 1 replaces only the first, so the data set must then hold 1,
  // 1, 2 and so on up to 43.
  MakeStatusBlock(0);
  EXPECT_EQ(state.PublishValue(step.get(), 1), 1);
  EXPECT_EQ(FirstWord(), 1);
  EXPECT_EQ(std::memcmp(&ownSet->setup, state.statusBlock.initBuffer, sizeof ownSet->setup), 0);
  EXPECT_FALSE(state.pOwnLink->IsLocked()) << "the link is given back";
  lw::SLWIntrinsicPrjSetup seen;
  ASSERT_TRUE(RelayWoken(&seen));
  EXPECT_EQ(std::memcmp(&seen, state.statusBlock.initBuffer, sizeof seen), 0);

  // Back to 0: a change as well.
  EXPECT_EQ(state.PublishValue(step.get(), 0), 1);
  EXPECT_EQ(ownSet->setup.iWords[0], 0);
  EXPECT_TRUE(RelayWoken(&seen));
}

TEST_F(IntrinsicPublish, NothingWithoutAChangeABlockOfTheTypeOrALinkThatOpens) {
  // Runs one refused publish and checks its traces: the result is 0, the data set keeps its bytes,
  // the relay is not woken, and the block, if there is one, keeps its first word.
  const auto expectNothing = [&](const char* what, CLWEntity* agent, int32_t value,
                                 int32_t firstWord) {
    lw::SLWIntrinsicPrjSetup before;
    std::memcpy(static_cast<void*>(&before), &ownSet->setup, sizeof before);
    EXPECT_EQ(state.PublishValue(agent, value), 0) << what;
    EXPECT_EQ(std::memcmp(&before, &ownSet->setup, sizeof before), 0) << what;
    lw::SLWIntrinsicPrjSetup seen;
    EXPECT_FALSE(RelayWoken(&seen)) << what;
    // Two of the refused calls concern the block itself, and the first has none at all, so
    // FirstWord may be called only when a buffer exists.
    if (state.statusBlock.initBuffer != nullptr) {
      EXPECT_EQ(FirstWord(), firstWord) << what << ": the block keeps its word";
    }
  };

  expectNothing("no status block", step.get(), 1, 0);

  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&state.statusBlock, 47, nullptr, 0), 1);
  expectNothing("a block of another type", step.get(), 1, 0);
  // Freed before the next case, which writes the fields directly and would otherwise lose the old
  // buffer.
  lw::FreeGUICtrlData(&state.statusBlock);

  // A block of the type but shorter than the record: it would be read past its end.
  state.statusBlock.type = 48;
  // The type matches but the size is 4 bytes against the record's 176, so this case passes only if
  // PublishValue checks the size as well. The buffer comes from AllocCtrlDataBuffer so that
  // FreeGUICtrlData can release it like an ordinary one.
  state.statusBlock.initSize = 4;
  state.statusBlock.initBuffer = lw::AllocCtrlDataBuffer(4);
  ASSERT_NE(state.statusBlock.initBuffer, nullptr);
  std::memset(state.statusBlock.initBuffer, 0, 4);
  expectNothing("a short block", step.get(), 1, 0);
  lw::FreeGUICtrlData(&state.statusBlock);

  MakeStatusBlock(5);
  // The block holds 5, so 5 is no change. The cases after it use 6, which would be published, so
  // that the missing agent or link is the only reason for the refusal.
  expectNothing("the value it holds", step.get(), 5, 5);
  expectNothing("no agent", nullptr, 6, 5);

  // Kept aside so that the same link can be put back for the cases that follow.
  CLWInterOb* const ownLink = state.pOwnLink;
  state.pOwnLink = nullptr;
  expectNothing("no own link", step.get(), 6, 5);
  state.pOwnLink = ownLink;

  // A link that already holds access cannot be opened again.
  ASSERT_EQ(ownLink->Lock(kModeRead, testing::kTestTimeout), 1);
  EXPECT_EQ(state.PublishValue(step.get(), 6), 0);
  // The new value may enter the block only once the link has opened. If the block already held 6
  // after this failure, the retry below would see no change, and the value would never reach the
  // data set.
  EXPECT_EQ(FirstWord(), 5) << "the block keeps its word";
  ASSERT_EQ(ownLink->Unlock(), 1);
  expectNothing("after the read (nothing written)", step.get(), 5, 5);

  EXPECT_EQ(state.PublishValue(step.get(), 6), 1) << "once the link opens again";
  EXPECT_EQ(ownSet->setup.iWords[0], 6);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
