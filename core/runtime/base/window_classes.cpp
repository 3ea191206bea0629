/*
 * Ties each window class kind to its name, style and procedure, and holds the functions through
 * which classes are registered. A kind is the index into both the constant kKinds table and the
 * procedures array, so it is range-checked before use. DescribeWindowClass combines the constant
 * row with the procedure installed at that moment; a later SetWindowClassProcedure does not change
 * a description already filled. The procedures and the registry pointer are atomics, stored with
 * release and loaded with acquire, so they can be replaced while other threads read them.
 */
#include "core/runtime/base/window_classes.h"

#include <atomic>
#include <cstring>

#include "core/runtime/base/fixed_text.h"

namespace lw {
namespace {

// Class styles (Windows values).
constexpr uint32_t kClassStyleVRedraw = 0x0001;
constexpr uint32_t kClassStyleHRedraw = 0x0002;
constexpr uint32_t kClassStyleParentDc = 0x0080;
constexpr uint32_t kRedrawStyles = kClassStyleVRedraw | kClassStyleHRedraw | kClassStyleParentDc;

constexpr int32_t kWindowExtraBytes = 8;

struct KindDescription {
  const char* name;
  uint32_t style;
  bool frontendIcon;  // the visible kinds also show the cross-hair cursor
};

// Rows must stay in the order of the kind constants; the extra row at index 8 supplies the name
// for kinds out of range.
constexpr KindDescription kKinds[kWindowClassKindCount + 1] = {
    {"LWIMGDISP", 0, true},
    {"LWGLDISP", kRedrawStyles, true},
    {"LWDXDISP", kRedrawStyles, true},
    {"LWDSHCAMWD", 0, false},
    {"LWDSHVIDWD", 0, false},
    {"LWOSINFOWD", 0, false},
    {"LWGROUPWND", kRedrawStyles, true},
    {"LWAREARCWATCHDOG", 0, false},
    {"UNDEFINED", 0, false},
};

// A null slot stands for the default procedure, so the zeroed array needs no setup.
std::atomic<lwos::WNDPROC> procedures[kWindowClassKindCount] = {};

}  // namespace

const char* WindowClassName(int32_t kind) {
  return kKinds[IsWindowClassKind(kind) ? kind : kWindowClassUndefined].name;
}

void FillWindowClassEntry(int32_t kind, SLWWindowClassEntry* entry) {
  std::memset(entry, 0, sizeof *entry);
  entry->kind = IsWindowClassKind(kind) ? kind : kWindowClassUndefined;
  if (!IsWindowClassKind(kind)) return;
  const char* name = WindowClassName(kind);
  // At most 71 characters are copied, so the zero left by memset ends both names. The cast through
  // unsigned char keeps a byte above 0x7F from being sign-extended in the wide name.
  for (size_t i = 0; name[i] != '\0' && i + 1 < sizeof entry->name; ++i) {
    entry->name[i] = name[i];
    entry->wideName[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
  }
}

int FindWindowClassEntry(const SLWWindowClassTable* table, int32_t* index, const char* name) {
  if (name == nullptr || table == nullptr || table->data == nullptr) {
    *index = -1;
    return 0;
  }
  // With three rows and no match the loop stops at 3, so *index is 3 and the result 0.
  int32_t i = 0;
  while (i < table->count && !FixedTextEquals(table->data[i].name, name)) ++i;
  *index = i;
  return i < table->count ? 1 : 0;
}

bool DescribeWindowClass(int32_t kind, lwos::HINSTANCE instance, void* frontendIcon,
                         const char* className, lwos::WNDCLASS* out) {
  if (!IsWindowClassKind(kind)) return false;
  const KindDescription& description = kKinds[kind];
  *out = lwos::WNDCLASS{};
  out->style = description.style;
  out->lpfnWndProc = WindowClassProcedure(kind);
  out->cbClsExtra = 0;
  out->cbWndExtra = kWindowExtraBytes;
  out->hInstance = instance;
  out->hIcon = description.frontendIcon ? frontendIcon : nullptr;
  // Cursors belong to the native window back-end; hidden windows have none.
  out->hCursor = nullptr;
  out->hbrBackground = nullptr;
  out->lpszMenuName = nullptr;
  out->lpszClassName = className;
  return true;
}

void SetWindowClassProcedure(int32_t kind, lwos::WNDPROC procedure) {
  if (IsWindowClassKind(kind)) procedures[kind].store(procedure, std::memory_order_release);
}

lwos::WNDPROC WindowClassProcedure(int32_t kind) {
  if (!IsWindowClassKind(kind)) return nullptr;
  lwos::WNDPROC procedure = procedures[kind].load(std::memory_order_acquire);
  return procedure != nullptr ? procedure : &lwos::DefWindowProc;
}

namespace {

int RegisterWithoutRegistry(SLWFrontendObject*, int32_t, SLWWindowClassEntry*, int* err, uint32_t) {
  if (err != nullptr) *err = 12;
  return -2;
}
int ReleaseWithoutRegistry(SLWFrontendObject*, const char*, uint32_t) {
  return -2;
}
bool NotInitialised(const SLWFrontendObject*) {
  return false;
}

constexpr SLWWindowClassRegistry kNoRegistry{RegisterWithoutRegistry, ReleaseWithoutRegistry,
                                             NotInitialised};
// Starts at the stub table and is never null, which lets WindowClassRegistry dereference it
// unchecked.
std::atomic<const SLWWindowClassRegistry*> g_registry{&kNoRegistry};

}  // namespace

void SetWindowClassRegistry(const SLWWindowClassRegistry* registry) {
  // Only the pointer is kept, so the caller's registry must outlive its use.
  g_registry.store(registry != nullptr ? registry : &kNoRegistry, std::memory_order_release);
}

const SLWWindowClassRegistry& WindowClassRegistry() {
  return *g_registry.load(std::memory_order_acquire);
}

}  // namespace lw
