/*
 * Computes how strongly each display shines where several displays overlap as seen by one camera.
 * Coverages are first reduced to masks, per-display statistics and pairwise direction relations.
 * From these, each display gets a code image, a smoothed ramp and a weight, and the weights are
 * added into one sum. Only when that sum holds every display are the weights sampled through the
 * point maps into the displays' own pixels and grown into gaps. A second path stops in camera
 * space and appends the first display's ramp to a byte array. Failures after work has begun clear
 * the maps or restore the array's length.
 */
#include "core/imaging/analysis/compound_blend_weights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/imaging/analysis/blend_ramps.h"
#include "core/imaging/analysis/blend_weight_steps.h"
#include "core/imaging/analysis/overlap_codes.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/progress_update.h"

namespace lw {

namespace {

// Float image with at least 3 channels, a valid descriptor and a usable plane 0.
bool UsableCoverage(const SLWImage* image) {
  return image != nullptr && IsValidImageDesc(&image->desc) && image->desc.ChnPerPx > 2 &&
         IsFloatImageWithPlane(image, 0, 3);
}

// Tells where b lies as seen from a, by comparing the centres of their covered pixels along the
// axis with the larger distance. With dx = 120 and dy = -30, b is to the right. Centres at most
// one pixel apart give no direction, and equal distances are decided by rows. Rows count
// downwards, so a positive dy means below.
uint8_t DirectionCode(const SLWOverlapStats& a, const SLWOverlapStats& b) {
  const float dx = b.meanColumn - a.meanColumn, dy = b.meanRow - a.meanRow;
  if (std::fabs(dx) > std::fabs(dy)) {
    if (std::fabs(dx) <= 1.0f) return kOverlapAllSides;
    return dx > 0 ? kOverlapOtherRight : kOverlapOtherLeft;
  }
  if (std::fabs(dy) <= 1.0f) return kOverlapAllSides;
  return dy > 0 ? kOverlapOtherBelow : kOverlapOtherAbove;
}

// Empties the order, so that a failed analysis leaves no half-filled entries or relations behind.
int FailOrder(SLWOverlapOrder* order) {
  SLWOverlapOrder::Reset(order);
  return 0;
}

// The overlap analysis over the coverage masks it makes (kept in masks, empty for skipped
// images), so that the blend weights reuse them.
int AnalyzeOverlaps(SLWOverlapOrder* order, const SLWImageList* coverages, float threshold,
                    std::vector<cv::Mat>* masks) {
  if (order == nullptr) return 0;
  SLWOverlapOrder::Reset(order);
  masks->clear();
  if (coverages == nullptr || coverages->count <= 0) return 0;
  const int32_t d = coverages->count;
  masks->resize(static_cast<size_t>(d));
  std::vector<int32_t> sources;
  try {
    for (int32_t i = 0; i < d; ++i) {
      const SLWImage* image = coverages->data[i];
      if (!UsableCoverage(image)) continue;
      // The count image is sized by the first image that gains an entry. As long as no image had a
      // covered pixel, the next usable one creates it again; after that, images of another size
      // are skipped.
      if (order->entries.count == 0) {
        if (CreateAnalysisImage(&order->counts, image->desc.Width, image->desc.Height,
                                LW_PF_INT32x1, 1, 1) != 1) {
          return FailOrder(order);
        }
      } else if (image->desc.Width != order->counts.desc.Width ||
                 image->desc.Height != order->counts.desc.Height) {
        continue;
      }
      cv::Mat& mask = (*masks)[static_cast<size_t>(i)];
      // The third channel (index 2) carries the coverage value that is tested.
      mask = CoverageMask(AnalysisPlaneMat(image, 0), 2, threshold);
      // Covered pixels per column and per row give the count, the sums and the bounds.
      cv::Mat columns, rows;
      // A covered pixel adds 255, so the sums are divided by 255 to get pixel counts.
      cv::reduce(mask, columns, 0, cv::REDUCE_SUM, CV_32S);
      cv::reduce(mask, rows, 1, cv::REDUCE_SUM, CV_32S);
      // Column and row sums are 64-bit because count times position outgrows 32 bits on large
      // images.
      int64_t count = 0, sumX = 0, sumY = 0;
      int32_t minX = -1, maxX = -1, minY = -1, maxY = -1;
      for (int x = 0; x < columns.cols; ++x) {
        const int32_t c = columns.at<int32_t>(0, x) / 255;
        if (c == 0) continue;
        if (minX < 0) minX = x;
        maxX = x;
        count += c;
        sumX += static_cast<int64_t>(c) * x;
      }
      // An image without covered pixels gets no entry, but its all-zero mask stays in masks.
      if (count == 0) continue;
      for (int y = 0; y < rows.rows; ++y) {
        const int32_t c = rows.at<int32_t>(y, 0) / 255;
        if (c == 0) continue;
        if (minY < 0) minY = y;
        maxY = y;
        sumY += static_cast<int64_t>(c) * y;
      }
      cv::Mat counts = AnalysisPlaneMat(&order->counts, 0);
      // The mask limits the addition, so each count pixel ends as the number of displays that
      // cover it.
      cv::add(counts, cv::Scalar(1), counts, mask);
      const SLWOverlapStats stats{i,
                                  image->desc.Width,
                                  image->desc.Height,
                                  static_cast<int32_t>(count),
                                  static_cast<float>(static_cast<double>(sumX) / count),
                                  static_cast<float>(static_cast<double>(sumY) / count),
                                  minX,
                                  minY,
                                  maxX,
                                  maxY};
      if (order->entries.PushBack(stats) != 1) return FailOrder(order);
      // Runs parallel to the entries: sources[k] is the list index of entry k, needed because
      // skipped images make the two differ.
      sources.push_back(i);
    }
    // With nothing covered anywhere there is no overlap to describe, and this counts as failure.
    if (order->entries.count == 0) return FailOrder(order);
    // Sized by the whole list, since relations are addressed by image index and not by entry
    // position.
    if (CreateAnalysisImage(&order->relations, d, d, LW_PF_GREY8, 1, 1) != 1) {
      return FailOrder(order);
    }
    const int32_t e = order->entries.count;
    // One entry has no pairs, so the relations stay as created.
    if (e == 1) {
      order->maxOverlap = 1;
      return 1;
    }
    double largest = 0;
    cv::minMaxLoc(AnalysisPlaneMat(&order->counts, 0), nullptr, &largest);
    order->maxOverlap = static_cast<int32_t>(largest);
    uint8_t** rows = AnalysisPlane(&order->relations, 0)->rows;
    cv::Mat both;
    for (int32_t a = 0; a < e; ++a) {
      for (int32_t b = a + 1; b < e; ++b) {
        cv::bitwise_and((*masks)[sources[a]], (*masks)[sources[b]], both);
        // Touching boxes are not enough; two displays are related only when they share at least
        // one covered pixel.
        if (cv::countNonZero(both) == 0) continue;
        const SLWOverlapStats& sa = order->entries.data[a];
        const SLWOverlapStats& sb = order->entries.data[b];
        const uint8_t code = DirectionCode(sa, sb);
        // Each pair is visited once and written in both directions: if b lies right of a, the
        // mirrored cell says that a lies left of b.
        rows[sa.index][sb.index] = code;
        rows[sb.index][sa.index] = MirrorOverlapCode(code);
      }
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return FailOrder(order);
  } catch (const cv::Exception&) {
    return FailOrder(order);
  }
}

}  // namespace

// Runs the shared analysis and drops the masks, for callers that need only the order.
int AnalyzeDisplayOverlaps(SLWOverlapOrder* order, const SLWImageList* coverages, float threshold) {
  std::vector<cv::Mat> masks;
  return AnalyzeOverlaps(order, coverages, threshold, &masks);
}

namespace {

bool UsablePointMap(const SLWImage* map) {
  return map != nullptr && IsValidImageDesc(&map->desc) && IsFloatImageWithPlane(map, 0, 3);
}

// Stricter than the analysis, which skips unfit images: one unfit or differently sized coverage
// rejects the whole list. The first image is read for its size only after it has passed
// UsableCoverage itself.
bool UsableCoverages(const SLWImageList* coverages) {
  if (coverages == nullptr || coverages->count <= 0) return false;
  const SLWImage* first = coverages->data[0];
  for (int32_t i = 0; i < coverages->count; ++i) {
    const SLWImage* c = coverages->data[i];
    if (!UsableCoverage(c) || c->desc.Width != first->desc.Width ||
        c->desc.Height != first->desc.Height) {
      return false;
    }
  }
  return true;
}

// The camera-space steps of the compound: masks, codes, ramps and weights of every display.
struct CameraSteps {
  std::vector<cv::Mat> covered;  // 8-bit masks of the coverage above 0.85
  std::vector<cv::Mat> masks;    // the same as floats 0 or 1 (T)
  std::vector<cv::Mat> weights;  // ramps, then T x smoothed ramp (R)
  cv::Mat sum;                   // S
  cv::Mat attenuation;           // A
};

// The bounds are inclusive, hence the added 1: columns 10 to 19 give a width of 10.
cv::Rect StatsBox(const SLWOverlapStats& s) {
  return {s.minColumn, s.firstRow, s.maxColumn - s.minColumn + 1, s.lastRow - s.firstRow + 1};
}

// Codes of display j: 250 own only, 128 uncovered, the ramp code of each related display where
// both cover, 0 where only the related display covers. False when no display is related.
bool PaintCodes(const SLWOverlapOrder& order, const std::vector<cv::Mat>& covered, int32_t j,
                int kind, cv::Mat& codes) {
  // The order matters: everything starts uncovered, own pixels are laid over that, and related
  // displays are painted last. Where several related displays cover a pixel, the one with the
  // highest index decides the code.
  codes.setTo(kCodeUncovered);
  codes.setTo(kCodeOwnOnly, covered[j]);
  bool related = false;
  for (int32_t i = 0; i < static_cast<int32_t>(covered.size()); ++i) {
    if (i == j) continue;
    int32_t code = kRampAllSides;
    if (GetOverlapRampCode(&order, i, j, &code) != 1) continue;
    // For a single-direction kind, a second lookup that knows the kind may replace the code.
    if (kind != kRampKindAll) GetOverlapRampCodeByPosition(&order, j, &code, i, kind);
    // Only the other display's covered pixels change: paint over its box.
    const SLWOverlapStats* other = SLWOverlapOrder::FindEntry(&order, i);
    if (other != nullptr) {
      const cv::Rect box = StatsBox(*other);
      // A view into codes, so painting it changes the full image.
      cv::Mat part = codes(box);
      PaintOverlapCodes(part, covered[j](box), covered[i](box), static_cast<uint8_t>(code));
    }
    related = true;
  }
  return related;
}

// A box that holds every ramp code of display j and the edge pixels next to them: the union of
// its box with those of the related displays, grown by the dilation and one pixel.
cv::Rect RampBox(const SLWOverlapOrder& order, int32_t j, float dilation, int w, int h) {
  // A display without covered pixels has no entry and so no ramp; the empty box makes WeighRamp
  // use its mask alone.
  const SLWOverlapStats* own = SLWOverlapOrder::FindEntry(&order, j);
  if (own == nullptr) return {};
  cv::Rect box;
  for (int32_t e = 0; e < order.entries.count; ++e) {
    const SLWOverlapStats& other = order.entries.data[e];
    int32_t code = 0;
    if (other.index == j || GetOverlapRampCode(&order, other.index, j, &code) != 1) continue;
    // Only the part shared by both boxes can hold ramp codes. Own columns 0 to 99 and another's 80
    // to 179 share 80 to 99; a dilation of 5 then grows this by 6 to columns 74 to 105.
    box |= StatsBox(*own) & StatsBox(other);
  }
  if (box.area() == 0) return {};
  // The dilation is capped by the image size before the cast to int, as in DilateCodes.
  const double grow =
      1.0 + (dilation > kPositiveThreshold ? std::min<double>(dilation, std::max(w, h)) : 0.0);
  const int g = static_cast<int>(grow);
  box = cv::Rect(box.x - g, box.y - g, box.width + 2 * g, box.height + 2 * g);
  return box & cv::Rect(0, 0, w, h);
}

// ramp = mask x ramp, added to the sum (which the first display starts). The ramp holds values
// only inside box; every other pixel reads 1 and is written here (the mask itself), so that the
// ramp image needs no filling first.
void WeighRamp(const cv::Mat& mask, cv::Mat& ramp, cv::Mat& sum, bool first, const cv::Rect& box) {
  // The ramp is overwritten with its masked form, which later serves as the numerator of the
  // weight.
  cv::parallel_for_(cv::Range(0, ramp.rows), [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      const float* t = mask.ptr<float>(y);
      float* r = ramp.ptr<float>(y);
      float* s = sum.ptr<float>(y);
      const bool rowInBox = box.area() > 0 && y >= box.y && y < box.y + box.height;
      // For rows outside the box both limits equal the width, so the first loop handles the whole
      // row.
      const int x0 = rowInBox ? box.x : ramp.cols, x1 = rowInBox ? box.x + box.width : ramp.cols;
      // Assigned and not multiplied, because the ramp holds no defined values here.
      for (int x = 0; x < x0; ++x) r[x] = t[x];
      for (int x = x0; x < x1; ++x) r[x] *= t[x];
      for (int x = x1; x < ramp.cols; ++x) r[x] = t[x];
      if (first) {
        // The sum image is created without values, so the first display has to assign; adding
        // would mix in whatever the memory held.
        for (int x = 0; x < ramp.cols; ++x) s[x] = r[x];
      } else {
        for (int x = 0; x < ramp.cols; ++x) s[x] += r[x];
      }
    }
  });
}

// (m - c) / (m - 1) where c displays cover a camera pixel (c above 0.5, m above 1), else 0.
cv::Mat Attenuation(const cv::Mat& counts, int32_t m) {
  // The more displays share a pixel, the smaller the value: with m = 3, one display gives 1, two
  // give 0.5 and three give 0. Uncovered pixels also give 0, and m = 1 is caught before the
  // division by m - 1.
  cv::Mat a(counts.rows, counts.cols, CV_32F);
  const float fm = static_cast<float>(m);
  cv::parallel_for_(cv::Range(0, counts.rows), [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      const int32_t* c = counts.ptr<int32_t>(y);
      float* o = a.ptr<float>(y);
      for (int x = 0; x < counts.cols; ++x) {
        const float fc = static_cast<float>(c[x]);
        o[x] = m > 1 && fc > kValidityThreshold ? (fm - fc) / (fm - 1.0f) : 0.0f;
      }
    }
  });
  return a;
}

// The 8-bit mask as floats 0 or 1 (rows in parallel, which also spreads the first touch of the
// new image).
cv::Mat UnitMask(const cv::Mat& covered) {
  cv::Mat t(covered.rows, covered.cols, CV_32F);
  cv::parallel_for_(cv::Range(0, covered.rows), [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      const uint8_t* m = covered.ptr<uint8_t>(y);
      float* o = t.ptr<float>(y);
      for (int x = 0; x < covered.cols; ++x) o[x] = m[x] != 0 ? 1.0f : 0.0f;
    }
  });
  return t;
}

