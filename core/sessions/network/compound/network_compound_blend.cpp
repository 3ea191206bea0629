/*
 * Merges the blending of one display with that of the displays overlapping it and sends the
 * outcome to the core that runs the display. CollectOverlaps comes first and leaves the display at
 * the front of vSuperParts, followed by its neighbours. MergeBlends then splits that list by
 * brightness, blends it, packs the image into a byte message and passes it to the request's send
 * function. The images it reads, blendImage of the front display and blendData of every part, must
 * be filled in between, and it releases them whatever the outcome. The working set is the shared
 * state, so displays are handled one after another.
 */
#include "core/sessions/network/compound/network_compound_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/imaging/analysis/net_blend_variants.h"
#include "core/imaging/analysis/net_blend_weights.h"
#include "core/runtime/records/net_ctrl_records.h"

namespace LWRunTimeEnvironement {
namespace {

// Rectangles are left, top, right, bottom. The comparisons include equality, so displays that
// merely touch count as overlapping: {0, 0, 0.5, 1} and {0.5, 0, 1, 1} do.
bool Overlap(const float* a, const float* b) {
  return a[0] <= b[2] && a[2] >= b[0] && a[1] <= b[3] && a[3] >= b[1];
}

float MeanFactor(const SLWNetDisplayNode* display) {
  return (display->colourFactors[0] + display->colourFactors[1] + display->colourFactors[2]) / 3.0f;
}

constexpr size_t kEntrySize = sizeof(lw::SLWRemoteEntry);
// Three 4-byte floats and one 4-byte integer, as PutValues writes them.
constexpr size_t kValuesSize = 16;
constexpr size_t kDescriptorSize = sizeof(lw::SLWImageDesc);

// The payload fields are left to the caller. A display without a compound gets the id -1.
lw::SLWRemoteEntry DisplayEntry(const SLWNetDisplayNode& display, int32_t kind) {
  lw::SLWRemoteEntry entry;
  lw::SLWRemoteEntry::Reset(&entry);
  entry.addressing = 3;
  entry.displayIndex = display.displayIndex;
  entry.compoundId = display.compound != nullptr ? display.compound->compound.compoundID : -1;
  entry.kind = kind;
  return entry;
}

// The three factors and the normalised word, 16 bytes.
void PutValues(uint8_t* at, const float* factors, int32_t normalised) {
  std::memcpy(at, factors, 3 * sizeof(float));
  std::memcpy(at + 12, &normalised, sizeof(normalised));
}

}  // namespace

// Lays out the entry, the values, the image descriptor and then the planes without gaps. Returns 1
// when packed, 0 for an image that can't be sent and -1 when memory runs out. The planes are
// checked against the descriptor beforehand because planeSize bytes are copied from each.
int PackMergedBlend(const SLWNetDisplayNode& display, const lw::SLWImage& image, bool resetFactors,
                    std::vector<uint8_t>* message) {
  const int32_t planes = image.planes.count;
  const uint32_t planeSize = static_cast<uint32_t>(image.desc.BytPerBm);
  if (planes < 1 || image.desc.BytPerBm <= 0) return 0;
  for (int32_t i = 0; i < planes; ++i)
    if (!lw::PlaneMatchesDesc(image.desc, image.planes[i])) return 0;
  lw::SLWRemoteEntry entry = DisplayEntry(display, 4);
  entry.payloadWord = planes;
  // This is the size of one plane, not of the whole payload: two planes of 1000 bytes give
  // payloadBytes 1000 and payloadWord 2, with 2000 bytes of image data following.
  entry.payloadBytes = static_cast<int32_t>(planeSize);
  try {
    message->assign(kEntrySize + kValuesSize + kDescriptorSize + size_t{planeSize} * planes, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::memcpy(message->data(), &entry, kEntrySize);
  const float ones[3] = {1.0f, 1.0f, 1.0f};
  // Factors of 1 replace the display's own when the merge went through the second group.
  PutValues(message->data() + kEntrySize, resetFactors ? ones : display.colourFactors,
            display.factorsNormalised);
  std::memcpy(message->data() + kEntrySize + kValuesSize, &image.desc, kDescriptorSize);
  uint8_t* at = message->data() + kEntrySize + kValuesSize + kDescriptorSize;
  for (int32_t i = 0; i < planes; ++i, at += planeSize)
    std::memcpy(at, image.planes[i]->data, planeSize);
  return 1;
}

// The short message, for the values alone: kind 5 instead of 4, with neither descriptor nor
// planes.
void PackDisplayValues(const SLWNetDisplayNode& display, std::vector<uint8_t>* message) {
  lw::SLWRemoteEntry entry = DisplayEntry(display, 5);
  entry.payloadWord = 1;
  entry.payloadBytes = static_cast<int32_t>(kValuesSize);
  message->assign(kEntrySize + kValuesSize, 0);
  std::memcpy(message->data(), &entry, kEntrySize);
  PutValues(message->data() + kEntrySize, display.colourFactors, display.factorsNormalised);
}

// Works on a copy, so the caller's options stay as they are. A strip blending value of 7 becomes
// 4, and a brightness difference of 0 becomes 0.01.
lw::SLWCalibSetHandlingOptions ClampNetBlendOptions(lw::SLWCalibSetHandlingOptions options) {
  options.iUseAlternativeAutoStripBlending =
      std::clamp(options.iUseAlternativeAutoStripBlending, 0, 4);
  options.maxPrjBrightBlendingDifference =
      std::clamp(options.maxPrjBrightBlendingDifference, 0.01f, 1.0f);
  options.maxBlendDistanceCorrectionFactor =
      std::clamp(options.maxBlendDistanceCorrectionFactor, 0.01f, 1.0f);
  return options;
}

int CollectOverlaps(SLWNetWorkingSet* set, size_t u, int* err) {
  if (set->vCompounds.empty() || u >= set->vCompounds.size()) {
    *err = 81;
    return -1;
  }
  try {
    if (u == 0) set->vSuperParts.reserve(set->vCompounds.size());
    // The display itself must be at index 0, since GroupBlendParts compares the others with it and
    // MergeBlends sends to its core. Assigning one element also drops the previous display's list
    // but keeps the reserved capacity.
    set->vSuperParts.assign(1, set->vCompounds[u]);
    const float* bounds = set->vCompounds[u]->bounds;
    for (size_t i = 0; i < set->vCompounds.size(); ++i) {
      if (i != u && Overlap(bounds, set->vCompounds[i]->bounds))
        set->vSuperParts.push_back(set->vCompounds[i]);
    }
  } catch (const std::bad_alloc&) {
    // An empty list makes a later MergeBlends fail with 81 instead of working on half the
    // neighbours.
    set->vSuperParts.clear();
    *err = 43;
    return -1;
  }
  return 1;
}

// With a permitted difference of 0.2 and means of 1.0, 0.9 and 0.6, group1 holds parts 0 and 1,
// group2 holds parts 0 and 2 with means 1.0 and 0.6, and resetFactors is true. Without the
// brightness split, group1 takes all parts and group2 stays empty.
SLWNetBlendGroups GroupBlendParts(const std::vector<SLWNetDisplayNode*>& parts, int32_t arrangement,
                                  const lw::SLWCalibSetHandlingOptions& options) {
  SLWNetBlendGroups groups;
  if (parts.empty()) return groups;
  groups.group1.push_back(parts[0]);
  const bool byBrightness = arrangement == 0 && options.iUseAlternativeAutoStripBlending != 0;
  if (!byBrightness) {
    groups.group1.insert(groups.group1.end(), parts.begin() + 1, parts.end());
    return groups;
  }
  const float m0 = MeanFactor(parts[0]);
  groups.group2.push_back(parts[0]);
  groups.group2Means.push_back(m0);
  for (size_t i = 1; i < parts.size(); ++i) {
    const float m = MeanFactor(parts[i]);
    if (std::fabs(m0 - m) <= options.maxPrjBrightBlendingDifference) {
      groups.group1.push_back(parts[i]);
    } else {
      groups.group2.push_back(parts[i]);
      groups.group2Means.push_back(m);
    }
  }
  // Part 0 is always in group2 here, so only a second member shows that some display differs too
  // much.
  groups.resetFactors = groups.group2.size() > 1;
  return groups;
}

namespace {

void BlendDataOf(const std::vector<SLWNetDisplayNode*>& parts, lw::SLWImageList* list) {
  for (SLWNetDisplayNode* part : parts) list->PushBack(&part->blendData);
}

// Blends the groups into result; 1, or -1 with the failing blend's error.
int BlendGroups(SLWNetDisplayNode* display, const SLWNetBlendGroups& groups,
                const SLWNetMergeRequest& request, lw::SLWImage* result, int* err) {
  lw::SLWImageList first;
  BlendDataOf(groups.group1, &first);
  int blendErr = 0;
  if (lw::ComputeCrossCoreBlend(&first, &display->blendImage, request.options.bFullfilledBlending,
                                result, &blendErr) != 1) {
    *err = blendErr != 0 ? blendErr : 13;
    return -1;
  }
  // Without a second group the first blend is already the final result.
  if (!groups.resetFactors) return 1;
  lw::SLWImageList second;
  BlendDataOf(groups.group2, &second);
  lw::SLWFloatList means;
  // The means must stay in the order of the second list, one for each image.
  for (float m : groups.group2Means) means.PushBack(m);
  const int merged = lw::MergeBlendGroup(request.options.iUseAlternativeAutoStripBlending,
                                         &display->blendImage, result, &second, &means,
                                         request.options.maxBlendDistanceCorrectionFactor);
  if (merged != 1) {
    *err = merged == 0 ? 13 : 40;
    return -1;
  }
  return 1;
}

}  // namespace

int MergeBlends(SLWNetWorkingSet* set, const SLWNetMergeRequest& request,
                std::vector<uint8_t>* message, int* err) {
  lw::SLWImage result;
  // Whatever the outcome, the blend is done with: nothing of it is kept for the next display.
  const auto release = [&](int outcome) {
    lw::SLWImage::Reset(&result);
    // Neighbours lose their blendData as well, so it has to be filled again before the next
    // display is merged.
    if (!set->vSuperParts.empty() && set->vSuperParts[0] != nullptr)
      lw::SLWImage::Reset(&set->vSuperParts[0]->blendImage);
    for (SLWNetDisplayNode* part : set->vSuperParts)
      if (part != nullptr) lw::SLWImage::Reset(&part->blendData);
    return outcome;
  };
  SLWNetDisplayNode* display = set->vSuperParts.empty() ? nullptr : set->vSuperParts[0];
  if (display == nullptr || display->calibrationStamp == 0 || display->compound == nullptr) {
    *err = 81;
    return release(-1);
  }
  const SLWNetBlendGroups groups =
      GroupBlendParts(set->vSuperParts, request.arrangement, request.options);
  if (BlendGroups(display, groups, request, &result, err) != 1) return release(-1);
  const int packed = PackMergedBlend(*display, result, groups.resetFactors, message);
  if (packed != 1) {
    *err = packed < 0 ? 43 : 13;
    return release(-1);
  }
  // A missing send function is reported like a failed transfer, with 74.
  if (!request.send || request.send(display->compound->coreName, *message) != 1) {
    *err = 74;
    return release(-1);
  }
  *err = 0;
  return release(0);
}

}  // namespace LWRunTimeEnvironement
