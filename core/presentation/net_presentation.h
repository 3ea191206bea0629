#pragma once
// What the network presenter receives from a remote master and keeps per linked display: the
// display descriptors it offers (its display list), the presentation message that carries link
// requests or content records, and the content state of each linked display or compound.
//
// A presentation message arrives from the network receiver, whose thread waits until it has
// been applied; it is read in place and checked against its own size before anything is read or
// allocated, so a count or a payload length past the end refuses the whole message.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/interface_agent_params.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/records/calib_records.h"
#include "core/presentation/presenter_lists.h"
#include "core/runtime/records/correction_records.h"

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWDataSet;

inline constexpr int32_t kNetPresenterRequestCode = 22;
inline constexpr int32_t kNetPresenterAgentType = 13;
inline constexpr int32_t kNetPresenterMsgPresentation = 37;

// Kinds of a display descriptor and of a client.
inline constexpr int32_t kNetDisplayOwn = 0;
inline constexpr int32_t kNetDisplayCompound = 3;
inline constexpr int32_t kNetDisplaySuperCompound = 4;

// Client states.
enum ELWNetClientState : int32_t {
  kNetClientNew = 0,
  kNetClientWaiting = 1,
  kNetClientAnnounced = 2,
  kNetClientConfirmed = 3,
  kNetClientActive = 4,
  kNetClientLinked = 5,
};

// Dirty flags of a client: what the next push writes into its output.
inline constexpr int32_t kNetDirtyPicture = 0x01;
inline constexpr int32_t kNetDirtyColour = 0x02;
inline constexpr int32_t kNetDirtyView = 0x04;
inline constexpr int32_t kNetDirtyGridB = 0x08;
inline constexpr int32_t kNetDirtyGridA = 0x10;
inline constexpr int32_t kNetDirtyMask = 0x20;
inline constexpr int32_t kNetDirtyMaskReset = 0x40;
inline constexpr int32_t kNetDirtyMaskAll = 0x7F;

// Display modes of a client: what it shows instead of its slot's picture.
inline constexpr int32_t kNetModeNothing = 1;
inline constexpr int32_t kNetModeTestPattern = 2;
inline constexpr int32_t kNetModeCanvas = 3;
inline constexpr int32_t kNetModeGridOverTestPattern = 5;
inline constexpr int32_t kNetModeMask = 6;

// Content kinds of a slot.
enum ELWNetContentKind : int32_t {
  kNetContentNone = 0,
  kNetContentWhite = 1,
  kNetContentCheckerboard = 2,
  kNetContentNumber = 3,
  kNetContentTestPattern = 4,
  kNetContentFile = 5,
  kNetContentInline = 6,
  kNetContentCanvas = 7,
  kNetContentMask = 8,
};
// The content kind of a grid record that asks for the picture to be rebuilt as well.
inline constexpr int32_t kNetGridRebuildsPicture = 9;

// Record types of a content record (its tCommand).
enum ELWNetContentRecord : int32_t {
  kNetRecordSlot = 1,
  kNetRecordGridA = 2,
  kNetRecordGridB = 3,
  kNetRecordViewMode = 4,
  kNetRecordColour = 5,
  kNetRecordViewValues = 6,
  kNetRecordOutputMask = 7,
  kNetRecordClientMask = 8,
};

// One entry of the display list (wire format, read by remote cores).
struct SLWDisplayDesc {
  int32_t number;      // resID, or the compound's number
  int32_t iMonitor;    // the device record's first word; 0 for a compound
  int32_t kind;        // 0, 3 or 4
  int32_t iSysEnum;    // -1 for a compound
  int32_t iDevWord;    // copied as it is
  float fDevValue;     // an unsigned device word as float
  int32_t tDevClass;   // 2 for a compound
  int32_t width;
  int32_t height;
  int32_t split[6];
  uint8_t compoundTime[16];  // bytes 8..23 of the compound record
  int32_t requestCode;       // 22; 39 when unset
  int32_t agentId;           // -1 when unset
  char coreName[72];
  char16_t descStr[128];
  int32_t bLinked;
  int32_t linkState;

  SLWDisplayDesc() { Reset(); }
  void Reset();
};
static_assert(sizeof(SLWDisplayDesc) == 420);
static_assert(offsetof(SLWDisplayDesc, compoundTime) == 60);
static_assert(offsetof(SLWDisplayDesc, requestCode) == 76);
static_assert(offsetof(SLWDisplayDesc, coreName) == 84);
static_assert(offsetof(SLWDisplayDesc, descStr) == 156);
static_assert(offsetof(SLWDisplayDesc, bLinked) == 412);

