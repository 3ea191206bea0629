#pragma once
// Test helper: the block pass of the calibration-set file on a document built by the record
// writers, without the rest of the file. The blocks of every `data` element below root go
// through the writer's pass into a temporary file (compressed at level 6 when asked), which
// rewrites the elements to their stored blocks, and come back through the reader's pass as the
// map the record readers take them from. Also the bytes of a set file, read, written and
// looked into.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "core/api/calibset/calib_set_file_blocks.h"
#include "core/runtime/files/bin_section_map.h"
#include "core/runtime/files/file_bytes_test_support.h"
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

// UTF-16 little-endian bytes of an ASCII text, to look for in a file.
inline std::string Wide(const std::string& text) {
  std::string bytes;
  for (char c : text) bytes.append({c, '\0'});
  return bytes;
}

// Where the bytes of two UTF-16 files first differ, with the text around it in each as ASCII.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
  const ptrdiff_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  const auto around = [at](const std::string& bytes) {
    std::string text;
    for (ptrdiff_t i = std::max<ptrdiff_t>(0, at - 80) & ~1;
         i < at + 40 && i + 1 < static_cast<ptrdiff_t>(bytes.size()); i += 2) {
      text.push_back(bytes[i]);
    }
    return text;
  };
  return "first difference at byte " + std::to_string(at) + ": " + around(a) + " | " + around(b);
}

}  // namespace lw::testing