// Leaves no uninitialised weights behind a failure.
void ClearMaps(const std::vector<SLWCalibDisplayNode*>& nodes) {
  for (SLWCalibDisplayNode* node : nodes) SLWImage::ZeroPlanes(&node->calibBMP);
}

}  // namespace

// A null list counts as success. A failed update does not stop the others, but makes the result 0.
int ReportProgressStep(SLWArray<SLWProgressState>* progress) {
  if (progress == nullptr) return 1;
  int all = 1;
  for (int32_t i = 0; i < progress->count; ++i) {
    if (UpdateProgressImage(&progress->data[i], nullptr) != 1) all = 0;
  }
  return all;
}

// Returns 0 when the input is rejected, before any map is touched, -1 when a later step fails, and
// 1 on success. Point map i, coverage i and the i-th node of the list belong to the same display.
// The coverages must share one size; each point map may have its own, which its weight map takes
// over.
int ComputeBlendWeightMaps(const SLWImageList* pointMaps, SLWArray<SLWProgressState>* progress,
                           SLWCalibData* compound, const SLWImageList* coverages, int kind,
                           int fill, float dilation) {
  if (compound == nullptr || pointMaps == nullptr || coverages == nullptr) return 0;
  const int32_t f = compound->ScatterCalib.count;
  if (f <= 0 || pointMaps->count != f || coverages->count != f) return 0;
  if (kind < kRampKindAll || kind > kRampKindVertical || !UsableCoverages(coverages)) return 0;
  for (int32_t i = 0; i < f; ++i) {
    if (!UsablePointMap(pointMaps->data[i])) return 0;
  }
  std::vector<SLWCalibDisplayNode*> nodes;
  for (SLWCalibDisplayNode* node = compound->ScatterCalib.head; node != nullptr;
       node = node->next) {
    nodes.push_back(node);
  }
  // The list is walked and compared with its stored count, since the loops below index nodes up to
  // f.
  if (static_cast<int32_t>(nodes.size()) != f) return 0;
  // The sampling writes every value of both planes, so the maps need no clearing first.
  for (int32_t i = 0; i < f; ++i) {
    const SLWImage* p = pointMaps->data[i];
    if (CreateAnalysisImage(&nodes[i]->calibBMP, p->desc.Width, p->desc.Height, LW_PF_FLOAT_RGB, 2,
                            f == 1 ? 1 : 0) != 1) {
      return -1;
    }
  }
  // A single display has nothing to blend with, so its weight is 1 at every pixel, even where the
  // point map is invalid.
  if (f == 1) {
    AnalysisPlaneMat(&nodes[0]->calibBMP, 0).setTo(cv::Scalar::all(1.0));
    MarkAnalysisPlaneFilled(&nodes[0]->calibBMP, 0);
    MarkAnalysisPlaneFilled(&nodes[0]->calibBMP, 1);
    return 1;
  }
  try {
    const int wc = coverages->data[0]->desc.Width, hc = coverages->data[0]->desc.Height;
    SLWOverlapOrder order;
    CameraSteps steps;
    if (AnalyzeOverlaps(&order, coverages, kCoverageThreshold, &steps.covered) != 1) {
      ClearMaps(nodes);
      return -1;
    }
    // Every coverage passed the same size check, so the analysis skipped none for its size and
    // each mask exists.
    for (int32_t j = 0; j < f; ++j) steps.masks.push_back(UnitMask(steps.covered[j]));
    steps.sum = cv::Mat(hc, wc, CV_32F);
    cv::Mat codes(hc, wc, CV_8U);
    for (int32_t j = 0; j < f; ++j) {
      // The return value is not needed here: a display without related ones gets an empty box from
      // RampBox, and its ramp becomes its plain mask.
      PaintCodes(order, steps.covered, j, kind, codes);
      DilateCodes(codes, dilation);
      // Ramp codes lie only where this display and a related one both cover (grown by the
      // dilation): the ramp and its smoothing run on that box, every other pixel reads 1.
      cv::Mat ramp(hc, wc, CV_32F);
      const cv::Rect box = RampBox(order, j, dilation, wc, hc);
      if (box.area() > 0) {
        cv::Mat part = ramp(box);
        // The box starts at full weight before the ramp is drawn into it.
        part.setTo(cv::Scalar(1.0));
        if (BlendRampMapMat(codes(box), part, kind) != 1) {
          ClearMaps(nodes);
          return -1;
        }
        // Smoothed in place: part is both source and result, and writes through to ramp.
        SmoothOverlapRampMat(codes(box), part, part);
      }
      WeighRamp(steps.masks[j], ramp, steps.sum, j == 0, box);
      // Copying a cv::Mat shares its pixels. The ramp is therefore created anew in each pass; a
      // single one outside the loop would make all entries show the last display.
      steps.weights.push_back(ramp);
      if (progress != nullptr) ReportProgressStep(progress);
    }
    // Uses the highest overlap found by the analysis as m, so the most shared pixels get 0.
    steps.attenuation = Attenuation(AnalysisPlaneMat(&order.counts, 0), order.maxOverlap);
    // One status image serves every display (the sampling writes all of it).
    cv::Mat z0;
    // A second loop is needed because each weight is divided by the finished sum. Ramps of 0.3 and
    // 0.9 at one camera pixel add up to 1.2 and give weights 0.25 and 0.75, which together make 1.
    for (int32_t i = 0; i < f; ++i) {
      const SLWImage* map = pointMaps->data[i];
      SLWImage* bitmap = &nodes[i]->calibBMP;
      // Allocates only when the size differs from the previous map's.
      z0.create(map->desc.Height, map->desc.Width, CV_32F);
      const WeightSources sources{steps.attenuation, steps.sum, steps.weights[i], steps.masks[i],
                                  kValidityThreshold};
      SampleWeightsThroughMap(map, sources, bitmap, z0, fill);
      cv::Mat weights = AnalysisPlaneMat(bitmap, 0);
      // Has to follow the sampling directly, since z0 is overwritten for the next display.
      GrowConfidentWeights(weights, z0, nullptr);
      MarkAnalysisPlaneFilled(bitmap, 0);
      MarkAnalysisPlaneFilled(bitmap, 1);
    }
    return 1;
  } catch (const std::bad_alloc&) {
  } catch (const cv::Exception&) {
  }
  // Reached only after a caught exception; some maps may be unsampled at that point.
  ClearMaps(nodes);
  return -1;
}

