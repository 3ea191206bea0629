/*
 * Converts view parameters between the job's and the table's layout and reads the one or two
 * values that a view's kind gives it. The templates work by member name, so one body serves both
 * structs despite their different field order, and the public functions just fix the types.
 */
#include "core/output/render/render_view_params.h"

namespace lw {

namespace {

constexpr float kDefaultValues[4] = {1.0f, 1.0f, 0.0f, 0.0f};

template <typename Target, typename Source>
void CopyView(Target* target, const Source* source) {
  // Tested before the source, so that a call with both pointers null returns without writing the
  // defaults.
  if (target == nullptr) return;
  if (source == nullptr) {
    target->kind = 0;
    target->index = 0;
    target->position = 0;
    for (int i = 0; i < 4; ++i) target->values[i] = kDefaultValues[i];
    return;
  }
  target->kind = source->kind;
  target->index = source->index;
  target->position = source->position;
  for (int i = 0; i < 4; ++i) target->values[i] = source->values[i];
}

template <typename View>
int ValuesByKind(const View* view, float* first, float* second) {
  if (view == nullptr || (view->kind != 1 && view->kind != 2)) return 0;
  if (first != nullptr) *first = view->values[0];
  if (view->kind == 2 && second != nullptr) *second = view->values[1];
  return 1;
}

}  // namespace

void ViewParamToEntry(SLWRenderViewEntry* target, const SLWRenderViewParam* source) {
  CopyView(target, source);
}

void ViewEntryToParam(SLWRenderViewParam* target, const SLWRenderViewEntry* source) {
  CopyView(target, source);
}

int GetViewParamValues(const SLWRenderViewParam* view, float* first, float* second) {
  return ValuesByKind(view, first, second);
}

int GetViewEntryValues(const SLWRenderViewEntry* view, float* first, float* second) {
  return ValuesByKind(view, first, second);
}

}  // namespace lw