// A link request (100 bytes on the wire; only these fields are read).
struct SLWNetLinkRequest {
  int32_t number;
  int32_t iWord1;
  int32_t kind;
  uint8_t reserved[80];
  int32_t operation;  // 1 change the link; others are dropped
  int32_t bLink;      // non-zero link, 0 unlink
};
static_assert(sizeof(SLWNetLinkRequest) == 100);
static_assert(offsetof(SLWNetLinkRequest, operation) == 92);

// A presentation message read in place. The message's bytes must outlive the view.
struct SLWNetPresentationView {
  int32_t requestCode = 0;
  uint32_t links = 0;    // n link requests at offset 16
  uint32_t records = 0;  // m content records at offset 16, then their payloads
  const uint8_t* base = nullptr;
  size_t size = 0;
  std::vector<size_t> payloadOffsets;  // of each record's payload (filled for m > 0)

  SLWNetLinkRequest Link(uint32_t i) const;
  lw::SLWNetCorrectionState Record(uint32_t i) const;
  const uint8_t* Payload(uint32_t i) const { return base + payloadOffsets[i]; }
  uint32_t PayloadLength(uint32_t i) const;
};

// Checks and maps a presentation message: a header of 16 bytes, n link requests or m content
// records with their payloads, all inside size. 1; 0 with error 5 for a missing message, -1 with
// error 43 when a count or a payload length reaches past the end (nothing is allocated then
// beyond the checked count).
int ParsePresentationMessage(const void* data, size_t size, SLWNetPresentationView* view,
                             int* error);

// The warp grids and the mask layer the master gave one client.
struct SLWNetClientShapes {
  lw::SLWWarpGrid gridA;
  lw::SLWWarpGrid gridB;
  lw::SLWMaskLayer maskLayer;  // its picture is shown in display mode 6
};

// One linked display or compound and the content the master gave it.
struct SLWNetDisplayClient {
  int32_t iRetries = 0;
  int32_t state = kNetClientNew;
  int32_t idOutputAgent = -1;
  int32_t idOutputDataSet = -1;
  int32_t idCompoundDataSet = -1;
  int32_t number = -1;
  int32_t kind = kNetDisplayOwn;
  int32_t rDimX = 0, rDimY = 0, rDimW = 0, rDimH = 0;
  int32_t dirty = 0;
  int32_t fColour = 0;
  int32_t colourValue = 0;
  lw::SLWColorFactors colour = lw::SLWColorFactors::Defaults();
  int32_t bModeChanged = 0;
  int32_t displayMode = 0;
  int32_t savedMode = 0;
  float viewValues[4] = {0.0f, 0.5f, 0.2f, 0.5f};
  int32_t contentWidth = 0;
  int32_t contentHeight = 0;
  // What the output agent was given: its display, the window it opens in, the view mode.
  SLWInitialView view;
  CLWAgent* pOutputAgent = nullptr;
  CLWDataSet* pOutputDataSet = nullptr;
  char16_t name[260] = {};
  // Made with the first grid or mask the master sends.
  std::unique_ptr<SLWNetClientShapes> shapes;

  int32_t ViewMode() const { return view.iWords[4]; }
  // The grids and the mask layer, made when missing; null when memory runs out.
  SLWNetClientShapes* Shapes();
  void MarkDirty(int32_t flags) { dirty = (dirty | flags) & kNetDirtyMaskAll; }
};

// Which picture a client shows: the slot whose kind and number match, else the kind's -1 slot.
struct SLWNetContentSlot {
  int32_t contentKind = 0;
  int32_t targetKind = 0;
  int32_t number = -1;
  int32_t imageId = -1;
  int32_t option = -1;
  char fileName[260] = {};
};

// A picture loaded from a file or sent inline, shared by the slots that name its id.
struct SLWNetImageCacheEntry {
  int32_t id = -1;
  char name[260] = {};
  lw::SLWImage picture;
};

// What the records that write straight into an output need of the presenter that owns it.
class INetOutputAccess {
 public:
  virtual ~INetOutputAccess() = default;
  // The view mode into the output's view record (and the client's copy). 1, 0 when unchanged,
  // -1 when the output could not be had.
  virtual int WriteViewMode(SLWNetDisplayClient* client, int32_t mode) = 0;
  // A mask layer for the output's own list of corrections. 1, or 0 when it was not taken.
  virtual int ReadOutputMask(SLWNetDisplayClient* client, const uint8_t* payload,
                             uint32_t length) = 0;
  // The folder pictures named by a master are looked for in (ending in a separator), empty when
  // there is none.
  virtual std::string DataExchangeFolder() = 0;
};

