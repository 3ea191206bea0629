// A controller's first message on the NCI port, as the controlled core checks it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/network/nci_intake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWNciHelloVerdict verdict;
  const int accepted = lw::CheckNciHello(data, size, "x86", &verdict);
  if ((accepted == 1) != (verdict.error == 0)) std::abort();
  if (::strnlen(verdict.sender, sizeof verdict.sender) >= sizeof verdict.sender) std::abort();
  if (accepted == 1 && verdict.code != lw::kNciCodeConnect) std::abort();
  return 0;
}
