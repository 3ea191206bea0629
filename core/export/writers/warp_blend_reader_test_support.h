#pragma once
// A reader of warp/blend files written from the format alone, as the tools that place and merge
// these files read them: it takes the bytes apart by offset (never through the writer's header
// record), so that the tests check the file itself.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lw::testing {

// A little-endian value at offset of bytes.
template <typename T>
T ValueAt(const std::vector<uint8_t>& bytes, size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size())
    std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

inline constexpr uint32_t kLbx0 = 0x3078626C;
inline constexpr uint32_t kLbx1 = 0x3178626C;
inline constexpr uint32_t kLbx2 = 0x3278626C;
inline constexpr uint32_t kLbx3 = 0x3378626C;

struct LbxBlock {
  std::vector<uint8_t> header;  // as many bytes as its header size says
  std::vector<float> points;    // width x height x 4
  std::vector<uint8_t> blend;   // the complete BMP file, empty when none follows
  uint32_t width = 0, height = 0, flags = 0;

  float At(size_t offset) const { return ValueAt<float>(header, offset); }
  uint32_t WordAt(size_t offset) const { return ValueAt<uint32_t>(header, offset); }
  std::string TextAt(size_t offset, size_t capacity) const {
    const char* text = reinterpret_cast<const char*>(header.data() + offset);
    return std::string(text, strnlen(text, capacity));
  }
};

struct LbxFile {
  bool combined = false;
  uint32_t blockCount = 0;  // of the container header
  std::vector<LbxBlock> blocks;
  // Blocks and blend images together, as the container counts them.
  uint32_t CountedBlocks() const {
    uint32_t n = 0;
    for (const LbxBlock& b : blocks) n += 1 + (b.blend.empty() ? 0 : 1);
    return n;
  }
};

// One block at *offset; false when the bytes there are none or end early.
inline bool ReadLbxBlock(const std::vector<uint8_t>& bytes, size_t* offset, LbxBlock* block) {
  size_t at = *offset;
  if (at + 380 > bytes.size()) return false;
  const uint32_t magic = ValueAt<uint32_t>(bytes, at);
  uint32_t headerSize = ValueAt<uint32_t>(bytes, at + 4);
  const uint32_t payload = ValueAt<uint32_t>(bytes, at + 16);
  if ((magic != kLbx0 && magic != kLbx2 && magic != kLbx3) || payload == 0) return false;
  if (headerSize < 380) headerSize = magic == kLbx0 ? 380 : magic == kLbx2 ? 4484 : 4868;
  if (at + headerSize + uint64_t{payload} > bytes.size()) return false;
  block->header.assign(bytes.begin() + at, bytes.begin() + at + headerSize);
  block->flags = ValueAt<uint32_t>(bytes, at + 8);
  block->width = ValueAt<uint32_t>(bytes, at + 20);
  block->height = ValueAt<uint32_t>(bytes, at + 24);
  if (uint64_t{block->width} * block->height * 16 != payload) return false;
  at += headerSize;
  block->points.resize(payload / 4);
  std::memcpy(block->points.data(), bytes.data() + at, payload);
  at += payload;
  block->blend.clear();
  if (at + 14 <= bytes.size() && bytes[at] == 'B' && bytes[at + 1] == 'M') {
    const uint32_t fileSize = ValueAt<uint32_t>(bytes, at + 2);
    const uint32_t pixels = ValueAt<uint32_t>(bytes, at + 10);
    if (pixels > 53 && pixels < fileSize && at + uint64_t{fileSize} <= bytes.size()) {
      block->blend.assign(bytes.begin() + at, bytes.begin() + at + fileSize);
      at += fileSize;
    }
  }
  *offset = at;
  return true;
}

// A combined file (container header) or a separated one (one block); nothing for other bytes or
// bytes left over.
inline std::optional<LbxFile> ReadLbx(const std::vector<uint8_t>& bytes) {
  LbxFile file;
  size_t at = 0;
  const uint32_t magic = ValueAt<uint32_t>(bytes, 0);
  if (magic == kLbx1) {
    if (bytes.size() < 16 || ValueAt<uint32_t>(bytes, 8) != 16 ||
        ValueAt<uint32_t>(bytes, 12) != 0) {
      return std::nullopt;
    }
    file.combined = true;
    file.blockCount = ValueAt<uint32_t>(bytes, 4);
    at = 16;
    while (at < bytes.size()) {
      LbxBlock block;
      if (!ReadLbxBlock(bytes, &at, &block)) return std::nullopt;
      file.blocks.push_back(std::move(block));
    }
    if (file.CountedBlocks() != file.blockCount) return std::nullopt;
    return file;
  }
  LbxBlock block;
  if (!ReadLbxBlock(bytes, &at, &block) || at != bytes.size()) return std::nullopt;
  file.blockCount = 1;
  file.blocks.push_back(std::move(block));
  return file;
}

}  // namespace lw::testing
