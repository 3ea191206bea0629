#pragma once
// The front end's request for a multi-projector calibration (category 2, code 6, from the
// front end) of the displays ids names: the option block in the request's path field with its
// flag bit 0 set, the count in its 13th word and the ids from its 14th on; with a content ratio
// (width / height, above 0) also flag bit 3 and the ratio at byte 20.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/single_calibration/front_end_player.h"

namespace lw::testing_support {

inline void AskForMultiCalibration(FrontEndPlayer* player, const std::vector<int32_t>& ids,
                                   float contentRatio = 0.0f) {
  constexpr int32_t kMultiCalibration = 6;
  constexpr int32_t kFromFrontEnd = 1;
  constexpr size_t kCountWord = 12;
  player->code = kMultiCalibration;
  player->origin = kFromFrontEnd;
  player->path.assign((kCountWord + 1 + ids.size()) * 4, 0);
  constexpr size_t kRatioAt = 20;
  const uint32_t flags = contentRatio > 0.0f ? 0x9u : 0x1u;
  const auto count = static_cast<int32_t>(ids.size());
  std::memcpy(player->path.data(), &flags, 4);
  std::memcpy(player->path.data() + kCountWord * 4, &count, 4);
  if (contentRatio > 0.0f) std::memcpy(player->path.data() + kRatioAt, &contentRatio, 4);
  std::memcpy(player->path.data() + (kCountWord + 1) * 4, ids.data(), ids.size() * 4);
}

}  // namespace lw::testing_support
