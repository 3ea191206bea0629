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

namespace lw {

namespace {

// Float image with at least 3 channels, a valid descriptor and a usable plane 0.
bool UsableCoverage(const SLWImage* image) {
  return image != nullptr && IsValidImageDesc(&image->desc) && image->desc.ChnPerPx > 2 &&
         IsFloatImageWithPlane(image, 0, 3);
}

uint8_t DirectionCode(const SLWOverlapStats& a, const SLWOverlapStats& b) {
  const float dx = b.meanColumn - a.meanColumn, dy = b.meanRow - a.meanRow;
  if (std::fabs(dx) > std::fabs(dy)) {
    if (std::fabs(dx) <= 1.0f) return kOverlapAllSides;
    return dx > 0 ? kOverlapOtherRight : kOverlapOtherLeft;
  }
  if (std::fabs(dy) <= 1.0f) return kOverlapAllSides;
  return dy > 0 ? kOverlapOtherBelow : kOverlapOtherAbove;
}

uint8_t Mirror(uint8_t code) {
  switch (code) {
    case kOverlapOtherRight:
      return kOverlapOtherLeft;
    case kOverlapOtherLeft:
      return kOverlapOtherRight;
    case kOverlapOtherBelow:
      return kOverlapOtherAbove;
    case kOverlapOtherAbove:
      return kOverlapOtherBelow;
    default:
      return code;
  }
}

bool ShareCoveredPixel(const SLWImage* a, const SLWImage* b, float t) {
  const cv::Mat ma = AnalysisPlaneMat(a, 0), mb = AnalysisPlaneMat(b, 0);
  const int na = a->desc.ChnPerPx, nb = b->desc.ChnPerPx;
  for (int y = 0; y < ma.rows; ++y) {
    const float* pa = ma.ptr<float>(y) + 2;
    const float* pb = mb.ptr<float>(y) + 2;
    for (int x = 0; x < ma.cols; ++x) {
      if (pa[x * na] > t && pb[x * nb] > t) return true;
    }
  }
  return false;
}

int FailOrder(SLWOverlapOrder* order) {
  SLWOverlapOrder::Reset(order);
  return 0;
}

}  // namespace

int AnalyzeDisplayOverlaps(SLWOverlapOrder* order, const SLWImageList* coverages, float threshold) {
  if (order == nullptr) return 0;
  SLWOverlapOrder::Reset(order);
  if (coverages == nullptr || coverages->count <= 0) return 0;
  const int32_t d = coverages->count;
  std::vector<const SLWImage*> sources;
  try {
    for (int32_t i = 0; i < d; ++i) {
      const SLWImage* image = coverages->data[i];
      if (!UsableCoverage(image)) continue;
      if (order->entries.count == 0) {
        if (CreateAnalysisImage(&order->counts, image->desc.Width, image->desc.Height,
                                LW_PF_INT32x1, 1, 1) != 1) {
          return FailOrder(order);
        }
      } else if (image->desc.Width != order->counts.desc.Width ||
                 image->desc.Height != order->counts.desc.Height) {
        continue;
      }
      const cv::Mat m = AnalysisPlaneMat(image, 0);
      cv::Mat counts = AnalysisPlaneMat(&order->counts, 0);
      const int n = image->desc.ChnPerPx;
      SLWOverlapStats stats{i, image->desc.Width, image->desc.Height, 0, 0, 0, 0, 0, 0, 0};
      int64_t sumX = 0, sumY = 0;
      for (int y = 0; y < m.rows; ++y) {
        const float* p = m.ptr<float>(y) + 2;
        int32_t* c = counts.ptr<int32_t>(y);
        for (int x = 0; x < m.cols; ++x) {
          if (!(p[x * n] > threshold)) continue;
          ++c[x];
          sumX += x;
          sumY += y;
          if (stats.count == 0) {
            stats.minColumn = stats.maxColumn = x;
            stats.firstRow = y;
          } else {
            stats.minColumn = std::min(stats.minColumn, x);
            stats.maxColumn = std::max(stats.maxColumn, x);
          }
          stats.lastRow = y;
          ++stats.count;
        }
      }
      if (stats.count == 0) continue;
      stats.meanColumn = static_cast<float>(static_cast<double>(sumX) / stats.count);
      stats.meanRow = static_cast<float>(static_cast<double>(sumY) / stats.count);
      if (order->entries.PushBack(stats) != 1) return FailOrder(order);
      sources.push_back(image);
    }
    if (order->entries.count == 0) return FailOrder(order);
    if (CreateAnalysisImage(&order->relations, d, d, LW_PF_GREY8, 1, 1) != 1) {
      return FailOrder(order);
    }
    const int32_t e = order->entries.count;
    if (e == 1) {
      order->maxOverlap = 1;
      return 1;
    }
    double largest = 0;
    cv::minMaxLoc(AnalysisPlaneMat(&order->counts, 0), nullptr, &largest);
    order->maxOverlap = static_cast<int32_t>(largest);
    uint8_t** rows = AnalysisPlane(&order->relations, 0)->rows;
    for (int32_t a = 0; a < e; ++a) {
      for (int32_t b = a + 1; b < e; ++b) {
        if (!ShareCoveredPixel(sources[a], sources[b], threshold)) continue;
        const SLWOverlapStats& sa = order->entries.data[a];
        const SLWOverlapStats& sb = order->entries.data[b];
        const uint8_t code = DirectionCode(sa, sb);
        rows[sa.index][sb.index] = code;
        rows[sb.index][sa.index] = Mirror(code);
      }
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return FailOrder(order);
  } catch (const cv::Exception&) {
    return FailOrder(order);
  }
}

namespace {

bool UsablePointMap(const SLWImage* map) {
  return map != nullptr && IsValidImageDesc(&map->desc) && IsFloatImageWithPlane(map, 0, 3);
}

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

// Codes of display j: 250 own only, 128 uncovered, the ramp code of each related display where
// both cover, 0 where only the related display covers. False when no display is related.
bool PaintCodes(const SLWOverlapOrder& order, const std::vector<cv::Mat>& covered, int32_t j,
                int kind, cv::Mat& codes) {
  codes.setTo(kCodeUncovered);
  codes.setTo(kCodeOwnOnly, covered[j]);
  bool related = false;
  for (int32_t i = 0; i < static_cast<int32_t>(covered.size()); ++i) {
    if (i == j) continue;
    int32_t code = kRampAllSides;
    if (GetOverlapRampCode(&order, i, j, &code) != 1) continue;
    if (kind != kRampKindAll) GetOverlapRampCodeByPosition(&order, j, &code, i, kind);
    PaintOverlapCodes(codes, covered[j], covered[i], static_cast<uint8_t>(code));
    related = true;
  }
  return related;
}

}  // namespace

int ComputeBlendWeightMaps(const SLWImageList* pointMaps, const void* /*progress*/,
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
  if (static_cast<int32_t>(nodes.size()) != f) return 0;
  for (int32_t i = 0; i < f; ++i) {
    const SLWImage* p = pointMaps->data[i];
    if (CreateAnalysisImage(&nodes[i]->calibBMP, p->desc.Width, p->desc.Height, LW_PF_FLOAT_RGB, 2,
                            1) != 1) {
      return -1;
    }
  }
  if (f == 1) {
    AnalysisPlaneMat(&nodes[0]->calibBMP, 0).setTo(cv::Scalar::all(1.0));
    MarkAnalysisPlaneFilled(&nodes[0]->calibBMP, 0);
    MarkAnalysisPlaneFilled(&nodes[0]->calibBMP, 1);
    return 1;
  }
  try {
    const int wc = coverages->data[0]->desc.Width, hc = coverages->data[0]->desc.Height;
    SLWOverlapOrder order;
    if (AnalyzeDisplayOverlaps(&order, coverages, kCoverageThreshold) != 1) return -1;
    CameraSteps steps;
    cv::Mat count(hc, wc, CV_32F, cv::Scalar(0));
    for (int32_t j = 0; j < f; ++j) {
      steps.covered.push_back(
          CoverageMask(AnalysisPlaneMat(coverages->data[j], 0), 2, kCoverageThreshold));
      cv::Mat t;
      steps.covered[j].convertTo(t, CV_32F, 1.0 / 255.0);
      count += t;
      steps.masks.push_back(t);
    }
    steps.sum = cv::Mat(hc, wc, CV_32F, cv::Scalar(0));
    cv::Mat codes(hc, wc, CV_8U), smoothed(hc, wc, CV_32F);
    for (int32_t j = 0; j < f; ++j) {
      PaintCodes(order, steps.covered, j, kind, codes);
      DilateCodes(codes, dilation);
      cv::Mat ramp(hc, wc, CV_32F);
      if (BlendRampMapMat(codes, ramp, kind) != 1) return -1;
      SmoothOverlapRampMat(codes, ramp, smoothed);
      cv::multiply(steps.masks[j], smoothed, ramp);
      steps.sum += ramp;
      steps.weights.push_back(ramp);
    }
    double largest = 0;
    cv::minMaxLoc(count, nullptr, &largest);
    steps.attenuation = cv::Mat(hc, wc, CV_32F, cv::Scalar(0));
    if (largest > 1) {
      const float m = static_cast<float>(largest);
      cv::Mat covering;
      cv::compare(count, kValidityThreshold, covering, cv::CMP_GT);
      cv::Mat a = (m - count) / (m - 1.0f);
      a.copyTo(steps.attenuation, covering);
    }
    for (int32_t i = 0; i < f; ++i) {
      const SLWImage* map = pointMaps->data[i];
      SLWImage* bitmap = &nodes[i]->calibBMP;
      cv::Mat z0(map->desc.Height, map->desc.Width, CV_32F), z1;
      const WeightSources sources{steps.attenuation, steps.sum, steps.weights[i], steps.masks[i],
                                  kValidityThreshold};
      SampleWeightsThroughMap(map, sources, bitmap, z0, fill);
      cv::Mat weights = AnalysisPlaneMat(bitmap, 0);
      GrowConfidentWeights(weights, z0, z1);
      MarkAnalysisPlaneFilled(bitmap, 0);
      MarkAnalysisPlaneFilled(bitmap, 1);
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
}

int ComputeCameraBlendMap(const SLWImageList* coverages, SLWArray<uint8_t>* bytes, int kind,
                          float dilation, int overlapOnly, int* error) {
  int scratch = 0;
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
  const uint64_t floats = static_cast<uint64_t>(wc) * static_cast<uint64_t>(hc);
  const uint64_t extra = sizeof(SLWImageDesc) + floats * sizeof(float);
  const int32_t before = bytes->count;
  if (extra > static_cast<uint64_t>(INT32_MAX - std::max(before, 0))) {
    err = kAnalysisNoScratchImage;
    return -1;
  }
  auto fail = [&](int code) {
    bytes->count = before;
    err = code;
    return -1;
  };
  try {
    if (bytes->Extend(static_cast<int32_t>(extra)) != 1) return fail(kAnalysisNoScratchImage);
    SLWImageDesc desc;
    SLWImageDesc::Set(&desc, nullptr, wc, hc, LW_PF_FLOAT_GREY, 1, 0, 0, 0);
    std::memcpy(bytes->data + before, &desc, sizeof desc);
    uint8_t* out = bytes->data + before + sizeof desc;
    const float c = overlapOnly ? 0.0f : 1.0f;
    std::vector<cv::Mat> covered;
    for (int32_t i = 0; i < coverages->count; ++i) {
      covered.push_back(
          CoverageMask(AnalysisPlaneMat(coverages->data[i], 0), 2, kCoverageThreshold));
    }
    cv::Mat result(hc, wc, CV_32F, cv::Scalar(0));
    auto plain = [&]() { result.setTo(c, covered[0]); };
    if (coverages->count == 1) {
      plain();
    } else {
      SLWOverlapOrder order;
      if (AnalyzeDisplayOverlaps(&order, coverages, kCoverageThreshold) != 1) {
        return fail(kAnalysisNoContourStorage);
      }
      cv::Mat codes(hc, wc, CV_8U);
      if (!PaintCodes(order, covered, 0, kind, codes)) {
        plain();
      } else {
        DilateCodes(codes, dilation);
        cv::Mat ramp(hc, wc, CV_32F), smoothed(hc, wc, CV_32F);
        if (BlendRampMapMat(codes, ramp, kind) != 1) return fail(kAnalysisNoScratchImage);
        SmoothOverlapRampMat(codes, ramp, smoothed);
        cv::Mat where;
        if (overlapOnly) {
          cv::compare(codes, kRampFromLeft, where, cv::CMP_GE);
        } else {
          where = covered[0];
        }
        smoothed.copyTo(result, where);
      }
    }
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

int ExtendBlendWeights(SLWImage* weights, SLWImage* status) {
  if (!IsFloatImageWithPlane(weights, 0, 1)) return 0;
  if (status == nullptr || status->desc.tImage != LW_PF_FLOAT_GREY ||
      status->desc.Width != weights->desc.Width || status->desc.Height != weights->desc.Height ||
      AnalysisPlane(status, 0) == nullptr || AnalysisPlane(status, 1) == nullptr) {
    return 0;
  }
  try {
    cv::Mat w = AnalysisPlaneMat(weights, 0);
    if (w.empty()) {
      const SLWImageBuffer* p = AnalysisPlane(weights, 0);
      w = cv::Mat(weights->desc.Height, weights->desc.Width, CV_32FC(weights->desc.ChnPerPx),
                  p->data, static_cast<size_t>(weights->desc.BytPerLn));
    }
    cv::Mat z0 = AnalysisPlaneMat(status, 0), z1 = AnalysisPlaneMat(status, 1);
    GrowConfidentWeights(w, z0, z1);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

}  // namespace lw
