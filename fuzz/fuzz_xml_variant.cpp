// The number conversions of attribute text. Every number read is written again, and what is
// written must read back.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/xml/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto value = lwos::xml::ToDouble(text)) {
    if (!lwos::xml::ToDouble(lwos::xml::FormatDouble(*value))) std::abort();
  }
  if (const auto value = lwos::xml::ToFloat(text)) {
    if (!lwos::xml::ToFloat(lwos::xml::FormatFloat(*value))) std::abort();
  }
  if (const auto value = lwos::xml::ToInt64(text)) {
    if (lwos::xml::ToInt64(lwos::xml::FormatInt64(*value)) != value) std::abort();
  }
  if (const auto value = lwos::xml::ToUInt32(text)) {
    if (lwos::xml::ToUInt32(lwos::xml::FormatUInt32(*value)) != value) std::abort();
  }
  (void)lwos::xml::ToInt32(text);
  (void)lwos::xml::ToUInt64(text);
  (void)lwos::xml::LeadingNumberToDouble(text);
  return 0;
}
