/*
 * Advances a progress display by one step per call, working directly on the bytes of an image's
 * first plane. DrawProgressStep is the entry: it checks the state, has the notification picture
 * drawn when a text is given, and then either fades the image or fills the bar. The choice rests
 * on bBar, which a successfully drawn notification picture sets, so a call with a text ends in the
 * bar. InitProgressState has to come first, because the fade and the bar are computed from its
 * values.
 */
#include "core/imaging/images/progress_images.h"

#include <algorithm>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/resource_pictures.h"

namespace lw {
namespace {

// Every channel of a lit pixel scaled by (m - step) / m, m its largest channel; a pixel whose
// largest channel is not above the step goes black.
void FadePlane(const SLWImageDesc& d, SLWImageBuffer* plane, int32_t step) {
  const int32_t channels = d.ChnPerPx;
  for (int32_t y = 0; y < d.Height; ++y) {
    uint8_t* p = plane->rows[y];
    for (int32_t x = 0; x < d.Width; ++x, p += channels) {
      const int32_t m = *std::max_element(p, p + channels);
      // Black stays black, and the division below never sees m = 0.
      if (m <= 0) continue;
      if (step < m) {
        // A single-precision factor applied in double: 200 x 0.575f truncates to 114.
        const float factor = static_cast<float>(m - step) / static_cast<float>(m);
        // One factor for all channels keeps their ratio: at step 85, (200, 100, 50) becomes (114,
        // 57, 28).
        for (int32_t c = 0; c < channels; ++c) {
          p[c] = static_cast<uint8_t>(static_cast<double>(p[c]) * factor);
        }
      } else {
        std::fill(p, p + channels, uint8_t{0});
      }
    }
  }
}

// The bar's inner area cleared, then one more step of it filled in the bar colour.
int FillBar(const SLWImageDesc& d, SLWImageBuffer* plane, SLWProgressState* state) {
  // rcBar is only meaningful in a picture of the layout's size; a mismatch returns before the step
  // is counted.
  if (d.Width != state->width || d.Height != state->height) return 0;
  uint32_t colour = 0;
  GetProgressBarColors(nullptr, &colour);
  const uint8_t bgr[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                          static_cast<uint8_t>(colour)};
  const int32_t channels = d.ChnPerPx;
  const int32_t left = state->rcBar[0], top = state->rcBar[1];
  const int32_t width = state->rcBar[2], height = state->rcBar[3];
  const int32_t inner = std::max(0, width - 2);
  // Counted before drawing, so the first call already shows a step. With 100 inner pixels and 4
  // steps the calls give 25, 50, 75, 100; a fifth computes 125 and is clamped to 100.
  state->stepsDone += state->stepIncrement;
  const int64_t filled =
      std::clamp<int64_t>(int64_t{state->stepsDone} * inner / state->stepCount, 0, inner);
  // The first and last bar rows hold the outline and are left out: top 2 and height 5 fill rows 3
  // to 5.
  for (int32_t y = std::max(0, top + 1); y <= top + height - 2 && y < d.Height; ++y) {
    for (int32_t k = 0; k < inner; ++k) {
      const int32_t x = left + 1 + k;
      if (x < 0 || x >= d.Width) continue;
      uint8_t* p = plane->rows[y] + int64_t{x} * channels;
      for (int32_t c = 0; c < channels; ++c) p[c] = k < filled && c < 3 ? bgr[c] : 0;
    }
  }
  return 1;
}

}  // namespace

int InitProgressState(int32_t stepCount, LWRunTimeEnvironement::CLWEntity* target,
                      LWRunTimeEnvironement::CLWAgent* agent, SLWProgressState* state,
                      int32_t timeout, int32_t id) {
  if (state == nullptr || target == nullptr || agent == nullptr || stepCount < 1) return 0;
  state->id = id;
  state->inUse = 0;
  state->target = target;
  state->agent = agent;
  state->timeout = timeout;
  state->greyStep = static_cast<int32_t>(255.0 / stepCount);
  state->stepCount = stepCount;
  state->stepIncrement = 1;
  state->stepTotal = stepCount;
  state->stepsDone = 0;
  return 1;
}

int IsProgressStateReady(const SLWProgressState* state) {
  return state != nullptr && state->target != nullptr && state->agent != nullptr &&
                 state->stepCount > 0
             ? 1
             : 0;
}

int DrawProgressStep(SLWImage* image, SLWProgressState* state, const char* text) {
  if (!IsProgressStateReady(state) || !SLWImage::IsValid(image) ||
      image->desc.tChannel != LW_CH_BYTE) {
    return 0;
  }
  if (text != nullptr &&
      RenderProgressNotifyImage(text, image, state, image->desc.Width, image->desc.Height) != 1) {
    return 0;
  }
  // Fetched only now, because drawing the notification picture calls Create on the image.
  SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  if (!PlaneMatchesDesc(image->desc, plane)) return 0;
  if (state->bBar == 0) {
    FadePlane(image->desc, plane, state->greyStep);
    return 1;
  }
  return FillBar(image->desc, plane, state);
}

}  // namespace lw
