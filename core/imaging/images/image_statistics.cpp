#include "core/imaging/images/image_statistics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr float kZeroBound = 1e-7f;

// Running minimum and maximum with their counts, as ScanBrightnessStats counts them.
template <typename T>
struct Extremes {
  T min, max;
  int32_t minCount = 0, maxCount = 0;
  explicit Extremes(T first) : min(first), max(first) {}
  void Add(T v) {
    if (v < min) {
      min = v;
      minCount = 1;
    } else if (v == min) {
      ++minCount;
    } else if (v == max) {
      ++maxCount;
    } else if (v > max) {
      max = v;
      maxCount = 1;
    }
  }
};

// Bytes per pixel and whether the scan honours line padding, by format; 0 for the others.
int32_t ScanPixelBytes(int32_t format, bool* padded) {
  *padded = format == LW_PF_BGR24 || format == LW_PF_GREY8;
  switch (format) {
    case LW_PF_BGR24:
      return 3;
    case LW_PF_BGRA32:
      return 4;
    case LW_PF_GREY8:
      return 1;
    case LW_PF_FLOAT_RGB:
      return 12;
    case LW_PF_FLOAT_RGBA:
      return 16;
    case LW_PF_FLOAT_GREY:
      return 4;
    default:
      return 0;
  }
}

// Bytes from the first pixel to the end of the last one that the scan reads; 0 for formats it
// does not scan.
uint64_t ScanExtent(const SLWImageDesc& desc) {
  bool padded = false;
  const int32_t pixel = ScanPixelBytes(desc.tImage, &padded);
  if (pixel == 0 || desc.Width < 1 || desc.Height < 1) return 0;
  const uint64_t line = uint64_t(desc.Width) * uint64_t(pixel);
  const uint64_t pad = padded && desc.PadPerLn > 0 ? uint64_t(desc.PadPerLn) : 0;
  return (line + pad) * uint64_t(desc.Height - 1) + line;
}

float ReadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Store(SLWBrightnessStats* record, float min, float max, float mean, int32_t minCount,
           int32_t maxCount) {
  *record = {min, max, mean, minCount, maxCount};
}

// Extremes, sum and the counts at both extremes of a run of 8-bit pixels.
struct GreyRun {
  uint8_t lo = 255, hi = 0;
  uint64_t sum = 0;
  int64_t atLo = 0, atHi = 0;

  // A row in two passes the compiler vectorises; the second runs over bytes still in cache.
  static GreyRun OfRow(const uint8_t* row, int32_t width) {
    GreyRun r;
    for (int32_t x0 = 0; x0 < width; x0 += 1 << 16) {
      // Pieces short enough that a 32-bit sum cannot overflow.
      const int32_t x1 = std::min(width, x0 + (1 << 16));
      uint32_t piece = 0;
      for (int32_t x = x0; x < x1; ++x) {
        r.lo = std::min(r.lo, row[x]);
        r.hi = std::max(r.hi, row[x]);
        piece += row[x];
      }
      r.sum += piece;
    }
    int32_t lo = 0, hi = 0;
    for (int32_t x = 0; x < width; ++x) {
      lo += row[x] == r.lo;
      hi += row[x] == r.hi;
    }
    r.atLo = lo;
    r.atHi = hi;
    return r;
  }
  // A part whose extreme is not the whole's has no pixel at the whole's extreme.
  void Add(const GreyRun& o) {
    atLo = o.lo < lo ? o.atLo : o.lo == lo ? atLo + o.atLo : atLo;
    atHi = o.hi > hi ? o.atHi : o.hi == hi ? atHi + o.atHi : atHi;
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
    sum += o.sum;
  }
};

