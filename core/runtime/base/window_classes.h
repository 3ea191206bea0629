#pragma once
// The core's window classes: the kinds 0..7 with their names, the class each kind is registered
// with, and the entries of the front-end object's table of registered classes (one row per
// class, shared by all windows of that class through a reference count).
#include <cstdint>

#include "core/runtime/base/array.h"
#include "platform/os/messages.h"

namespace lw {

struct SLWFrontendObject;

// Kinds that can be registered and created; kWindowClassUndefined marks an empty entry.
inline constexpr int32_t kWindowClassImageDisplay = 0;     // "LWIMGDISP"
inline constexpr int32_t kWindowClassGlDisplay = 1;        // "LWGLDISP"
inline constexpr int32_t kWindowClassDxDisplay = 2;        // "LWDXDISP"
inline constexpr int32_t kWindowClassCameraNotify = 3;     // "LWDSHCAMWD"
inline constexpr int32_t kWindowClassVideo = 4;            // "LWDSHVIDWD"
inline constexpr int32_t kWindowClassOsInfo = 5;           // "LWOSINFOWD"
inline constexpr int32_t kWindowClassGroup = 6;            // "LWGROUPWND"
inline constexpr int32_t kWindowClassNetworkWatchdog = 7;  // "LWAREARCWATCHDOG"
inline constexpr int32_t kWindowClassUndefined = 8;        // "UNDEFINED", never registered
inline constexpr int32_t kWindowClassKindCount = 8;

inline bool IsWindowClassKind(int32_t kind) {
  return kind >= 0 && kind < kWindowClassKindCount;
}

// Narrow class name of a kind; "UNDEFINED" for 8 and for anything outside 0..7.
const char* WindowClassName(int32_t kind);

// One registered class. Found by its narrow name.
struct SLWWindowClassEntry {
  int32_t kind;  // 0..7, kWindowClassUndefined for an empty entry
  lwos::ATOM atom;
  char16_t wideName[72];
  int32_t references;  // registrations sharing this class
  char name[72];
};
static_assert(sizeof(SLWWindowClassEntry) == 228);

using SLWWindowClassTable = SLWArray<SLWWindowClassEntry>;

// Clears the entry and gives it the kind and both forms of the kind's name (an empty entry of
// kind 8 for a kind outside 0..7).
void FillWindowClassEntry(int32_t kind, SLWWindowClassEntry* entry);

// Looks the narrow name up in the table. *index: -1 when the name is null or the table has no
// storage, else the first matching row or the count when none matches. 1 when found, else 0.
int FindWindowClassEntry(const SLWWindowClassTable* table, int32_t* index, const char* name);

// The class description a kind is registered with: its procedure, class style, 8 bytes of
// window memory, the given instance, the front-end icon where the kind shows one, no background
// brush and no menu. False for a kind outside 0..7. className must outlive the registration call.
bool DescribeWindowClass(int32_t kind, lwos::HINSTANCE instance, void* frontendIcon,
                         const char* className, lwos::WNDCLASS* out);

// The window procedure a kind is registered with. Every kind starts with the default procedure;
// the subsystem that owns a kind's windows installs its own procedure before the kind is first
// registered (a registered class keeps the procedure it was registered with). Null restores the
// default. Ignored for a kind outside 0..7.
void SetWindowClassProcedure(int32_t kind, lwos::WNDPROC procedure);
lwos::WNDPROC WindowClassProcedure(int32_t kind);

// The table of registered classes belongs to the front-end object of the core interface, which
// sits above this layer; the window thread reaches it through these entries, which the front-end
// object installs when it is built (before any window thread can name it as owner). Until then
// registering fails with error 12 and releasing does nothing.
struct SLWWindowClassRegistry {
  int (*registerKind)(SLWFrontendObject* owner, int32_t kind, SLWWindowClassEntry* entry, int* err,
                      uint32_t timeout);
  int (*release)(SLWFrontendObject* owner, const char* className, uint32_t timeout);
  bool (*initialised)(const SLWFrontendObject* owner);
};
void SetWindowClassRegistry(const SLWWindowClassRegistry* registry);
const SLWWindowClassRegistry& WindowClassRegistry();

}  // namespace lw
