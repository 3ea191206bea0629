#pragma once
// The filter-graph record of a camera: its created state and users, the window its device
// events go to, and the named filters added to it (capture, sample grabber, null renderer,
// smart tee, decompressor) with their connections. The file source and the audio renderer are
// not registered on this platform (error 13). A device event reaches the notify window as
// message 1042 with the event code in wParam: 31 device lost (lParam 0) or back (1), 3 a
// streaming error (lParam the negative errno value).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/dsh_filters.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

inline constexpr uint32_t kGraphNotifyMessage = 1042;
inline constexpr int32_t kGraphEventDeviceLost = 31;
inline constexpr int32_t kGraphEventErrorAbort = 3;

enum ELWGraphFilterKind : int32_t {
  kFilterGrabber = 0,
  kFilterCapture = 1,
  kFilterFileSource = 2,
  kFilterNullRenderer = 3,
  kFilterAudioRenderer = 4,
  kFilterSmartTee = 5,
  kFilterDecompressor = 6,
};

// A filter of the graph: its kind, and for the capture filter and the grabber the platform's
// object. Pins: one input (but the capture filter), one output (but the null renderer).
struct CLWGraphFilter {
  int32_t kind = -1;
  lwos::capture::CaptureFilter* capture = nullptr;  // the device's filter, owned by its camera
  std::unique_ptr<lwos::capture::SampleGrabber> grabber;
  CLWGraphFilter* upstream = nullptr;    // what the input pin is connected to
  CLWGraphFilter* downstream = nullptr;  // what the output pin is connected to
};

struct SLWGraphFilterEntry {
  int32_t state = 0;  // 0 empty, 1 created, 2 in the graph
  int32_t kind = -1;
  std::unique_ptr<CLWGraphFilter> owned;  // filters created through the record
  CLWGraphFilter* filter = nullptr;
  const void* owner = nullptr;
  std::string name;
};

struct SLWGraphFilterDef {
  int32_t mode = 0;  // 0 create, 1 add an existing filter
  int32_t kind = -1;
  char name[72] = {};
  char16_t sourcePath[260] = {};
  int32_t err = 0;
  int32_t addToGraph = 1;
  const void* owner = nullptr;
  CLWGraphFilter** result = nullptr;  // where the filter is returned (or read, mode 1)

  // Cleared, then the add-to-graph flag set.
  void Init() { *this = SLWGraphFilterDef{}; }
};

struct SLWDSHGraph {
  int32_t state = 0;  // 0 empty, 1 created
  int32_t refCount = 0;
  int32_t clockRemoved = 0;
  lwos::HWND notifyWindow = nullptr;
  std::vector<SLWGraphFilterEntry> filters;
};

// Clears the definition and fills kind and name ("_IMG_GRAB", "_IMG_CAPT", "_IMG_VIDEO",
// "_RND_NULL", "_RND_AUDIO_STD", "_SMART_TEE", "_AVI_DECOMPRESSOR_STD"); kind 2 keeps the path.
// 0 for an unknown kind.
int MakeFilterDef(SLWGraphFilterDef* def, int32_t kind, const char16_t* path);
// Mode 0. Errors: 13 mode not 0 or a kind not registered here (0), 5 no name, result or owner,
// 77 the name is in the list (0); 1 with the filter handed out.
int CreateFilter(SLWGraphFilterDef* def, SLWDSHGraph* graph);
// Mode 1, the filter read from *result. Errors 48 graph not created, 13 mode not 1, 5 missing
// name, filter or owner, 9 an entry of that name in another state; 1.
int AddExistingFilter(SLWGraphFilterDef* def, SLWDSHGraph* graph);
// Removes the named filter, or all of owner, or all (name empty and no owner); their pins are
// disconnected first. 1; 0 with error 21 when nothing matched, 48 without graph.
int RemoveFilters(SLWDSHGraph* graph, const char* name, const void* owner, int* err);
// A pin of a filter: the filter and its direction. A filter has at most one pin of each
// direction (see CLWGraphFilter), so the pair names it.
inline constexpr int32_t kPinInput = 0;
inline constexpr int32_t kPinOutput = 1;
struct SLWGraphPin {
  CLWGraphFilter* filter = nullptr;
  int32_t direction = -1;
};

// The filter's unconnected pin of the direction (kPinInput, kPinOutput): 1 with it; 0 when the
// filter has none; -1 without filter or for another direction.
int FindPin(CLWGraphFilter* filter, int32_t direction, SLWGraphPin* pin);
// Connects the first unconnected output of from to the first unconnected input of to. 1; -1
// with 5 for a missing filter, 21 for a missing pin; 0 with 48 when the graph is not created.
int ConnectFilters(SLWDSHGraph* graph, CLWGraphFilter* from, CLWGraphFilter* to, int* err);
// The same from the given output pin (21 when it is not an unconnected output).
int ConnectPin(SLWDSHGraph* graph, const SLWGraphPin& outPin, CLWGraphFilter* to, int* err);
// Disconnects both pins. 1, 0 without filter.
int DisconnectAllPins(CLWGraphFilter* filter);
// Already created: refCount + 1, error 41, 1. Otherwise created with refCount 1, 1.
int CreateGraph(SLWDSHGraph* graph, int* err);
// Frees the filter list and clears the record.
void ReleaseGraph(SLWDSHGraph* graph);
// refCount - 1 and ReleaseGraph below 1; 1.
int UnrefGraph(SLWDSHGraph* graph);
// Frames are delivered as they arrive: 1, 0 when not created.
int SetNoClock(SLWDSHGraph* graph);
int SetGraphNotifyWindow(SLWDSHGraph* graph, lwos::HWND window);

// The index-th video-input device (0-based, in the registry's order): 1 with its path, 0 when
// there is none.
int FindVideoInputDevice(int32_t index, std::u16string* path);

}  // namespace LWRunTimeEnvironement
