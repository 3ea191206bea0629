#pragma once
// Type-18 blocks of correction changes as a front end makes them (entries, then their mask
// blobs) and the one-channel bitmaps of the masks they carry. Include after GoogleTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw::correction_testing {

using Bytes = std::vector<uint8_t>;

// A one-channel 8-bit bitmap of w x h as the front end sends it: header, grey palette, rows.
inline Bytes MakeDib(int32_t w, int32_t h, uint8_t seed) {
  SLWImageDesc desc;
  EXPECT_EQ(SLWImageDesc::Set(&desc, nullptr, w, h, LW_PF_GREY8, 1, 0, 0, 0), 1);
  uint8_t* header = nullptr;
  uint32_t capacity = 0;
  EXPECT_EQ(MakeBitmapInfoHeader(&desc, &header, &capacity, 1), 1);
  Bytes dib(header, header + kBitmapHeaderWithPaletteSize);
  delete[] header;
  for (int32_t i = 0; i < desc.BytPerBm; ++i) dib.push_back(static_cast<uint8_t>(seed + i));
  return dib;
}

// A type-31 blob: the 28-byte init part, then bitmap and definitions.
inline Bytes MaskBlob(int32_t bits, int32_t kindValue, const Bytes& dib, const Bytes& definitions) {
  Bytes blob(kMaskCtrlInitBytes, 0);
  const int32_t words[7] = {bits,
                            0,
                            0,
                            0,
                            kindValue,
                            static_cast<int32_t>(dib.size()),
                            static_cast<int32_t>(definitions.size())};
  std::memcpy(blob.data(), words, sizeof(words));
  blob.insert(blob.end(), dib.begin(), dib.end());
  blob.insert(blob.end(), definitions.begin(), definitions.end());
  return blob;
}

struct Change {
  int32_t id;
  std::string core;
  uint32_t bits;
  float color[4];
  int32_t value;
  Bytes blob;
  int32_t blobOffset = -1;  // -1: placed after the entries
  int32_t blobSize = -1;    // -1: the blob's size
};

// A type-18 block made as a front end makes it: entries, then their blobs.
class ChangeBlock {
 public:
  explicit ChangeBlock(const std::vector<Change>& changes, int32_t count = -1) {
    init_.assign(16, 0);
    const int32_t n = count >= 0 ? count : static_cast<int32_t>(changes.size());
    std::memcpy(init_.data() + 12, &n, 4);
    work_.assign(changes.size() * kCorrectionChangeBytes, 0);
    for (size_t i = 0; i < changes.size(); ++i) {
      const Change& c = changes[i];
      uint8_t* e = work_.data() + i * kCorrectionChangeBytes;
      std::memcpy(e, &c.id, 4);
      std::strncpy(reinterpret_cast<char*>(e + 4), c.core.c_str(), 71);
      std::memcpy(e + 340, &c.bits, 4);
      std::memcpy(e + 344, c.color, 16);
      std::memcpy(e + 380, &c.value, 4);
      const int32_t offset = c.blobOffset >= 0 ? c.blobOffset : static_cast<int32_t>(work_.size());
      const int32_t size = c.blobSize >= 0 ? c.blobSize : static_cast<int32_t>(c.blob.size());
      std::memcpy(e + 384, &offset, 4);
      std::memcpy(e + 388, &size, 4);
      if (c.blobOffset < 0) work_.insert(work_.end(), c.blob.begin(), c.blob.end());
      e = nullptr;
    }
    block_.type = kGUICtrlTypeCorrectionChanges;
    block_.initSize = static_cast<uint32_t>(init_.size());
    block_.initBuffer = init_.data();
    block_.workSize = static_cast<uint32_t>(work_.size());
    block_.workBuffer = work_.data();
  }
  SLWUMA_GUICtrlData* get() { return &block_; }

 private:
  Bytes init_;
  Bytes work_;
  SLWUMA_GUICtrlData block_;
};

}  // namespace lw::correction_testing
