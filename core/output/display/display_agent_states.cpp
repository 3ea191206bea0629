/*
 * Puts the working records of the two display outputs into their starting state, and adds two
 * helpers for the Direct3D output: one copies a surface's placement, the other judges whether a
 * source can be drawn. The Init methods serve as constructor body and as later reset, so they
 * assign fields outright and rely on no earlier value. They drop pointers without releasing what
 * these refer to, so that has to be dealt with beforehand.
 */
#include "core/output/display/display_agent_states.h"

#include <algorithm>
#include <cstring>

namespace LWRunTimeEnvironement {

void SLWDxDisplayState::Init(const lw::FrameTimeSource& time) {
  pOwnDataSet = nullptr;
  pOwnLink = nullptr;
  pUciLink = nullptr;
  pCntTimeSyncLink = nullptr;
  pResourceLink = nullptr;
  pAbsResourceLink = nullptr;
  pImgCntBoardLink = nullptr;
  idUciSet = -1;
  idCntTimeSyncSet = -1;
  view.Reset();
  displayDevice.Reset();
  tDeviceMode = kDefaultDeviceMode;
  pExtDevice = nullptr;
  bOwnWindow = 1;
  int64_t frequency = 0;
  // A failed query gives 0.0, so code that divides by this value has to test for 0 first.
  performanceFrequency = time.QueryFrequency(&frequency) ? static_cast<double>(frequency) : 0.0;
  frameClock.Reset();
  iPendingImage = -1;
  edgeBlend.SetDefaults();
  statsRect = lwos::RECT{5, 5, 560, 130};
  frameIntervals.Init(time);
  frameIntervals.SetLimit(kStatsSampleLimit);
  fillSpans.Init(time);
  fillSpans.SetLimit(kStatsSampleLimit);
  std::fill(std::begin(statsText), std::end(statsText), u'\0');
  constexpr int32_t kOptionDefaults[kOptionWordCount] = {0, 1, 0, 0, 1, 1};
  std::copy(std::begin(kOptionDefaults), std::end(kOptionDefaults), optionWords);
}

void SurfaceEntry::Init() {
  // Clearing raw bytes works because the entry holds only plain numbers. It has to come first,
  // since the format words and factors are set on top of the zeros.
  std::memset(this, 0, sizeof *this);
  headWords[3] = kDefaultFormatWord;
  headWords[5] = kDefaultFormatWord;
  factorsA[0] = factorsA[1] = 1.0f;
  factorsB[0] = factorsB[1] = 1.0f;
}

void SurfaceEntry::CopyPlacement(SurfaceEntry* destination, const SurfaceEntry* source) {
  if (destination == nullptr || source == nullptr || destination == source) return;
  std::copy(std::begin(source->placement), std::end(source->placement), destination->placement);
  std::copy(std::begin(source->placementTail), std::end(source->placementTail),
            destination->placementTail);
}

void SLWColourBlock::Init() {
  for (auto& group : groups) {
    std::fill(std::begin(group), std::end(group), 0.0f);
    group[kGroupSize - 1] = 1.0f;
  }
  std::fill(std::begin(words), std::end(words), 0);
}

bool IsReadySource(const SLWReadySourceRecord* record) {
  return record != nullptr && record->tKind == SLWReadySourceRecord::kReadyKind &&
         record->pBuffers[0] != nullptr && record->pBuffers[1] != nullptr;
}

void SLWImgDisplayState::Init() {
  view.Reset();
  std::fill(std::begin(frameCounters), std::end(frameCounters), 0);
  std::fill(std::begin(statusText), std::end(statusText), u'\0');
}

}  // namespace LWRunTimeEnvironement