// Appends an image descriptor and the packed float weights of the first coverage to bytes. The
// other coverages serve only to find overlaps. Returns 1 on success, 0 for rejected input and -1
// on failure, with the reason in error when given.
int ComputeCameraBlendMap(const SLWImageList* coverages, SLWArray<uint8_t>* bytes, int kind,
                          float dilation, int overlapOnly, int* error) {
  int scratch = 0;
  // Binds to a local when the caller passes no error pointer, so the code below can write err
  // without checks.
  int& err = error != nullptr ? *error : scratch;
  if (coverages == nullptr || coverages->count <= 0 || coverages->data[0] == nullptr ||
      SLWImage::PlaneCount(coverages->data[0]) == 0 ||
      SLWImage::GetPlane(coverages->data[0], 0) == nullptr) {
    err = kAnalysisNoCoverage;
    return 0;
  }
  const SLWImage* own = coverages->data[0];
  bool usable =
      bytes != nullptr && UsableCoverage(own) && kind >= kRampKindAll && kind <= kRampKindVertical;
  for (int32_t i = 1; usable && i < coverages->count; ++i) {
    const SLWImage* c = coverages->data[i];
    usable = UsableCoverage(c) && c->desc.Width == own->desc.Width &&
             c->desc.Height == own->desc.Height && c->desc.tImage == own->desc.tImage;
  }
  if (!usable) {
    err = kAnalysisInvalidInput;
    return 0;
  }
  const int wc = own->desc.Width, hc = own->desc.Height;
  // Computed in 64 bits: 1920 x 1080 floats take 8,294,400 bytes plus the descriptor, and larger
  // images could overflow 32 bits.
  const uint64_t floats = static_cast<uint64_t>(wc) * static_cast<uint64_t>(hc);
  const uint64_t extra = sizeof(SLWImageDesc) + floats * sizeof(float);
  const int32_t before = bytes->count;
  // The array counts its bytes in 32 bits, so the room left above the present length is tested
  // before extending.
  if (extra > static_cast<uint64_t>(INT32_MAX - std::max(before, 0))) {
    err = kAnalysisNoScratchImage;
    return -1;
  }
  // Cuts the array back to its former length, so earlier content stays and no partial image is
  // left at the end.
  auto fail = [&](int code) {
    bytes->count = before;
    err = code;
    return -1;
  };
  try {
    if (bytes->Extend(static_cast<int32_t>(extra)) != 1) return fail(kAnalysisNoScratchImage);
    SLWImageDesc desc;
    SLWImageDesc::Set(&desc, nullptr, wc, hc, LW_PF_FLOAT_GREY, 1, 0, 0, 0);
    // Copied as bytes because the offset in the array need not be aligned for the struct.
    std::memcpy(bytes->data + before, &desc, sizeof desc);
    uint8_t* out = bytes->data + before + sizeof desc;
    // The value of own pixels when there is no overlap to ramp: full weight normally, 0 when only
    // overlaps are wanted.
    const float c = overlapOnly ? 0.0f : 1.0f;
    std::vector<cv::Mat> covered;
    cv::Mat result(hc, wc, CV_32F, cv::Scalar(0));
    auto plain = [&]() { result.setTo(c, covered[0]); };
    if (coverages->count == 1) {
      covered.push_back(CoverageMask(AnalysisPlaneMat(own, 0), 2, kCoverageThreshold));
      plain();
    } else {
      SLWOverlapOrder order;
      if (AnalyzeOverlaps(&order, coverages, kCoverageThreshold, &covered) != 1) {
        return fail(kAnalysisNoContourStorage);
      }
      cv::Mat codes(hc, wc, CV_8U);
      // Here the return value decides: without a related display there is no ramp to draw and the
      // plain value is used.
      if (!PaintCodes(order, covered, 0, kind, codes)) {
        plain();
      } else {
        DilateCodes(codes, dilation);
        cv::Mat ramp(hc, wc, CV_32F), smoothed(hc, wc, CV_32F);
        if (BlendRampMapMat(codes, ramp, kind) != 1) return fail(kAnalysisNoScratchImage);
        SmoothOverlapRampMat(codes, ramp, smoothed);
        cv::Mat where;
        if (overlapOnly) {
          // Keeps pixels by their dilated code, so the selection can reach past the first
          // display's own coverage.
          cv::compare(codes, kRampFromLeft, where, cv::CMP_GE);
        } else {
          where = covered[0];
        }
        // Pixels outside the selection keep the 0 that result was created with.
        smoothed.copyTo(result, where);
      }
    }
    // Copied row by row, so the output has no padding whatever the row step of the matrix is.
    for (int y = 0; y < hc; ++y) {
      std::memcpy(out + static_cast<size_t>(y) * wc * sizeof(float), result.ptr(y),
                  static_cast<size_t>(wc) * sizeof(float));
    }
    err = kAnalysisDone;
    return 1;
  } catch (const std::bad_alloc&) {
    return fail(kAnalysisNoScratchImage);
  } catch (const cv::Exception&) {
    return fail(kAnalysisNoScratchImage);
  }
}

