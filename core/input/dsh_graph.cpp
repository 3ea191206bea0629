/*
 * Builds and edits a camera's filter graph as plain records: a list of named entries whose filters
 * are linked by upstream and downstream pointers. A definition is filled first, then its filter is
 * created here or an existing one is entered, and pins are connected afterwards. Links are
 * symmetric, so each change to one side is made on the neighbour too. CreateGraph must come before
 * adding existing filters, connecting or removing, which answer 48 on a record whose state is not
 * 1. Users share the record through its reference count, and the last one to leave empties it.
 */
#include "core/input/dsh_graph.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

// Indexed by filter kind, so the order must follow ELWGraphFilterKind: kind 3 gives "_RND_NULL".
constexpr const char* kFilterNames[] = {
    "_IMG_GRAB",      "_IMG_CAPT",  "_IMG_VIDEO",           "_RND_NULL",
    "_RND_AUDIO_STD", "_SMART_TEE", "_AVI_DECOMPRESSOR_STD"};

int SetErr(int* err, int value, int result) {
  if (err != nullptr) *err = value;
  return result;
}

bool HasInput(const CLWGraphFilter* f) {
  return f->kind != kFilterCapture;
}
bool HasOutput(const CLWGraphFilter* f) {
  return f->kind != kFilterNullRenderer;
}

