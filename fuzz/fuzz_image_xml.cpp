// An image element of calibration-set XML with its binary blocks. The input is laid out as a
// stored set file is: the XML text, a zero byte, then the blocks, each as a 32-bit length and its
// bytes; a block is known by the input offset of its bytes, which the data elements' binOffset
// names (the seeds are made that way).
#include <cstring>
#include <string_view>

#include "core/imaging/images/image_xml.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = zero != nullptr ? static_cast<size_t>(zero - data) : size;
  lw::BinSectionMap blocks;
  for (size_t at = textSize + 1; at + 4 <= size;) {
    uint32_t length = 0;
    std::memcpy(&length, data + at, 4);
    at += 4;
    const size_t available = std::min<size_t>(length, size - at);
    lw::BinSectionBlock& block = blocks[at];
    block.bytes.reset(new uint8_t[available == 0 ? 1 : available]);
    if (available != 0) std::memcpy(block.bytes.get(), data + at, available);
    block.size = available;
    at += available;
  }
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
