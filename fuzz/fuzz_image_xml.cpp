// An image element of calibration-set XML with its binary blocks. The input is laid out as a
// stored set file is: the XML text, a zero byte, then the blocks, each as a 32-bit length and its
// bytes; a block is known by the input offset of its bytes, which the data elements' binOffset
// names (the seeds are made that way).
#include <cstring>
#include <string_view>

#include "core/imaging/images/image_xml.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::BinSectionMap blocks;
  const size_t textSize = lw::fuzz::SplitTextAndBlocks(data, size, &blocks);
  lwos::xml::Document document;
  if (!document.LoadXml(std::string_view(reinterpret_cast<const char*>(data), textSize))) return 0;
  try {
    lw::SLWImage image;
    if (lw::ReadImageFromXml(&blocks, &image, document.DocumentElement()) == 1) {
      lw::fuzz::UseImage(&image);
    }
  } catch (const lwos::xml::DomError&) {
    // The record serialisers catch the DOM's errors; a reader may raise one.
  }
  return 0;
}
