/*
 * Turns cursor file bytes into a top-down BGRA image and back. The parser walks from the directory
 * header to the first entry, then to the bitmap header, and proves that palette, colour rows and
 * mask rows fit the entry's length before it reads a pixel. PixelOf supplies the colour of each
 * pixel, and the mask or the image's own alpha decides what shows. The encoder writes the same
 * layout with one 32-bit image, so its output can be fed back to the parser.
 */
#include "core/input/cursor_file.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/files/atomic_file.h"

namespace lw {
namespace {

constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;

uint32_t Read16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t Read32(const uint8_t* p) {
  return Read16(p) | Read16(p + 2) << 16;
}

// Rows are padded to whole 32-bit units: 33 pixels at 1 bit give (33 + 31) / 32 * 4 = 8 bytes,
// while 32 pixels still fit in 4.
size_t RowBytes(uint32_t width, uint32_t bits) {
  return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

// The palette index or colour of pixel x of a row.
void PixelOf(const uint8_t* row, uint32_t x, uint32_t bits, const uint8_t* palette,
             uint32_t paletteCount, uint8_t out[4]) {
  if (bits >= 24) {
    const uint8_t* p = row + x * (bits / 8);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = bits == 32 ? p[3] : 255;
    return;
  }
  const uint32_t perByte = 8 / bits;
  // The leftmost pixel sits in the highest bits. At 4 bits a byte holds two pixels, so x = 0
  // shifts by 4 and x = 1 by 0.
  const uint32_t shift = (perByte - 1 - x % perByte) * bits;
  const uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
  // An index past the palette gives black, which keeps the copy inside the palette bytes.
  if (index < paletteCount) {
    std::memcpy(out, palette + index * 4, 3);
  } else {
    out[0] = out[1] = out[2] = 0;
  }
  out[3] = 255;
}

}  // namespace

int ParseCursorFile(const uint8_t* bytes, size_t size, SLWCursorImage* image) {
  // The image is reset before the bytes are looked at, so a refusal further down leaves it empty
  // and not with an earlier result.
  if (image == nullptr) return 0;
  *image = SLWCursorImage{};
  if (bytes == nullptr || size < kDirectorySize + kEntrySize) return 0;
  if (Read16(bytes) != 0 || Read16(bytes + 2) != 2 || Read16(bytes + 4) == 0) return 0;
  const uint8_t* entry = bytes + kDirectorySize;
  const uint32_t hotspotX = Read16(entry + 4);
  const uint32_t hotspotY = Read16(entry + 6);
  const uint32_t length = Read32(entry + 8);
  const uint32_t offset = Read32(entry + 12);
  // The offset is tested first so that size - offset cannot wrap. Comparing the length with the
  // remainder also avoids the overflow that offset + length could have.
  if (offset > size || length > size - offset || length < kInfoHeaderSize) return 0;
  const uint8_t* dib = bytes + offset;
  const uint32_t headerSize = Read32(dib);
  const auto width = static_cast<int32_t>(Read32(dib + 4));
  const auto doubled = static_cast<int32_t>(Read32(dib + 8));
  const uint32_t bits = Read16(dib + 14);
  const uint32_t compression = Read32(dib + 16);
  uint32_t paletteCount = Read32(dib + 32);
  if (headerSize < kInfoHeaderSize || headerSize > length || compression != 0) return 0;
  // The stored height counts the colour rows and the mask rows together, so it must be even: 64
  // means an image 32 rows high.
  if (width <= 0 || width > kMaxCursorSide || doubled <= 0 || doubled % 2 != 0 ||
      doubled / 2 > kMaxCursorSide) {
    return 0;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
  if (bits > 8) paletteCount = 0;
  // A count of 0, or one above what the depth can index, is taken as the full table: 2, 16 or 256
  // entries.
  if (bits <= 8 && (paletteCount == 0 || paletteCount > (1u << bits))) paletteCount = 1u << bits;
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(doubled / 2);
  const size_t colourRow = RowBytes(w, bits);
  const size_t maskRow = RowBytes(w, 1);
  const size_t needed =
      headerSize + size_t{paletteCount} * 4 + colourRow * h + maskRow * h;  // bounded by 256 x 256
  if (needed > length) return 0;
  const uint8_t* palette = dib + headerSize;
  const uint8_t* colours = palette + size_t{paletteCount} * 4;
  const uint8_t* mask = colours + colourRow * h;
  image->width = width;
  image->height = static_cast<int32_t>(h);
  // A hotspot outside the image is moved to the last column or row, so 9 in an 8-pixel image
  // becomes 7.
  image->hotspotX = static_cast<int32_t>(hotspotX < w ? hotspotX : w - 1);
  image->hotspotY = static_cast<int32_t>(hotspotY < h ? hotspotY : h - 1);
  image->bgra.assign(size_t{w} * h * 4, 0);
  bool anyAlpha = false;
  for (uint32_t y = 0; y < h; ++y) {
    // Rows lie bottom-up.
    const uint8_t* row = colours + colourRow * (h - 1 - y);
    const uint8_t* maskBits = mask + maskRow * (h - 1 - y);
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* out = &image->bgra[(size_t{y} * w + x) * 4];
      PixelOf(row, x, bits, palette, paletteCount, out);
      const bool transparent = ((maskBits[x / 8] >> (7 - x % 8)) & 1) != 0;
      if (bits != 32 && transparent) out[3] = 0;
      anyAlpha |= out[3] != 0;
    }
  }
  // A 32-bit image without alpha takes its transparency from the mask.
  if (bits == 32 && !anyAlpha) {
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* maskBits = mask + maskRow * (h - 1 - y);
      for (uint32_t x = 0; x < w; ++x) {
        const bool transparent = ((maskBits[x / 8] >> (7 - x % 8)) & 1) != 0;
        image->bgra[(size_t{y} * w + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return 1;
}

std::vector<uint8_t> EncodeCursorFile(const SLWCursorImage& image) {
  std::vector<uint8_t> b;
  const int32_t w = image.width, h = image.height;
  if (w <= 0 || h <= 0 || w > kMaxCursorSide || h > kMaxCursorSide ||
      image.bgra.size() != size_t(w) * h * 4) {
    return b;
  }
  auto put16 = [&b](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&put16](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const size_t maskRow = RowBytes(static_cast<uint32_t>(w), 1);
  const auto length = static_cast<uint32_t>(kInfoHeaderSize + (size_t(w) * 4 + maskRow) * h);
  put16(0), put16(2), put16(1);
  // A side of 256 is stored as 0 in this one-byte field. The parser is not affected, as it takes
  // the size from the bitmap header.
  b.push_back(static_cast<uint8_t>(w & 0xFF));
  b.push_back(static_cast<uint8_t>(h & 0xFF));
  b.push_back(0), b.push_back(0);
  put16(static_cast<uint32_t>(image.hotspotX)), put16(static_cast<uint32_t>(image.hotspotY));
  put32(length), put32(kDirectorySize + kEntrySize);
  put32(kInfoHeaderSize), put32(static_cast<uint32_t>(w)), put32(static_cast<uint32_t>(2 * h));
  put16(1), put16(32);
  for (int i = 0; i < 6; ++i) put32(0);
  // Rows go out last first, since the format stores them bottom-up.
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t* row = image.bgra.data() + size_t(y) * w * 4;
    b.insert(b.end(), row, row + size_t(w) * 4);
  }
  // The zeroed mask marks no pixel transparent, so an image whose alpha is 0 throughout reads back
  // opaque.
  b.resize(b.size() + maskRow * h, 0);
  return b;
}

// The image is cleared before the open, so a file that cannot be opened also leaves it empty. Only
// the bytes actually read are passed on as the size.
int ReadCursorFile(const char* path, SLWCursorImage* image) {
  if (image != nullptr) *image = SLWCursorImage{};
  FILE* file = OpenForReading(path, kMaxCursorFileBytes);
  if (file == nullptr) return 0;
  std::vector<uint8_t> bytes(kMaxCursorFileBytes);
  const size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return ParseCursorFile(bytes.data(), size, image);
}

}  // namespace lw