// 8-bit grey by rows, in bands over OpenCV's worker threads for large pictures. The running
// rule of Extremes is order dependent only in one way: a pixel at the final maximum is counted
// there only once a darker pixel has come before it (until then it counted at the minimum,
// which later moved away). So the maximum's count is every pixel at it, less the run of them
// the picture starts with.
void ScanGrey8(const SLWImageDesc& desc, const uint8_t* bytes, size_t line,
               SLWBrightnessStats* record) {
  const int32_t width = desc.Width, height = desc.Height;
  const auto band = [&](int32_t first, int32_t last) {
    GreyRun run;
    for (int32_t y = first; y < last; ++y) run.Add(GreyRun::OfRow(bytes + size_t(y) * line, width));
    return run;
  };
  GreyRun all;
  const int32_t bands = int64_t{width} * height < (1 << 16) ? 1 : std::min(height, 64);
  if (bands == 1) {
    all = band(0, height);
  } else {
    std::vector<GreyRun> parts(static_cast<size_t>(bands));
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& r) {
      for (int32_t k = r.start; k < r.end; ++k) {
        parts[size_t(k)] =
            band(int32_t(int64_t{height} * k / bands), int32_t(int64_t{height} * (k + 1) / bands));
      }
    });
    for (const GreyRun& part : parts) all.Add(part);
  }
  int64_t leading = 0;  // pixels at the maximum before the first darker one
  if (all.lo != all.hi) {
    for (int32_t y = 0, done = 0; y < height && !done; ++y) {
      const uint8_t* row = bytes + size_t(y) * line;
      int32_t x = 0;
      while (x < width && row[x] == all.hi) ++x;
      leading += x;
      done = x < width;
    }
  }
  const double n = double(width) * double(height);
  Store(record, all.lo / 255.0f, all.hi / 255.0f, float(double(all.sum) / (n * 255.0)),
        static_cast<int32_t>(all.atLo),
        all.lo != all.hi ? static_cast<int32_t>(all.atHi - leading) : 0);
}

}  // namespace

int ScanBrightnessStats(const SLWImageDesc* desc, SLWBrightnessStats* record,
                        const uint8_t* bytes) {
  if (record == nullptr) return 0;
  std::memset(record, 0, sizeof *record);
  if (desc == nullptr || bytes == nullptr || desc->Width < 1 || desc->Height < 1) return 0;
  const int64_t n = int64_t{desc->Width} * desc->Height;
  bool padded = false;
  const int32_t pixel = ScanPixelBytes(desc->tImage, &padded);
  if (pixel == 0) return 0;
  const size_t pad = padded && desc->PadPerLn > 0 ? size_t(desc->PadPerLn) : 0;
  const size_t line = size_t(desc->Width) * size_t(pixel) + pad;
  // Calls fn(pixel address) for every pixel, rows walked with the padding skipped.
  const auto each = [&](auto&& fn) {
    for (int32_t y = 0; y < desc->Height; ++y) {
      const uint8_t* p = bytes + size_t(y) * line;
      for (int32_t x = 0; x < desc->Width; ++x, p += pixel) fn(p);
    }
  };
  // Float formats: the extremes and the mean of value(pixel address) as they stand.
  const auto floatStats = [&](auto value) {
    Extremes<float> e(value(bytes));
    double sum = 0.0;
    each([&](const uint8_t* p) {
      const float v = value(p);
      sum += v;
      e.Add(v);
    });
    Store(record, e.min, e.max, float(sum / double(n)), e.minCount, e.maxCount);
    return 1;
  };
  switch (desc->tImage) {
    case LW_PF_BGR24:
    case LW_PF_BGRA32: {
      const auto mean = [](const uint8_t* p) { return (float(p[0]) + p[1] + p[2]) / 3.0f; };
      Extremes<int32_t> e(static_cast<int32_t>(mean(bytes)));
      double sum = 0.0;
      each([&](const uint8_t* p) {
        const float v = mean(p);
        sum += v;
        e.Add(static_cast<int32_t>(v));
      });
      Store(record, e.min / 255.0f, e.max / 255.0f, float(sum / (double(n) * 255.0)), e.minCount,
            e.maxCount);
      return 1;
    }
    case LW_PF_GREY8:
      ScanGrey8(*desc, bytes, line, record);
      return 1;
    case LW_PF_FLOAT_RGB:
    case LW_PF_FLOAT_RGBA: {
      const auto mean = [](const uint8_t* p) {
        return (ReadFloat(p) + ReadFloat(p + 4) + ReadFloat(p + 8)) / 3.0f;
      };
      return floatStats(mean);
    }
    default:  // float grey
      return floatStats(ReadFloat);
  }
}

