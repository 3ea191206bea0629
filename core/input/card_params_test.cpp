// Parameter sets of a capture-card input against a recording driver: what is applied, in which
// order, where a refusal stops it, what a read returns and how a stored set is narrowed.
#include "core/input/card_params.h"

#include <gtest/gtest.h>

#include "core/input/card_capture.h"

#include <string>
#include <vector>

namespace lw {
namespace {

using lwos::capture::CardDriver;
using lwos::capture::CardHandle;
using lwos::capture::CardValueKind;

constexpr CardHandle kHandle = 7;
std::vector<std::string> gCalls;
int32_t gRefused = -1;  // the parameter whose setter refuses

uint32_t Load() {
  return 0;
}
uint32_t Count(uint32_t* count) {
  *count = 2;
  return 0;
}
uint32_t SetValue(CardHandle, int32_t parameter, int32_t value) {
  gCalls.push_back("set " + std::to_string(parameter) + "=" + std::to_string(value));
  return parameter == gRefused ? 0x1234u : 0u;
}
uint32_t SetBalance(CardHandle, const int32_t* v) {
  std::string call = "balance";
  for (int i = 0; i < 6; ++i) call += " " + std::to_string(v[i]);
  gCalls.push_back(call);
  return 0;
}
uint32_t SetCropping(CardHandle, const int32_t* v) {
  gCalls.push_back("crop " + std::to_string(v[0]) + " " + std::to_string(v[3]));
  return 0;
}
uint32_t SetOutput(CardHandle, int32_t w, int32_t h) {
  gCalls.push_back("output " + std::to_string(w) + "x" + std::to_string(h));
  return 0;
}
// Every value reads as 100 x kind + parameter.
uint32_t GetValue(CardHandle, CardValueKind kind, int32_t parameter, int32_t* value) {
  *value = 100 * static_cast<int32_t>(kind) + parameter;
  return 0;
}
uint32_t GetMany(CardHandle, CardValueKind kind, int32_t* values) {
  for (int i = 0; i < 4; ++i) values[i] = 100 * static_cast<int32_t>(kind) + 50 + i;
  return 0;
}
uint32_t GetBalance(CardHandle, CardValueKind kind, int32_t* values) {
  for (int i = 0; i < 6; ++i) values[i] = 100 * static_cast<int32_t>(kind) + 60 + i;
  return 0;
}
uint32_t GetOutput(CardHandle, int32_t* w, int32_t* h) {
  *w = 1024;
  *h = 768;
  return 0;
}
const CardDriver kRecorder = {&Load,      &Count,    &SetValue,   &SetBalance, &SetCropping,
                              &SetOutput, &GetValue, &GetBalance, &GetMany,    &GetOutput};

class CardParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = lwos::capture::SetCardDriver(&kRecorder);
    gCalls.clear();
    gRefused = -1;
  }
  void TearDown() override { lwos::capture::SetCardDriver(previous); }
  const CardDriver* previous = nullptr;
};

TEST_F(CardParamsTest, TheColourBalanceGoesWholeAndARefusalStopsTheRest) {
  SLWVRGBSettings set{};
  set.RedGain = {1, 11};
  set.GreenGain.value = 12;
  set.BlueGain.value = 13;
  set.RedOffset.value = 21;
  set.GreenOffset.value = 22;
  set.BlueOffset.value = 23;
  EXPECT_EQ(ApplyParams(&set, kHandle), 0u);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"balance 21 22 23 11 12 13"}))
      << "offsets first, then gains, all six as the record holds them";
  gCalls.clear();
  SLWVRGBSettings all{};
  for (int i = 0; i < kCardParamPairs; ++i) ParamPairs(&all)[i] = {1, i};
  gRefused = 5;  // Brightness
  EXPECT_EQ(ApplyParams(&all, kHandle), 0x1234u);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"set 0=0", "set 1=1", "set 2=2", "set 3=3", "set 4=4",
                                              "set 5=5"}));
  gRefused = -1;
  gCalls.clear();
  EXPECT_EQ(ApplyParams(&all, kHandle), 0u);
  EXPECT_EQ(gCalls.size(), 9u + 1u + 4u + 1u + 1u) << "nine setters, balance, four, crop, output";
  EXPECT_EQ(gCalls[14], "crop 19 22");
  EXPECT_EQ(gCalls.back(), "output 23x24");
  EXPECT_EQ(ApplyParams(&all, 0), lwos::capture::kCardNoHandle);
}

