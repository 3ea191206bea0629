#pragma once
// Test helper: the block pass of the calibration-set file on a document built by the record
// writers, without the rest of the file. The blocks of every `data` element below root go
// through the writer's pass into a temporary file (compressed at level 6 when asked), which
// rewrites the elements to their stored blocks, and come back through the reader's pass as the
// map the record readers take them from.
#include <cstdio>
#include <memory>

#include "core/api/calib_set_file_blocks.h"
#include "core/runtime/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw::testing {

inline BinSectionMap StoreRecordBlocks(lwos::xml::Node root, bool compress) {
  BinSectionMap blocks;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
  if (!file) return blocks;
  CalibSetBlockParam param;
  param.compressed = compress;
  if (CalibSetFile::StoreBlocks(root, file.get(), 0, param) != 1 || std::fflush(file.get()) != 0) {
    return blocks;
  }
  const off_t end = ftello(file.get());
  if (end >= 0) CalibSetFile::LoadBlocks(root, file.get(), 0, static_cast<uint64_t>(end), &blocks);
  return blocks;
}

}  // namespace lw::testing
