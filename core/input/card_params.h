#pragma once
// The signal parameters of a capture-card input: the read form in which the driver's values
// come back (current, defaults, minima, maxima), applying a parameter set to an input, reading
// one, and narrowing a stored set to parameter groups.
#include <cstddef>
#include <cstdint>

#include "core/runtime/capture/capture_card_settings.h"
#include "platform/capture/card_driver.h"

namespace lw {

inline constexpr int kCardParamPairs = 25;
inline constexpr uint32_t kCardBadArgument = 0x01160009;

// The read form: a size word (212), the 25 pairs of the apply form with a spare pair between
// Equalisation and CropTop that nothing reads or writes, and no input number.
struct SLWVRGBReadParams {
  int32_t size = 212;
  SLWVRGBSigned pairs[kCardParamPairs + 1];

  // Every set flag 1, every value 0.
  SLWVRGBReadParams();
  // The pair of an apply-form index (0..24), skipping the spare pair.
  SLWVRGBSigned& Pair(int index) { return pairs[index < 19 ? index : index + 1]; }
  const SLWVRGBSigned& Pair(int index) const { return pairs[index < 19 ? index : index + 1]; }
};
static_assert(sizeof(SLWVRGBReadParams) == 212);

// The pairs of an apply form in table order.
SLWVRGBSigned* ParamPairs(SLWVRGBSettings* params);
const SLWVRGBSigned* ParamPairs(const SLWVRGBSettings* params);

// The read form as an apply form (size word and spare pair dropped); the input number is kept.
void ToApplyForm(const SLWVRGBReadParams& read, SLWVRGBSettings* params);

// Calls the setters of the flagged pairs in table order (the colour balance, the cropping and
// the output size once each when any of theirs is flagged): 0, or the first refusal (the later
// parameters are not applied); no handle: 0x01160008.
uint32_t ApplyParams(const SLWVRGBSettings* params, lwos::capture::CardHandle handle);

// Reads the flagged pairs of a read form with the getters of the kind (0 current, 1 defaults,
// 2 minima, 3 maxima). Current values and defaults need a signal; other kinds, or no signal for
// them: 0x01160009; no handle: 0x01160008. For current values each flag then tells whether the
// value changed. The last driver result.
uint32_t ReadParams(int32_t kind, int32_t signal, SLWVRGBReadParams* params,
                    lwos::capture::CardHandle handle);

// Every set flag of the apply form becomes whether its group (1 colour, 2 position, 4 size,
// 8 signal) is in the mask; values untouched. 0 when the mask has none of the four bits.
int SelectParamGroups(SLWVRGBSettings* params, uint32_t mask);

}  // namespace lw