int ComputeBrightnessStats(SLWBrightnessStats** record, uint32_t* recordSize,
                           const SLWImageBuffer* buffer, const SLWImageDesc* desc) {
  if (record == nullptr || recordSize == nullptr || buffer == nullptr || buffer->state < 0 ||
      buffer->data == nullptr || buffer->rows == nullptr || buffer->size == 0 ||
      buffer->rowCount == 0 || !IsValidImageDesc(desc))
    return 0;
  // The descriptor comes with the bytes: a descriptor promising more than the buffer holds
  // must not make the scan read past it.
  const uint64_t extent = ScanExtent(*desc);
  if (extent == 0 || extent > buffer->size) return 0;
  if (*record != nullptr && *recordSize != kBrightnessStatsSize) {
    std::free(*record);
    *record = nullptr;
    *recordSize = 0;
  }
  if (*record == nullptr) {
    *record = static_cast<SLWBrightnessStats*>(std::malloc(kBrightnessStatsSize));
    if (*record == nullptr) {
      *recordSize = 0;
      return 0;
    }
    *recordSize = kBrightnessStatsSize;
  }
  return ScanBrightnessStats(desc, *record, buffer->data);
}

int ScaleByFactorMap(const SLWImageDesc* desc, uint8_t* bytes, const float* factors,
                     const SLWImageDesc* factorDesc) {
  if (desc == nullptr || bytes == nullptr || factors == nullptr || factorDesc == nullptr ||
      desc->Width != factorDesc->Width || desc->Height != factorDesc->Height ||
      factorDesc->tImage != LW_PF_FLOAT_GREY || desc->tChannel != LW_CH_BYTE || desc->Width < 1 ||
      desc->Height < 1 || desc->ChnPerPx < 1 || desc->PadPerLn < 0)
    return 0;
  const int32_t channels = desc->ChnPerPx;
  const size_t line = size_t(desc->Width) * size_t(channels) + size_t(desc->PadPerLn);
  for (int32_t y = 0; y < desc->Height; ++y) {
    uint8_t* p = bytes + size_t(y) * line;
    const float* f = factors + size_t(y) * size_t(desc->Width);
    for (int32_t x = 0; x < desc->Width; ++x) {
      for (int32_t c = 0; c < channels; ++c, ++p) {
        const float scaled = float(*p) * f[x];
        // NaN and negative products give 0.
        *p = scaled >= 255.0f ? 255 : scaled > 0.0f ? static_cast<uint8_t>(scaled) : 0;
      }
    }
  }
  return 1;
}

int MaskHasGaps(const uint8_t* bytes, const SLWImageDesc* desc) {
  if (bytes == nullptr || desc == nullptr || desc->Width < 1 || desc->Height < 1) return 0;
  if (desc->tImage == LW_PF_GREY8) {
    const size_t line = size_t(desc->Width) + size_t(desc->PadPerLn > 0 ? desc->PadPerLn : 0);
    for (int32_t y = 0; y < desc->Height; ++y) {
      const uint8_t* row = bytes + size_t(y) * line;
      for (int32_t x = 0; x < desc->Width; ++x)
        if (row[x] != 255) return 1;
    }
    return 0;
  }
  if (desc->tImage == LW_PF_FLOAT_GREY) {
    const size_t n = size_t(desc->Width) * size_t(desc->Height);
    for (size_t i = 0; i < n; ++i)
      if (!(ReadFloat(bytes + 4 * i) > kMaskFullAbove)) return 1;
  }
  return 0;
}

int HasZeroPixel(const uint8_t* bytes, const SLWImageDesc* desc) {
  if (bytes == nullptr || desc == nullptr || desc->tImage != LW_PF_FLOAT_GREY || desc->Width < 1 ||
      desc->Height < 1)
    return 0;
  const size_t n = size_t(desc->Width) * size_t(desc->Height);
  for (size_t i = 0; i < n; ++i) {
    const float v = ReadFloat(bytes + 4 * i);
    if (v > -kZeroBound && v < kZeroBound) return 1;
  }
  return 0;
}

}  // namespace lw
