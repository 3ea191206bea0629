/*
 * Estimates homographies from measured grid entries or from float maps, and applies them to single
 * points and whole map planes. Both estimators hand their point pairs to the fitting helpers, copy
 * the matrix through StoreMatrix and set bFilled last; the mapping functions refuse a record whose
 * bFilled is 0. CollectInteriorGridPoints produces an entry array of the type EstimateHomography
 * takes. TransformMapByHomography checks plane sizes before MapPlaneByHomography runs over the raw
 * data, and records the outcome in the target plane's state.
 */
#include "core/imaging/geometry/homography.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/geometry/homography_fit.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/files/transfer_io.h"

namespace lw {
namespace {

// Records are read as the raw bytes of the struct, so changing a field of SLWHomography changes
// the format the readers expect.
constexpr uint32_t kHomographyBytes = sizeof(SLWHomography);

// The matrix must hold 32-bit floats, since at<float> does not convert. Storage is row by row: k =
// 5 is row 1, column 2.
void StoreMatrix(const cv::Mat& h, SLWHomography* homography) {
  for (int k = 0; k < 9; ++k) homography->HomoMat3x3[k] = h.at<float>(k / 3, k % 3);
}

const SLWImageBuffer* FirstPlane(const SLWImage* image) {
  if (image == nullptr || image->planes.count < 1 || image->planes.data == nullptr) return nullptr;
  const SLWImageBuffer* plane = image->planes.data[0];
  return plane != nullptr && plane->data != nullptr ? plane : nullptr;
}

// Stricter than FirstPlane, which looks at neither the state nor the size and leaves the size
// check to its caller.
bool PlaneIsUsable(const SLWImageBuffer* plane) {
  return plane != nullptr && plane->state >= 0 && plane->data != nullptr &&
         plane->rows != nullptr && plane->size > 0 && plane->rowCount > 0;
}

// Three channels are the minimum because the mapping writes channels 0 to 2 and reads validity
// from channel 2; further channels are stepped over.
bool IsFloatMap(const SLWImageDesc* desc) {
  return IsValidImageDesc(desc) && desc->tChannel == LW_CH_FLOAT && desc->ChnPerPx >= 3;
}

// The record's bytes from either carrier of transfer_io.h; a record that is not all there is
// left zeroed, never half read.
template <typename Reader>
int ReadRecord(Reader& reader, SLWHomography* record) {
  if (reader.Get(record, kHomographyBytes)) return 1;
  std::memset(record, 0, kHomographyBytes);
  return -1;
}

}  // namespace

// Returns 0 in two cases: on refused input out is untouched, while for a point at infinity out
// holds the undivided products. For example, a diagonal matrix (2, 2, 4) takes (2, 3, 1) to (4, 6,
// 4), which becomes (1, 1.5, 1).
int SLWHomography::MapPoint(const SLWHomography* homography, const float in[3], float out[3]) {
  if (homography == nullptr || in == nullptr || out == nullptr || homography->bFilled == 0) {
    return 0;
  }
  const float* m = homography->HomoMat3x3;
  // The products go to a local array first, so in and out may be the same array.
  float mapped[3];
  for (int row = 0; row < 3; ++row) {
    mapped[row] = m[row * 3] * in[0] + m[row * 3 + 1] * in[1] + m[row * 3 + 2] * in[2];
  }
  out[0] = mapped[0];
  out[1] = mapped[1];
  out[2] = mapped[2];
  if (mapped[2] == 0.0f) return 0;
  out[0] = mapped[0] / mapped[2];
  out[1] = mapped[1] / mapped[2];
  out[2] = 1.0f;
  return 1;
}

// Returns 0 for an unusable reader or a null record and -1 for an incomplete one. After -1 the
// record is all zero, so its bFilled makes the mapping functions refuse it.
int SLWHomography::ReadFromMemory(const uint8_t** cursor, const uint8_t* end,
                                  SLWHomography* record) {
  MemoryTransferReader reader(cursor, end);
  if (!reader.Usable() || record == nullptr) return 0;
  return ReadRecord(reader, record);
}

int SLWHomography::ReadFromFile(SLWHomography* record, FILE* file) {
  StreamTransferReader reader(file);
  if (!reader.Usable() || record == nullptr) return 0;
  return ReadRecord(reader, record);
}

int EstimateHomography(const SLWGridEntryArray* entries, SLWHomography* homography) {
  if (homography == nullptr) return 0;
  cv::Mat h;
  const int fitted = FitGridEntryHomography(entries, &h);
  // Nothing has been written yet, so a failed fit leaves an earlier homography usable.
  // EstimateHomographyFromMaps differs: it clears a filled record before it looks at the maps.
  if (fitted != 1) return fitted;
  if (homography->bFilled != 0) std::memset(homography, 0, kHomographyBytes);
  StoreMatrix(h, homography);
  homography->bFilled = 1;
  return 1;
}

// Pairs the first two channels of map 0 with the normalised position of the pixel holding them,
// then fits a homography to a thinned selection of these pairs. Returns 0 for bad arguments,
// leaving the record alone, and -1 when the maps or the fit fail, with bFilled at 0.
int EstimateHomographyFromMaps(const SLWImage* const* maps, int32_t mapCount,
                               SLWHomography* homography, int32_t prjW, int32_t prjH,
                               float threshold) {
  if (maps == nullptr || mapCount < 1 || homography == nullptr || prjW <= 0 || prjH <= 0) {
    return 0;
  }
  if (homography->bFilled != 0) std::memset(homography, 0, kHomographyBytes);
  if (maps[0] == nullptr) return -1;
  const SLWImageDesc& first = maps[0]->desc;
  if (first.Width <= 0 || first.Height <= 0 || first.ChnPerPx < 3) return -1;
  const int64_t width = first.Width;
  const int64_t height = first.Height;
  const int64_t channels = first.ChnPerPx;
  // Every map is read with the first map's layout, so each plane must hold that much.
  const uint64_t needed = static_cast<uint64_t>(width * height * channels) * sizeof(float);
  std::vector<const float*> data;
  try {
    data.reserve(static_cast<size_t>(mapCount));
    for (int32_t m = 0; m < mapCount; ++m) {
      const SLWImage* map = maps[m];
      const SLWImageBuffer* plane = map != nullptr ? FirstPlane(map) : nullptr;
      if (plane == nullptr || map->desc.tImage != LW_PF_FLOAT_RGB || plane->size < needed) {
        return -1;
      }
      data.push_back(reinterpret_cast<const float*>(plane->data));
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Coordinates come from map 0 alone; the other maps contribute only their validity channel, in
  // isCandidate.
  const float* own = data[0];
  auto validAt = [&](const float* map, int64_t pixel) {
    return map[pixel * channels + 2] > threshold;
  };
  // A pixel can pass the threshold and still hold NaN or infinity, which must not get into the
  // fit.
  auto ownValid = [&](int64_t pixel) {
    return validAt(own, pixel) && std::isfinite(own[pixel * channels]) &&
           std::isfinite(own[pixel * channels + 1]);
  };
  // Tests for the outer 20 positions at either end. With size 1920 the truncated value must lie in
  // 0..19 or 1900..1919, so 19.9 counts and 1899.9 does not.
  auto inBorder = [](double coordinate, int32_t size) {
    const double t = std::trunc(coordinate);
    return (t >= 0.0 && t <= 19.0) || (t >= size - 20.0 && t <= size - 1.0);
  };
  // With several maps, a pixel qualifies if another map is valid there too, if its coordinates
  // fall near the border of the prjW x prjH area, or if it lies within 5 pixels of the map's own
  // edge. A single map has no such restriction.
  auto isCandidate = [&](int64_t r, int64_t c) {
    const int64_t pixel = r * width + c;
    if (mapCount == 1) return true;
    for (int32_t m = 1; m < mapCount; ++m) {
      if (validAt(data[static_cast<size_t>(m)], pixel)) return true;
    }
    const double x = own[pixel * channels];
    const double y = own[pixel * channels + 1];
    if (inBorder(x * prjW, prjW) || inBorder(y * prjH, prjH)) return true;
    return r < 5 || r >= height - 5 || c < 5 || c >= width - 5;
  };

  std::vector<cv::Point2f> source;
  std::vector<cv::Point2f> target;
  try {
    auto take = [&](int64_t r, int64_t c) {
      const int64_t pixel = r * width + c;
      // Both vectors always have the same length, so checking one capacity is enough to grow them
      // together.
      if (source.size() == source.capacity()) {
        source.reserve(source.size() + 100);
        target.reserve(target.size() + 100);
      }
      source.emplace_back(own[pixel * channels], own[pixel * channels + 1]);
      // Positions are divided by the map size, so column 320 of 640 becomes 0.5.
      // MapPlaneByHomography normalises its pixels the same way.
      target.emplace_back(static_cast<float>(static_cast<double>(c) / static_cast<double>(width)),
                          static_cast<float>(static_cast<double>(r) / static_cast<double>(height)));
    };
    int64_t validCount = 0;
    int counter = 0;
    for (int64_t r = 0; r < height; ++r) {
      for (int64_t c = 0; c < width; ++c) {
        if (!ownValid(r * width + c)) continue;
        ++validCount;
        if (!isCandidate(r, c)) continue;
        // Skips 100 candidates and takes the next, so the 101st, 202nd and so on are used. Four
        // pairs therefore need at least 404 candidates.
        if (counter == 100) {
          take(r, c);
          counter = 0;
        } else {
          ++counter;
        }
      }
    }
    // Too few candidates were sampled, so the selection starts over from all valid pixels of map
    // 0, without the candidate rule. validCount was counted before that rule, so it already tells
    // whether four pairs are possible.
    if (source.size() < 4) {
      if (validCount < 4) return -1;
      source.clear();
      target.clear();
      // Below 10000 valid pixels each one is used; from there on the 1-in-101 thinning applies
      // again, and 10000 pixels still give 99 pairs.
      const bool every = validCount < 10000;
      counter = 0;
      for (int64_t r = 0; r < height; ++r) {
        for (int64_t c = 0; c < width; ++c) {
          if (!ownValid(r * width + c)) continue;
          if (every || counter == 100) {
            take(r, c);
            counter = 0;
          } else {
            ++counter;
          }
        }
      }
      if (source.size() < 4) return -1;
    }
    cv::Mat h;
    // These cv::Mat headers refer to the vectors' memory without copying it, so the vectors must
    // not change during the fit.
    if (!FitHomographyPairs(cv::Mat(source), cv::Mat(target), &h)) return -1;
    StoreMatrix(h, homography);
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
  homography->PrjW = prjW;
  homography->PrjH = prjH;
  homography->CamW = first.Width;
  homography->CamH = first.Height;
  homography->bFilled = 1;
  return 1;
}

// Copies the used entries outside row 0 and column 0 in two walks: the first counts them to size
// the array, the second writes. The output is emptied first, so a refused call does not leave old
// points behind.
int CollectInteriorGridPoints(const SLWImageDesc* desc, const SLWImageBuffer* plane,
                              SLWGridEntryArray* out) {
  if (out == nullptr) return 0;
  out->count = 0;
  if (!PlaneIsUsable(plane) || !IsValidImageDesc(desc) || desc->tImage != LW_PF_WARP_GRID) {
    return 0;
  }
  const int64_t width = desc->Width;
  const int64_t height = desc->Height;
  const int64_t line = desc->BytPerLn;
  // Lines may be padded but not shorter than their 52-byte entries: a width of 8 needs at least
  // 416 bytes per line.
  if (line < width * 52 || static_cast<uint64_t>(line * height) > plane->size) return 0;
  auto entryAt = [&](int64_t r, int64_t c) {
    return reinterpret_cast<const SLWGridEntry*>(plane->data + r * line + c * 52);
  };
  int64_t used = 0;
  for (int64_t r = 1; r < height; ++r) {
    for (int64_t c = 1; c < width; ++c) used += (entryAt(r, c)->fUse & 1) != 0 ? 1 : 0;
  }
  if (used == 0) return 0;
  try {
    if (used > INT32_MAX || out->Extend(static_cast<int32_t>(used)) != 1) {
      out->count = 0;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  SLWGridEntry* write = out->data;
  for (int64_t r = 1; r < height; ++r) {
    for (int64_t c = 1; c < width; ++c) {
      const SLWGridEntry* source = entryAt(r, c);
      // This must stay the same test as in the counting walk, or the writes would no longer match
      // the reserved length.
      if ((source->fUse & 1) == 0) continue;
      // Only position and texture are carried over; the other fields, the use flags among them,
      // keep what InitGridEntry sets.
      InitGridEntry(write);
      write->Position = source->Position;
      write->Texture = source->Texture;
      ++write;
    }
  }
  return 1;
}

// Writes to each destination pixel the homography of its own normalised position, plus the
// offsets. The source serves purely as a mask through its third channel; its coordinates are not
// read. Returns 0 for refused input and -1 when memory runs out.
int MapPlaneByHomography(const SLWImageDesc* dstDesc, const SLWHomography* homography,
                         float* dstData, const SLWImageDesc* srcDesc, const float* srcData,
                         float threshold, float offsetX, float offsetY) {
  if (homography == nullptr || homography->bFilled == 0 || dstData == nullptr ||
      srcData == nullptr || !IsFloatMap(dstDesc) || !IsFloatMap(srcDesc)) {
    return 0;
  }
  const int64_t width = dstDesc->Width;
  const int64_t height = dstDesc->Height;
  // Source pixels are taken at the destination's pixel index.
  if (int64_t{srcDesc->Width} * srcDesc->Height < width * height) return 0;
  const int64_t dstChannels = dstDesc->ChnPerPx;
  const int64_t srcChannels = srcDesc->ChnPerPx;
  // The normalised column positions are the same on every row.
  std::vector<float> columns;
  try {
    columns.resize(static_cast<size_t>(width));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int64_t j = 0; j < width; ++j) {
    columns[static_cast<size_t>(j)] =
        static_cast<float>(static_cast<double>(j) / static_cast<double>(width));
  }
  const float* m = homography->HomoMat3x3;
  float* out = dstData;
  const float* validity = srcData + 2;
  for (int64_t i = 0; i < height; ++i) {
    const float v = static_cast<float>(static_cast<double>(i) / static_cast<double>(height));
    // The parts that depend on the row alone are computed once here, leaving one multiplication
    // and one addition per component for each pixel.
    const float rowX = m[1] * v + m[2];
    const float rowY = m[4] * v + m[5];
    const float rowW = m[7] * v + m[8];
    for (int64_t j = 0; j < width; ++j, out += dstChannels, validity += srcChannels) {
      // The negated comparison also sends a NaN validity into this branch. A value equal to the
      // threshold counts as valid, unlike in EstimateHomographyFromMaps.
      if (!(*validity >= threshold)) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 0.0f;
        continue;
      }
      const float u = columns[static_cast<size_t>(j)];
      float x = m[0] * u + rowX;
      float y = m[3] * u + rowY;
      const float w = m[6] * u + rowW;
      // A position mapped to infinity gets (1, 1) before the offsets instead of a division by
      // zero, and is still marked valid.
      if (w == 0.0f) {
        x = 1.0f;
        y = 1.0f;
      } else {
        x /= w;
        y /= w;
      }
      out[0] = x + offsetX;
      out[1] = y + offsetY;
      out[2] = 1.0f;
    }
  }
  return 1;
}

// Runs MapPlaneByHomography between two chosen planes. Whenever the target plane exists its state
// is updated, so a refused call marks its old content as not filled.
int TransformMapByHomography(int32_t dstPlane, int32_t srcPlane, const SLWImage* src,
                             const SLWHomography* homography, SLWImage* dst, float threshold,
                             float offsetX, float offsetY) {
  // An index outside the image's planes yields null, which the checks below treat like a missing
  // image.
  auto planeOf = [](const SLWImage* image, int32_t index) -> SLWImageBuffer* {
    if (image == nullptr || index < 0 || index >= image->planes.count ||
        image->planes.data == nullptr) {
      return nullptr;
    }
    return image->planes.data[index];
  };
  SLWImageBuffer* target = planeOf(dst, dstPlane);
  const SLWImageBuffer* source = planeOf(src, srcPlane);
  if (homography == nullptr || homography->bFilled == 0 || source == nullptr) {
    if (target != nullptr) target->state = 0;
    return 0;
  }
  if (target == nullptr) return 0;
  // The planes must hold what their descriptors announce.
  const bool sizesHold = source->data != nullptr && target->data != nullptr &&
                         src->desc.BytPerBm > 0 && dst->desc.BytPerBm > 0 &&
                         source->size >= static_cast<uint32_t>(src->desc.BytPerBm) &&
                         target->size >= static_cast<uint32_t>(dst->desc.BytPerBm) &&
                         int64_t{src->desc.BytPerBm} >=
                             int64_t{src->desc.Width} * src->desc.Height * src->desc.ChnPerPx * 4 &&
                         int64_t{dst->desc.BytPerBm} >=
                             int64_t{dst->desc.Width} * dst->desc.Height * dst->desc.ChnPerPx * 4;
  // The mapping walks both buffers as one run of 4-byte floats without bounds checks, so the sizes
  // must be settled first. A 640 x 480 map with 3 channels needs 3686400 bytes.
  const int result =
      sizesHold ? MapPlaneByHomography(
                      &dst->desc, homography, reinterpret_cast<float*>(target->data), &src->desc,
                      reinterpret_cast<const float*>(source->data), threshold, offsetX, offsetY)
                : 0;
  // A result of -1 also gives state 0; the return value alone separates lack of memory from
  // refused input.
  target->state = result == 1 ? 1 : 0;
  return result;
}

}  // namespace lw