// The content state of all clients of a network presenter.
class NetPresentationContent {
 public:
  std::vector<SLWNetDisplayClient> clients;
  std::vector<SLWNetContentSlot> slots;
  INetOutputAccess* outputs = nullptr;
  std::list<SLWNetImageCacheEntry> cache;
  int32_t lastImageId = -1;
  // The view modes the master named for displays of this PC that were not active yet (a link
  // is served after the message that asked for it is answered, and an output handed over from
  // another scheduler becomes the presenter's later still): display number -> mode, given to the
  // output when it becomes active. A PC has few displays: a bounded number is kept.
  static constexpr size_t kMaxAwaitedViewModes = 64;
  std::map<int32_t, int32_t> awaitedViewModes;
  // One slot per display or compound the master names: a record that would add one past this
  // bound is skipped (the slots already there go on changing).
  static constexpr size_t kMaxContentSlots = 256;

  NetPresentationContent() { ResetSlots(); }
  // A single slot {none, kind 0, every display}.
  void ResetSlots();
  SLWNetDisplayClient* FindClient(int32_t number, int32_t kind);
  const SLWNetContentSlot* SlotFor(const SLWNetDisplayClient& client) const;
  // The slot kept for that one client goes with it.
  void ReleaseClientSlot(const SLWNetDisplayClient& client);
  // The cached picture with that id, null when there is none.
  const lw::SLWImage* CachedPicture(int32_t id) const;
  // A new cache entry with the next id: a copy of the pixels the descriptor describes (one
  // plane). Null for a descriptor that is not valid or when memory runs out.
  SLWNetImageCacheEntry* MakeCacheEntry(const lw::SLWImageDesc& desc, const uint8_t* pixels,
                                        const char* name);
  // The slot lets go of its picture: the cache entry goes when no other slot names it.
  void ReleaseSlot(SLWNetContentSlot* slot);
  // Empties the cache (every start).
  void ClearCache();
  // The view mode awaited by that display, taken; -1 when there is none.
  int32_t TakeAwaitedViewMode(int32_t number);
  // Keeps the mode for the display's next output (within the bound; a display kept already is
  // given the newer mode). Nothing for a negative number.
  void AwaitViewMode(int32_t number, int32_t mode);
  // Applies the content records of a checked message in order. 1 with error 0; 0 with error 5
  // when the message holds none. changes counts the client marks set.
  int ApplyContentRecords(const SLWNetPresentationView& view, int* error, int* changes);

 private:
  int ApplySlotRecord(const lw::SLWNetCorrectionState& record, const uint8_t* payload,
                      uint32_t length);
  // Content kind 5: the picture by its name from the cache, the payload or the exchange folder.
  bool TakeFilePicture(SLWNetContentSlot* slot, const uint8_t* payload, uint32_t length);
  // Content kind 6: the picture in the payload, refilling the slot's entry when it has one.
  bool TakeInlinePicture(SLWNetContentSlot* slot, const char* name, const uint8_t* payload,
                         uint32_t length);
  SLWNetImageCacheEntry* FindCacheEntry(int32_t id);
  // A picture file as three-channel colour into a new cache entry; null when it cannot be read.
  SLWNetImageCacheEntry* LoadIntoCache(const char* path, const char* name);
  int ApplyColourRecord(const lw::SLWNetCorrectionState& record, bool activeOnly);
  int ApplyViewValues(const lw::SLWNetCorrectionState& record, const uint8_t* payload,
                      uint32_t length);
  int ApplyViewMode(const lw::SLWNetCorrectionState& record);
  int ApplyGridA(const lw::SLWNetCorrectionState& record, const uint8_t* payload,
                 uint32_t length);
  int ApplyGridB(const lw::SLWNetCorrectionState& record, const uint8_t* payload,
                 uint32_t length);
  int ApplyClientMask(const lw::SLWNetCorrectionState& record, const uint8_t* payload,
                      uint32_t length);
  // The client with that number and kind when it is active; null for number -1.
  SLWNetDisplayClient* ActiveClient(int32_t number, int32_t kind);
  // The clients a record addresses: its kind, and its number unless that is -1.
  template <typename F>
  int ForTargets(const lw::SLWNetCorrectionState& record, bool activeOnly, F&& apply);
};

// Builds the display list from the devices in use and the compounds with a data set; entries of
// linked clients carry link flag 1 and the client's state. True when the list differs from
// previous (an entry added, gone, or with another link flag or state).
bool BuildDisplayList(const DeviceInfoArray& devices, const CalibCompoundArray& compounds,
                      const std::vector<SLWNetDisplayClient>& clients, int32_t agentId,
                      const char* coreName, const std::vector<SLWDisplayDesc>& previous,
                      std::vector<SLWDisplayDesc>* list);

}  // namespace LWRunTimeEnvironement
