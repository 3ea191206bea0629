#pragma once
// The network presentation's access to its displays' outputs, for its tests: it keeps the view
// modes written to each display (by number, in order) and reads no masks. With refuse set, every
// write fails as on an output that ends.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/presentation/net_presentation.h"

namespace LWRunTimeEnvironement::testing {

class ViewModeWrites : public INetOutputAccess {
 public:
  int WriteViewMode(SLWNetDisplayClient* client, int32_t mode) override {
    if (refuse) return -1;
    written.emplace_back(client->number, mode);
    return 1;
  }
  int ReadOutputMask(SLWNetDisplayClient*, const uint8_t*, uint32_t) override { return 0; }
  std::string DataExchangeFolder() override { return {}; }
  std::vector<std::pair<int32_t, int32_t>> written;
  bool refuse = false;
};

}  // namespace LWRunTimeEnvironement::testing
