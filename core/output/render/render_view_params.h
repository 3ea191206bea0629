#pragma once
// The two layouts in which the renderer keeps the parameters of one view: the one its render jobs
// carry (kind first) and the one its view table keeps (index first). Both hold a 64-bit position
// and four values, of which the first two are scale factors. A kind-1 view carries one value, a
// kind-2 view two.
#include <cstdint>

namespace lw {

struct SLWRenderViewParam {
  int32_t kind;
  int32_t index;
  int64_t position;
  float values[4];  // scale x, scale y, then two further values
};
static_assert(sizeof(SLWRenderViewParam) == 32);

struct SLWRenderViewEntry {
  int32_t index;
  int32_t kind;
  int64_t position;
  float values[4];
};
static_assert(sizeof(SLWRenderViewEntry) == 32);

// Copies source into target with kind and index swapped into place; without a source the target
// gets the defaults: scale 1.0, 1.0 and everything else 0. Nothing for a null target.
void ViewParamToEntry(SLWRenderViewEntry* target, const SLWRenderViewParam* source);
void ViewEntryToParam(SLWRenderViewParam* target, const SLWRenderViewEntry* source);

// A kind-1 view: 1 and its value in first. A kind-2 view: 1 and its two values in first and
// second. Any other kind or a null view: 0, the outputs untouched. Null outputs are skipped.
int GetViewParamValues(const SLWRenderViewParam* view, float* first, float* second);
int GetViewEntryValues(const SLWRenderViewEntry* view, float* first, float* second);

}  // namespace lw
