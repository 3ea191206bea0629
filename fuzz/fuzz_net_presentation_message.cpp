// A presentation message from a master core: read in place, then its content records applied to
// a few clients of every kind.
#include "core/presentation/net_presentation.h"
#include "fuzz/fuzz_support.h"

#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace LWRunTimeEnvironement;
  SLWNetPresentationView view;
  int error = 0;
  if (ParsePresentationMessage(data, size, &view, &error) != 1) return 0;
  for (uint32_t i = 0; i < view.links; ++i) {
    volatile int32_t number = view.Link(i).number;
    (void)number;
  }
  NetPresentationContent content;
  for (int32_t kind : {0, 3, 4}) {
    for (int32_t n : {0, 1}) {
      SLWNetDisplayClient c;
      c.kind = kind;
      c.number = n;
      c.state = kNetClientActive;
      c.idCompoundDataSet = kind == 0 ? -1 : 1;
      content.clients.push_back(std::move(c));
    }
  }
  int changes = 0;
  if (view.records > 0) content.ApplyContentRecords(view, &error, &changes);
  return 0;
}
