#include "core/output/format_converter.h"

namespace lw {

SLWFormatConverter::SLWFormatConverter()
    : bCreated(0),
      device(nullptr),
      shader(0),
      table(0),
      hTexIn(0),
      hCorrX(0),
      quad(),
      quadDesc(),
      lastWidth(0.0f),
      lastHeight(0.0f),
      lastU(0.0f),
      lastV(0.0f),
      lastFormat(kFormatConverterNoFormat) {}

}  // namespace lw
