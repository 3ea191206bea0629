#pragma once
// Test helper: what the calibration-set writer and reader do with the data blocks of a document
// built by the record writers, in memory. Every `data` element under the root (document order)
// whose binSize and binOffset are not 0 has its bytes taken from the provisional address,
// compressed when asked (zlib, level 6), stored in the map under a new key, and the element
// rewritten to that key, the stored size and the compression flag, 20 digits each.
#include <zlib.h>

#include <cstring>
#include <string>

#include "core/runtime/bin_section_map.h"
#include "core/runtime/record_xml.h"
#include "platform/xml/variant.h"

namespace lw::testing {

inline BinSectionMap StoreRecordBlocks(lwos::xml::Node root, bool compress) {
  BinSectionMap blocks;
  uint64_t nextKey = 0;
  for (lwos::xml::Node data : root.SelectNodes("descendant-or-self::data")) {
    uint64_t offset = 0;
    uint64_t size = 0;
    ReadRecordAttribute(data, "binOffset", &offset);
    ReadRecordAttribute(data, "binSize", &size);
    if (offset == 0 || size == 0) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(offset));
    BinSectionBlock block;
    if (compress) {
      uLongf stored = compressBound(static_cast<uLong>(size));
      block.bytes.reset(new uint8_t[stored]);
      if (compress2(block.bytes.get(), &stored, bytes, static_cast<uLong>(size), 6) != Z_OK) {
        continue;
      }
      block.size = stored;
    } else {
      block.bytes.reset(new uint8_t[size]);
      std::memcpy(block.bytes.get(), bytes, size);
      block.size = size;
    }
    SetRecordAttribute(data, "binOffset", RecordValue::Digits20(nextKey));
    SetRecordAttribute(data, "binSize", RecordValue::Digits20(block.size));
    SetRecordAttribute(data, "bCompressed", RecordValue::Int(compress ? 1 : 0));
    const uint64_t stored = block.size;
    blocks[nextKey] = std::move(block);
    nextKey += stored;
  }
  return blocks;
}

}  // namespace lw::testing