// Runs the growth on images supplied by the caller, changing weights and both status planes in
// place. Returns 0 for unfit input and also for a failure during growth.
int ExtendBlendWeights(SLWImage* weights, SLWImage* status) {
  if (!IsFloatImageWithPlane(weights, 0, 1)) return 0;
  if (status == nullptr || status->desc.tImage != LW_PF_FLOAT_GREY ||
      status->desc.Width != weights->desc.Width || status->desc.Height != weights->desc.Height ||
      AnalysisPlane(status, 0) == nullptr || AnalysisPlane(status, 1) == nullptr) {
    return 0;
  }
  try {
    cv::Mat w = AnalysisPlaneMat(weights, 0);
    // When no matrix could be had for the plane, one is laid over its data with the image's own
    // line length. It copies nothing, so the growth still writes into weights.
    if (w.empty()) {
      const SLWImageBuffer* p = AnalysisPlane(weights, 0);
      w = cv::Mat(weights->desc.Height, weights->desc.Width, CV_32FC(weights->desc.ChnPerPx),
                  p->data, static_cast<size_t>(weights->desc.BytPerLn));
    }
    // Plane 0 is the status that steers the growth; plane 1 is overwritten with a copy of it and
    // then updated alongside. The copy lands in the image because size and type already match.
    cv::Mat z0 = AnalysisPlaneMat(status, 0), z1 = AnalysisPlaneMat(status, 1);
    GrowConfidentWeights(w, z0, &z1);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

int CombineBlendImages(const SLWImageList* images, int blendValue, SLWArray<uint8_t>* bytes,
                       float dilation, int* error) {
  // ComputeCameraBlendMap rejects kinds out of range, so they are moved to the nearest valid one
  // first.
  const int kind = std::clamp(blendValue, kRampKindAll, kRampKindVertical);
  return ComputeCameraBlendMap(images, bytes, kind, dilation, 0, error);
}

}  // namespace lw