// The pointer goes into the vector, so it is good only until an entry is added or erased.
SLWGraphFilterEntry* FindEntry(SLWDSHGraph* graph, const char* name) {
  for (SLWGraphFilterEntry& e : graph->filters) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace

// Init runs before the kind is checked, so an unknown kind still leaves the definition cleared.
// Set owner and result after this call, since Init wipes them.
int MakeFilterDef(SLWGraphFilterDef* def, int32_t kind, const char16_t* path) {
  if (def == nullptr) return 0;
  def->Init();
  if (kind < kFilterGrabber || kind > kFilterDecompressor) return 0;
  def->kind = kind;
  std::snprintf(def->name, sizeof def->name, "%s", kFilterNames[kind]);
  if (kind == kFilterFileSource && path != nullptr) {
    size_t n = 0;
    // Copies at most 259 units of the 260, and the zeros from Init end the string.
    while (n + 1 < std::size(def->sourcePath) && path[n] != 0) {
      def->sourcePath[n] = path[n];
      ++n;
    }
  }
  return 1;
}

int CreateFilter(SLWGraphFilterDef* def, SLWDSHGraph* graph) {
  if (def == nullptr || graph == nullptr) return 0;
  if (def->mode != 0) return SetErr(&def->err, 13, 0);
  if (def->name[0] == 0 || def->result == nullptr || def->owner == nullptr) {
    return SetErr(&def->err, 5, 0);
  }
  // Names are the keys for lookup and removal, so a second entry of the same name is refused.
  if (FindEntry(graph, def->name) != nullptr) return SetErr(&def->err, 77, 0);
  // No file source or audio renderer is registered on this platform; the capture filter comes
  // from its device, not from here.
  if (def->kind == kFilterFileSource || def->kind == kFilterAudioRenderer ||
      def->kind == kFilterCapture || def->kind < kFilterGrabber ||
      def->kind > kFilterDecompressor) {
    return SetErr(&def->err, 13, 0);
  }
  auto filter = std::make_unique<CLWGraphFilter>();
  filter->kind = def->kind;
  if (def->kind == kFilterGrabber)
    filter->grabber = std::make_unique<lwos::capture::SampleGrabber>();
  SLWGraphFilterEntry entry;
  entry.state = def->addToGraph != 0 ? 2 : 1;
  entry.kind = def->kind;
  // The raw pointer stays good after the move and when the vector grows, because only the
  // unique_ptr moves, not the filter it holds.
  entry.filter = filter.get();
  entry.owned = std::move(filter);
  entry.owner = def->owner;
  entry.name = def->name;
  *def->result = entry.filter;
  graph->filters.push_back(std::move(entry));
  return SetErr(&def->err, 0, 1);
}

int AddExistingFilter(SLWGraphFilterDef* def, SLWDSHGraph* graph) {
  if (def == nullptr) return 0;
  if (graph == nullptr || graph->state != 1) return SetErr(&def->err, 48, 0);
  if (def->mode != 1) return SetErr(&def->err, 13, 0);
  if (def->name[0] == 0 || def->result == nullptr || *def->result == nullptr ||
      def->owner == nullptr) {
    return SetErr(&def->err, 5, 0);
  }
  // An entry is matched by name alone. One that was created but not added (state 1) is raised to
  // 2, and one already in the graph counts as success.
  if (SLWGraphFilterEntry* e = FindEntry(graph, def->name)) {
    if (e->state == 2) return SetErr(&def->err, 0, 1);
    if (e->state == 1) {
      e->state = 2;
      return SetErr(&def->err, 0, 1);
    }
    return SetErr(&def->err, 9, 0);
  }
  // The owned member stays empty, so erasing this entry does not free the filter. Its owner must
  // keep it alive while it is listed, as removal and release still follow the pointer.
  SLWGraphFilterEntry entry;
  entry.state = 2;
  entry.kind = (*def->result)->kind;
  entry.filter = *def->result;
  entry.owner = def->owner;
  entry.name = def->name;
  graph->filters.push_back(std::move(entry));
  return SetErr(&def->err, 0, 1);
}

// Neighbours are not joined to each other: taking B out of A-B-C leaves A without output link and
// C without input link.
int DisconnectAllPins(CLWGraphFilter* filter) {
  if (filter == nullptr) return 0;
  if (filter->upstream != nullptr) filter->upstream->downstream = nullptr;
  if (filter->downstream != nullptr) filter->downstream->upstream = nullptr;
  filter->upstream = nullptr;
  filter->downstream = nullptr;
  return 1;
}

int RemoveFilters(SLWDSHGraph* graph, const char* name, const void* owner, int* err) {
  if (graph == nullptr || graph->state != 1) return SetErr(err, 48, 0);
  const bool byName = name != nullptr && name[0] != 0;
  int removed = 0;
  for (auto it = graph->filters.begin(); it != graph->filters.end();) {
    // A name takes precedence, and the owner is then ignored.
    const bool match = byName ? it->name == name : (owner == nullptr || it->owner == owner);
    if (!match) {
      ++it;
      continue;
    }
    // Must precede the erase, which may free the filter and leave its neighbours pointing at it.
    DisconnectAllPins(it->filter);
    it = graph->filters.erase(it);
    ++removed;
  }
  return removed > 0 ? SetErr(err, 0, 1) : SetErr(err, 21, 0);
}

int FindPin(CLWGraphFilter* filter, int32_t direction, SLWGraphPin* pin) {
  if (filter == nullptr || (direction != kPinInput && direction != kPinOutput)) return -1;
  const bool unconnected = direction == kPinInput
                               ? HasInput(filter) && filter->upstream == nullptr
                               : HasOutput(filter) && filter->downstream == nullptr;
  if (!unconnected) return 0;
  if (pin != nullptr) *pin = SLWGraphPin{filter, direction};
  return 1;
}

int ConnectFilters(SLWDSHGraph* graph, CLWGraphFilter* from, CLWGraphFilter* to, int* err) {
  if (graph == nullptr || graph->state != 1) return SetErr(err, 48, 0);
  if (from == nullptr || to == nullptr) return SetErr(err, 5, -1);
  SLWGraphPin out;
  if (FindPin(from, kPinOutput, &out) != 1) return SetErr(err, 21, -1);
  return ConnectPin(graph, out, to, err);
}

int ConnectPin(SLWDSHGraph* graph, const SLWGraphPin& outPin, CLWGraphFilter* to, int* err) {
  if (graph == nullptr || graph->state != 1) return SetErr(err, 48, 0);
  if (outPin.filter == nullptr || to == nullptr) return SetErr(err, 5, -1);
  SLWGraphPin in;
  if (outPin.direction != kPinOutput || FindPin(outPin.filter, kPinOutput, nullptr) != 1 ||
      FindPin(to, kPinInput, &in) != 1) {
    return SetErr(err, 21, -1);
  }
  // Both ends are set only after both pins were found free, so a failed call leaves no half-made
  // link.
  outPin.filter->downstream = to;
  to->upstream = outPin.filter;
  return SetErr(err, 0, 1);
}

int CreateGraph(SLWDSHGraph* graph, int* err) {
  if (graph == nullptr) return SetErr(err, 5, -1);
  // Error 41 comes with result 1, so callers must judge by the result. Each such call needs its
  // own UnrefGraph.
  if (graph->state == 1) {
    ++graph->refCount;
    return SetErr(err, 41, 1);
  }
  graph->filters.clear();
  graph->state = 1;
  graph->refCount = 1;
  graph->clockRemoved = 0;
  return SetErr(err, 0, 1);
}

void ReleaseGraph(SLWDSHGraph* graph) {
  if (graph == nullptr) return;
  // Filters not owned by the list outlive the clear, so their links to freed ones are cut first.
  for (SLWGraphFilterEntry& e : graph->filters) DisconnectAllPins(e.filter);
  graph->filters.clear();
  graph->state = 0;
  graph->refCount = 0;
  graph->clockRemoved = 0;
  graph->notifyWindow = nullptr;
}

int UnrefGraph(SLWDSHGraph* graph) {
  // The state is tested before the decrement, so a released graph is not counted below zero. With
  // two users the first call only lowers the count to 1.
  if (graph != nullptr && graph->state == 1 && --graph->refCount < 1) ReleaseGraph(graph);
  return 1;
}

int SetNoClock(SLWDSHGraph* graph) {
  if (graph == nullptr || graph->state != 1) return 0;
  graph->clockRemoved = 1;
  return 1;
}

int SetGraphNotifyWindow(SLWDSHGraph* graph, lwos::HWND window) {
  if (graph == nullptr || graph->state != 1) return 0;
  graph->notifyWindow = window;
  return 1;
}

int FindVideoInputDevice(int32_t index, std::u16string* path) {
  const std::vector<lwos::capture::CaptureDeviceInfo> devices =
      lwos::capture::EnumerateCaptureDevices();
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) return 0;
  if (path != nullptr) *path = devices[static_cast<size_t>(index)].path;
  return 1;
}

}  // namespace LWRunTimeEnvironement