TEST_F(CardParamsTest, ReadsByKindWithTheirFlagsAndRanges) {
  SLWVRGBReadParams maxima;
  EXPECT_EQ(ReadParams(3, 0, &maxima, kHandle), 0u) << "ranges need no signal";
  EXPECT_EQ(maxima.Pair(23).value, 4096);
  EXPECT_EQ(maxima.Pair(24).value, 4096);
  EXPECT_EQ(maxima.Pair(17).value, 0) << "the video standard has no range";
  EXPECT_EQ(maxima.Pair(0).value, 300);
  EXPECT_EQ(maxima.Pair(12).value, 360) << "offsets come first from the driver";
  EXPECT_EQ(maxima.Pair(9).value, 363);
  SLWVRGBSettings apply{};
  ToApplyForm(maxima, &apply);
  EXPECT_EQ(apply.OutputWidth.value, 4096u);
  EXPECT_EQ(apply.CropTop.value, 350) << "the spare pair is dropped";
  SLWVRGBReadParams current;
  EXPECT_EQ(ReadParams(0, 0, &current, kHandle), kCardBadArgument) << "no signal";
  EXPECT_EQ(ReadParams(1, 0, &current, kHandle), kCardBadArgument);
  EXPECT_EQ(ReadParams(4, 1, &current, kHandle), kCardBadArgument);
  EXPECT_EQ(ReadParams(2, 1, &current, 0), lwos::capture::kCardNoHandle);
  current.Pair(0).value = 0;  // unchanged by the read of 0
  EXPECT_EQ(ReadParams(0, 1, &current, kHandle), 0u);
  EXPECT_EQ(current.Pair(0).bApply, 0);
  EXPECT_EQ(current.Pair(1).bApply, 1);
  EXPECT_EQ(current.Pair(23).value, 1024);
  SLWVRGBReadParams defaults;
  EXPECT_EQ(ReadParams(1, 1, &defaults, kHandle), 0u);
  EXPECT_EQ(defaults.Pair(23).value, 103) << "the output size defaults to the capture size";
  EXPECT_EQ(defaults.Pair(24).value, 104);
}

TEST_F(CardParamsTest, InputEntriesAreFilledAndTheirCurrentValuesReadBack) {
  SLWVRGBInput first, second;
  first.inputNumber = 1;
  second.inputNumber = 2;
  for (SLWVRGBInput* input : {&first, &second}) {
    ASSERT_EQ(input->lock.Init(false), 1);
    input->handle = kHandle;
    input->delivered = 1;
  }
  first.next = &second;
  SLWVRGBCapture set;
  set.firstInput = &first;
  SLWImgMediaCtrl record;
  for (SLWVRGBInput* input : {&first, &second}) {
    SLWCaptureInputEntry* entry = record.inputs.AddNew();
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(FillInputEntry(1000, input, entry), 0);
  }
  // The entry as filled: the defaults were read on the signal, the current values too.
  EXPECT_EQ(first.defaultsPending, 0);
  EXPECT_EQ(record.inputs.data[0].controlStates[2].HorScale.value, 101) << "default of HorScale";
  EXPECT_EQ(record.inputs.data[0].controlStates[3].HorScale.value, 1);
  EXPECT_EQ(record.inputs.data[1].controlStates[0].iChannel, 2);
  for (SLWCaptureInputEntry* entry : {&record.inputs.data[0], &record.inputs.data[1]}) {
    entry->controlStates[3].HorScale.value = 0;  // as if the command changed it since
  }
  ASSERT_EQ(ReadBackCurrent(&set, &record, 2, 1000), 1);
  const SLWVRGBSettings& current = record.inputs.data[1].controlStates[3];
  EXPECT_EQ(current.HorScale.value, 1) << "the driver's current value of the parameter";
  EXPECT_EQ(current.OutputWidth.value, 1024u);
  EXPECT_EQ(current.iChannel, 2);
  EXPECT_EQ(record.inputs.data[0].controlStates[3].HorScale.value, 0) << "the other input's entry";
  EXPECT_EQ(record.inputs.data[1].controlStates[2].HorScale.value, 101) << "only the current block";

  EXPECT_EQ(ReadBackCurrent(&set, &record, 3, 1000), 0) << "no such input";
  SLWVRGBInput third;
  third.inputNumber = 3;
  ASSERT_EQ(third.lock.Init(false), 1);
  second.next = &third;
  EXPECT_EQ(ReadBackCurrent(&set, &record, 3, 1000), 0) << "no entry names it";
  first.delivered = 0;
  EXPECT_EQ(ReadBackCurrent(&set, &record, 1, 1000), 0) << "current values need a signal";
  EXPECT_EQ(record.inputs.data[0].controlStates[3].HorScale.value, 0);
  first.delivered = 1;
  ASSERT_EQ(first.lock.Wait(0), 1);
  EXPECT_EQ(ReadBackCurrent(&set, &record, 1, 0), 0) << "the input is held";
  first.lock.Set();
  EXPECT_EQ(ReadBackCurrent(&set, &record, 1, 0), 1);
  set.firstInput = nullptr;  // the inputs are the test's
}

TEST(CardParamGroups, SelectClearsEveryPairOutsideTheMask) {
  SLWVRGBSettings set{};
  for (int i = 0; i < kCardParamPairs; ++i) ParamPairs(&set)[i] = {1, 40 + i};
  ASSERT_EQ(SelectParamGroups(&set, 2), 1);
  for (int i = 0; i < kCardParamPairs; ++i) {
    EXPECT_EQ(ParamPairs(&set)[i].bApply, i <= 2 ? 1 : 0) << i;
    EXPECT_EQ(ParamPairs(&set)[i].value, 40 + i);
  }
  EXPECT_EQ(SelectParamGroups(&set, 16), 0);
  ASSERT_EQ(SelectParamGroups(&set, 15), 1);
  EXPECT_EQ(set.OutputHeight.bApply, 1);
}

}  // namespace
}  // namespace lw
