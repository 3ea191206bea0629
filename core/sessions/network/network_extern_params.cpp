/*
 * Takes a network calibration run through giving the other cores their displays' external data: it
 * asks them for parameters, then sends compounds, output devices, displacement maps and mappings.
 * The free functions hold the rules and are handed their lists, lookups and senders; the session's
 * methods of the same names supply these from its state and its own data set. A core index and a
 * part index, shared by the steps, say where the run stands. For the sending functions 0 means
 * sent and an answer is awaited, 1 go on without waiting, -1 failed, with the reason in err.
 */
#include "core/sessions/network/network_extern_params.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/formats/displacement_file.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_map_sampling.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_runs.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

// The options must be the last member and exactly as large as the device part, because
// MakeDisplayParamList copies a whole device part over them.
static_assert(offsetof(SLWExternDisplayEntry, options) + sizeof(lw::SLWExternParamDevicePart) ==
              sizeof(SLWExternDisplayEntry));

// Sets the code and returns the value in one statement. It serves success as well, as in Fail(err,
// 0, 1), and err must not be null.
int Fail(int* err, int code, int value) {
  *err = code;
  return value;
}

}  // namespace

// Gives the display's own title, else the title of the first listed display with the same id and
// kind, else an empty string. Callers treat empty as not being in the device list.
std::u16string DisplayWideName(const SLWNetCalibCoreNode& core,
                               const lw::SLWRemoteDisplayEntry& display) {
  // The search for the terminator stops at the array's length, so a title that fills the whole
  // field is still read within it.
  constexpr size_t kChars = sizeof(lw::SLWRemoteDisplayEntry::descStr) / sizeof(char16_t);
  const auto nameOf = [](const lw::SLWRemoteDisplayEntry& entry) {
    return std::u16string(entry.descStr, std::find(entry.descStr, entry.descStr + kChars, u'\0'));
  };
  std::u16string name = nameOf(display);
  if (!name.empty()) return name;
  // A display the choice gave no title of its own keeps the name its core lists it under.
  for (const lw::SLWRemoteDisplayEntry& listed : core.displayList) {
    if (listed.resID == display.resID && listed.tKind == display.tKind) return nameOf(listed);
  }
  return name;
}

// The selection may consist of entries of other kinds than displays alone. Such a core takes part
// and later ends up with an empty index list.
bool NetCoreTakesPart(const SLWNetCalibCoreNode& node) {
  return node.bConnected != 0 && !node.selected.empty();
}

// Copies the display ids of the first record entry that bears the core's name. Returns 1, or 0
// with kErrExternNoEntry when the core is absent or has no displays there.
int ExternParamIndices(const lw::SLWDisplayCorrection& record, const std::string& coreName,
                       std::vector<int32_t>* indices, int* err) {
  indices->clear();
  for (const lw::SLWRemoteCoreDisplays* core = record.remoteCores.head; core != nullptr;
       core = core->next) {
    // The field need not end in a zero when it is full, hence the bounded length. Comparing
    // lengths as well keeps a longer core name from matching on the field's bytes alone.
    if (strnlen(core->coreName, sizeof core->coreName) != coreName.size() ||
        std::strncmp(core->coreName, coreName.c_str(), sizeof core->coreName) != 0) {
      continue;
    }
    for (int32_t i = 0; i < core->displays.count; ++i) {
      indices->push_back(core->displays.data[i].resID);
    }
    break;
  }
  return indices->empty() ? Fail(err, kErrExternNoEntry, 0) : Fail(err, 0, 1);
}

// Asks for one part of one core per call. With a first core not connected and a second holding ids
// {3, -1}, the first call moves the core index to 1 and asks for display 3; the call for part 1
// returns 1 with err 0, as there is nothing to ask.
int RequestExternParams(std::vector<SLWNetCalibCoreNode>* cores, size_t* coreIndex,
                        size_t* partIndex, const SLWExternIndexReader& readIndices,
                        const SLWNetCommandSender& send, int* err) {
  while (*coreIndex < cores->size() && !NetCoreTakesPart((*cores)[*coreIndex])) ++*coreIndex;
  // Returns 1 just like a part with nothing to ask; the code kErrExternNoMoreCores is what tells
  // the caller that the round is over.
  if (*coreIndex >= cores->size()) return Fail(err, kErrExternNoMoreCores, 1);
  SLWNetCalibCoreNode& node = (*cores)[*coreIndex];
  // An empty list marks a core whose ids were not read yet, so they are read once and kept over
  // the core's parts. A failed read clears the list again, which keeps half a list from passing
  // for a full one.
  if (node.vRemoteIndices.empty()) {
    int readErr = 0;
    try {
      if (readIndices(node.name, &node.vRemoteIndices, &readErr) != 1) {
        node.vRemoteIndices.clear();
        return Fail(err, readErr, -1);
      }
    } catch (const std::bad_alloc&) {
      node.vRemoteIndices.clear();
      return Fail(err, kErrExternMemory, -1);
    }
    *partIndex = 0;
  }
  // Past the last part, or an id below zero: nothing is sent and err 0 lets the step loop move on.
  if (*partIndex >= node.vRemoteIndices.size() || node.vRemoteIndices[*partIndex] < 0) {
    return Fail(err, 0, 1);
  }
  const SLWRemoteEntry entry =
      RemoteCommandEntry(0, node.vRemoteIndices[*partIndex], -1, kRemoteCommandExternParams);
  if (send(node.name.c_str(), entry) != 1) return Fail(err, kErrExternNotSent, -1);
  return Fail(err, 0, 0);
}

// Builds the block that offers the front end the chosen displays of the connected cores. The
// block's old buffers are freed first; on success the caller owns the new ones, on failure the
// block is left freed.
int MakeDisplayParamList(const std::vector<SLWNetCalibCoreNode>& cores,
                         const SLWDeviceInfoLookup& lookup, lw::SLWUMA_GUICtrlData* block,
                         int* err) {
  block->Free();
  std::vector<SLWExternDisplayEntry> entries;
  try {
    for (const SLWNetCalibCoreNode& core : cores) {
      if (core.bConnected == 0) continue;
      for (const lw::SLWRemoteDisplayEntry& display : core.selected) {
        if (display.tKind != 0) continue;
        SLWExternDisplayEntry& entry = entries.emplace_back();
        // Entries are later copied out as raw bytes, so all of each is zeroed first. The zeros
        // also end the two names, which are filled to one short of their size.
        std::memset(&entry, 0, sizeof entry);
        entry.width = display.width;
        entry.height = display.height;
        std::strncpy(entry.coreName, core.name.c_str(), sizeof entry.coreName - 1);
        const std::u16string wide = DisplayWideName(core, display);
        std::copy_n(wide.begin(), std::min(wide.size(), std::size(entry.name) - 1), entry.name);
        std::string name;
        // Converts the name as cut to the entry's field, so the device lookup uses the same text
        // that the list shows.
        if (!lwos::Utf16ToUtf8Strict(std::u16string_view(entry.name), &name)) {
          return Fail(err, kErrDisplayParamLookUp, 0);
        }
        // A display without a name is not in the device list.
        if (name.empty()) continue;
        // The entry is in the list already, so leaving the loop early or finding no device only
        // means that its options stay zero.
        lw::SLWExternParameter record{};
        int lookErr = 0;
        const int found = lookup(name.c_str(), entry.coreName, &record, &lookErr);
        // Not found is acceptable with kErrNetDataNoTarget alone; any other reason makes the whole
        // list fail.
        if (found < 0 || (found == 0 && lookErr != kErrNetDataNoTarget)) {
          return Fail(err, kErrDisplayParamLookUp, 0);
        }
        // A display the device list does not hold is offered without device data.
        if (found == 1) {
          lw::SLWExternParamDevicePart device{};
          lw::SLWExternParameter::CopyToDeviceRecord(&device, &record);
          std::memcpy(&entry.options, &device, sizeof device);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrDisplayParamMemory, 0);
  }
  // MakeExternCompoundForm reads this head back: bit 0 of the first word says that the canvas size
  // in words 2 and 3 counts. The last word is the number of entries.
  const int32_t init[5] = {1, 0, kDisplayParamCanvasWidth, kDisplayParamCanvasHeight,
                           static_cast<int32_t>(entries.size())};
  const auto bytes = static_cast<uint32_t>(entries.size() * sizeof(SLWExternDisplayEntry));
  block->initBuffer = lw::AllocCtrlDataBuffer(sizeof init);
  // With no entries the work buffer stays null on purpose, so the check below takes null for a
  // failure only when bytes were asked for.
  block->workBuffer = bytes != 0 ? lw::AllocCtrlDataBuffer(bytes) : nullptr;
  if (block->initBuffer == nullptr || (bytes != 0 && block->workBuffer == nullptr)) {
    block->Free();
    return Fail(err, kErrDisplayParamMemory, 0);
  }
  block->type = kCtrlTypeDisplayParams;
  block->initSize = sizeof init;
  std::memcpy(block->initBuffer, init, sizeof init);
  block->workSize = bytes;
  if (bytes != 0) std::memcpy(block->workBuffer, entries.data(), bytes);
  return Fail(err, 0, 1);
}

// Lays out a fixed head of kDeviceParamBlockSize bytes followed by the serialized list. On failure
// aux is left empty, which SendOutputDevices later reports as no devices.
int PackOutputDeviceList(const lw::SLWOutputDeviceParamList& list, std::vector<uint8_t>* aux,
                         int* err) {
  aux->clear();
  const uint64_t listSize = list.GetSerializedSize(0);
  // The length goes into a 32-bit signed word, so head and list together must stay within
  // INT32_MAX; subtracting on the right keeps the check from overflowing.
  if (listSize > static_cast<uint64_t>(INT32_MAX) - kDeviceParamBlockSize) {
    return Fail(err, kErrOutputDevicesNotPacked, 0);
  }
  try {
    aux->assign(kDeviceParamBlockSize + static_cast<size_t>(listSize), 0);
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrOutputDevicesNotPacked, 0);
  }
  const auto put = [aux](size_t at, int32_t value) {
    std::memcpy(aux->data() + at, &value, sizeof value);
  };
  put(0, kDeviceParamOutputDevices);
  put(kDeviceParamAgentAt, -1);
  for (size_t at : {272u, 276u, 288u}) put(at, 1);
  put(kDeviceParamLengthAt, static_cast<int32_t>(listSize));
  uint8_t* cursor = aux->data() + kDeviceParamBlockSize;
  // The writer has to stop exactly at the end of the buffer; otherwise the length word would not
  // match the bytes that follow it.
  if (list.Serialize(&cursor, aux->data() + aux->size(), 0) != 1 ||
      cursor != aux->data() + aux->size()) {
    aux->clear();
    return Fail(err, kErrOutputDevicesNotPacked, 0);
  }
  return Fail(err, 0, 1);
}

// --- what the cores are sent of their displays -------------------------------------------------

namespace {

constexpr int32_t kExternRenderFlags = 67;
constexpr int32_t kExternDefaultMethod = 7;
// The camera index word of the compound's camera: no camera of the core took the images.
constexpr int32_t kExternNoCamera = 0x7FFFFFFD;
// Bit 0 of the parameter list's first word; MakeDisplayParamList writes 1 there, so its lists pass
// this test.
constexpr uint32_t kParamListCanvasValid = 0x1;

// Takes the name by array reference, so its full size of 72 is known here and a name without a
// terminator is not read past its end.
bool SameCore(const char (&name)[72], const std::string& coreName) {
  return strnlen(name, sizeof name) == coreName.size() &&
         std::strncmp(name, coreName.c_str(), sizeof name) == 0;
}

// The data-block head of a display's data of that kind and size.
SLWRemoteEntry DataHead(int32_t display, int32_t kind, size_t size) {
  SLWRemoteEntry head;
  head.iDisplay = display;
  head.iKind = kind;
  head.bPayload = 1;
  // A size beyond int32 would not survive this cast, but PackBlock refuses such sizes before the
  // head is copied into a block.
  head.qPayloadSize = static_cast<int32_t>(size);
  return head;
}

// The head, then size bytes the writer fills (false: not written). 1; 0 with err 43 (memory or
// a size beyond a data block's) or the writer's error.
template <typename Write>
int PackBlock(const SLWRemoteEntry& head, uint64_t size, std::vector<uint8_t>* buffer,
              int writeErr, Write write, int* err) {
  buffer->clear();
  // The limit counts the head too, since the block as a whole must fit a signed 32-bit size.
  if (size > static_cast<uint64_t>(INT32_MAX) - sizeof head) return Fail(err, kErrExternMemory, 0);
  try {
    buffer->assign(sizeof head + static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrExternMemory, 0);
  }
  std::memcpy(buffer->data(), &head, sizeof head);
  // The writer gets the start and the end of the payload. If it reports failure the buffer is
  // emptied, so a half-written block cannot be sent.
  if (!write(buffer->data() + sizeof head, buffer->data() + buffer->size())) {
    buffer->clear();
    return Fail(err, writeErr, 0);
  }
  return Fail(err, 0, 1);
}

// Looks among the chosen entries of kind 0 alone. The pointer leads into core.selected and holds
// only while that list is unchanged; null means that the display is not chosen.
const lw::SLWRemoteDisplayEntry* ChosenDisplay(const SLWNetCalibCoreNode& core, int32_t display) {
  for (const lw::SLWRemoteDisplayEntry& entry : core.selected) {
    if (entry.tKind == 0 && entry.resID == display) return &entry;
  }
  return nullptr;
}

}  // namespace

// Moves the core index on to the next core taking part and rebuilds its display ids from the
// selection. The result is 1 both for a filled core and at the end of the list, where err is
// kErrExternNoMoreCores.
int CollectCoreDisplayIndices(std::vector<SLWNetCalibCoreNode>* cores, size_t* coreIndex,
                              int* err) {
  while (*coreIndex < cores->size() && !NetCoreTakesPart((*cores)[*coreIndex])) ++*coreIndex;
  if (*coreIndex >= cores->size()) return Fail(err, kErrExternNoMoreCores, 1);
  SLWNetCalibCoreNode& node = (*cores)[*coreIndex];
  // Both lists start over, so that coming to a core again does not append to what an earlier round
  // left.
  node.receivedIds.clear();
  node.vRemoteIndices.clear();
  // A core that has a selection but never listed its displays is a failure of the run, not a core
  // to skip.
  if (node.displayList.empty()) return Fail(err, kErrExternInvalid, -1);
  try {
    for (const lw::SLWRemoteDisplayEntry& display : node.selected) {
      if (display.tKind == 0) node.vRemoteIndices.push_back(display.resID);
    }
  } catch (const std::bad_alloc&) {
    node.vRemoteIndices.clear();
    return Fail(err, kErrExternMemory, -1);
  }
  return Fail(err, 0, 1);
}

// Chooses canvas size and method for the compounds. A missing, foreign or too short parameter list
// leaves the form's own default size in place.
SLWExternCompoundForm MakeExternCompoundForm(const lw::SLWUMA_GUICtrlData* paramList,
                                             const SLWNetGeoMethod& geo) {
  SLWExternCompoundForm form;
  if (paramList != nullptr && paramList->type == kCtrlTypeDisplayParams &&
      paramList->initBuffer != nullptr && paramList->initSize >= 4 * sizeof(int32_t)) {
    int32_t init[4];
    std::memcpy(init, paramList->initBuffer, sizeof init);
    if ((static_cast<uint32_t>(init[0]) & kParamListCanvasValid) != 0) {
      // Raised to at least 1, because PackExternCompound refuses a canvas without width or height.
      form.width = std::max(init[2], 1);
      form.height = std::max(init[3], 1);
    }
  }
  uint32_t flags = 0;
  int32_t method = kExternDefaultMethod;
  // The calibration type counts only if its flag says that it was set. When it is unset or has no
  // method, whatever the mapping left in flags and method is replaced by the defaults.
  if ((geo.fFlags & lw::kNetCalibValueFlags[kNetGeoFieldCalibType]) == 0 ||
      MapCalibTypeToMethod(geo.CalibType(), &flags, &method) != 1) {
    flags = 0;
    method = kExternDefaultMethod;
  }
  form.method = method;
  // This flag is added whatever the type gave, since what is sent is a display compound in each
  // case.
  form.flags = flags | lw::kExtCalibDisplayCompound;
  return form;
}

// Packs a compound that names the displays and describes an empty canvas; no pixels travel with
// it. The displays' order is kept in the entries.
int PackExternCompound(const std::vector<int32_t>& displays, const SLWExternCompoundForm& form,
                       std::vector<uint8_t>* buffer, int* err) {
  buffer->clear();
  // A pixel is three floats, 12 bytes. A canvas of 1024 x 768 gives 12288 bytes a line and 9437184
  // in all; 20000 x 10000 gives 2400000000, above INT32_MAX, and is refused as the descriptor's
  // sizes are 32-bit.
  const int64_t line = int64_t{12} * form.width;
  const int64_t plane = line * form.height;
  if (displays.empty() || displays.size() > static_cast<size_t>(lw::kCompoundMaxDisplays) ||
      form.width < 1 || form.height < 1 || plane > INT32_MAX) {
    return Fail(err, kErrExternInvalid, 0);
  }
  // Allocated without throwing, so lack of memory comes back as an error code like the other
  // failures here.
  std::unique_ptr<lw::SLWCalibCompound> compound(new (std::nothrow) lw::SLWCalibCompound());
  if (compound == nullptr) return Fail(err, kErrExternMemory, 0);
  compound->CamInfo.resID = kExternNoCamera;
  lw::SLWImageDesc& canvas = compound->CamBmp;
  lw::SLWImageDesc::Reset(&canvas);
  canvas.Width = form.width;
  canvas.Height = form.height;
  canvas.ChnPerPx = 3;
  canvas.BitPerPx = 96;
  canvas.BytPerBm = static_cast<int32_t>(plane);
  canvas.BytPerLn = static_cast<int32_t>(line);
  canvas.tChannel = 3;
  canvas.tImage = lw::LW_PF_FLOAT_RGB;
  canvas.tDesired = 1;
  compound->MethDesc.tCorrGeom = form.method;
  compound->MethDesc.fExtCalib = form.flags;
  compound->MethDesc.fDefRenderFeature = kExternRenderFlags;
  for (size_t i = 0; i < displays.size(); ++i) {
    lw::SLWScatterCalibInfo& entry = compound->ScatterCalibInfo[i];
    entry.bSuitable = 1;
    entry.tScatterCorr = 1;
    // The display's id goes into both places, the source display and the tile, so both name the
    // same display.
    entry.srcPrjInfo.resID = displays[i];
    entry.tileID = displays[i];
  }
  constexpr uint64_t kSize = sizeof(int32_t) + sizeof(lw::SLWCalibCompound);
  // The display number is -1 because the block may cover several displays; they are named inside
  // the compound.
  const SLWRemoteEntry head = DataHead(-1, kRemoteKindExternCompound, kSize);
  return PackBlock(head, kSize, buffer, kErrExternMemory,
                   [&compound](uint8_t* at, uint8_t*) {
                     const int32_t one = 1;
                     std::memcpy(at, &one, sizeof one);
                     // The record is copied as it lies in memory, so sender and receiver must
                     // agree on its layout; a changed field changes what travels.
                     std::memcpy(at + sizeof one, static_cast<const void*>(compound.get()),
                                 sizeof(lw::SLWCalibCompound));
                     return true;
                   },
                   err);
}

// With ids {4, -1, 7} and one compound for all, part 0 sends displays 4 and 7 and later parts send
// nothing. With single-display compounds, part 0 sends 4, part 1 is passed over and part 2 sends
// 7.
int SendExternCompound(const SLWNetCalibCoreNode& core, size_t partIndex, bool singleDisplay,
                       const SLWExternCompoundForm& form, const SLWNetBlockSender& send,
                       int* err) {
  const std::vector<int32_t>& indices = core.vRemoteIndices;
  // Without single-display compounds one compound covers all the core's displays.
  if (indices.empty() || partIndex >= indices.size() || (!singleDisplay && partIndex != 0)) {
    return Fail(err, kErrExternNothing, 1);
  }
  std::vector<int32_t> displays;
  try {
    if (singleDisplay) {
      displays.push_back(indices[partIndex]);
    } else {
      std::copy_if(indices.begin(), indices.end(), std::back_inserter(displays),
                   [](int32_t d) { return d >= 0; });
    }
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrExternMemory, -1);
  }
  // The joined list has no negative ids left, so the second test concerns the single display whose
  // id is below zero.
  if (displays.empty() || displays.front() < 0) return Fail(err, kErrExternNothing, 1);
  std::vector<uint8_t> buffer;
  if (PackExternCompound(displays, form, &buffer, err) != 1) return -1;
  if (send(core.name.c_str(), buffer) != 1) return Fail(err, kErrExternNotSent, -1);
  return Fail(err, 0, 0);
}

// Returns the step to jump back to, or -1 to go on in order. Step 29 repeats the compound step
// over the parts, step 33 repeats steps 31 to 33 over the displays, and step 34 starts the next
// core at its first part or, after the last core, leads to the results.
int32_t ExternRoadLoopStep(int32_t step, size_t* coreIndex, size_t* partIndex, size_t parts,
                           size_t cores) {
  constexpr int32_t kCompoundStep = 28, kDisplaysStep = 31, kResultsStep = 44;
  switch (step) {
    case 29:
      return NetLoopNext(partIndex, parts) ? kCompoundStep : -1;
    case 33:
      return NetLoopNext(partIndex, parts) ? kDisplaysStep : -1;
    case 34:
      *partIndex = 0;
      return NetLoopNext(coreIndex, cores) ? kCompoundStep : kResultsStep;
    default:
      return -1;
  }
}

// An answer counts as display content only if its payload is long enough for a first word and that
// word is kDeviceParamContent.
bool IsDisplayContentAnswer(const lw::SLWNetCtrlRequest& answer) {
  int32_t kind = -1;
  if (answer.command != kNetRequestDeviceData || answer.payload.data == nullptr ||
      answer.payload.count < static_cast<int32_t>(sizeof kind)) {
    return false;
  }
  std::memcpy(&kind, answer.payload.data, sizeof kind);
  return kind == kDeviceParamContent;
}

int SendOutputDevices(const SLWNetCalibCoreNode& core, const std::string& ownName,
                      const std::vector<uint8_t>& aux, const SLWNetPayloadSender& send, int* err) {
  // The check for the own core comes first, so an empty buffer is an error only where a list would
  // really have to be sent.
  if (core.name.empty() || core.name == ownName) return Fail(err, kErrExternSkipped, 1);
  if (aux.empty()) return Fail(err, kErrExternNoDevices, -1);
  if (send(kNetRequestDeviceData, core.name.c_str(), aux) != 1) {
    return Fail(err, kErrExternNotSent, -1);
  }
  return Fail(err, 0, 0);
}

// Reads the X and Y files into one image and packs its description and pixels. One file is enough,
// but each file that is named must read, or nothing is packed.
int PackDisplacementMap(int32_t display, const lw::SLWExternParameter& files, int32_t width,
                        int32_t height, bool fillHoles, std::vector<uint8_t>* buffer, int* err) {
  buffer->clear();
  const bool x = files.strDisplacementFileX[0] != 0;
  const bool y = files.strDisplacementFileY[0] != 0;
  if (!x && !y) return Fail(err, kErrExternNothing, 0);
  lw::SLWImage image;
  for (const bool isX : {true, false}) {
    if ((isX ? x : y) &&
        lw::ReadDisplacementFile(&files, &image, width, height, isX ? 1 : 0, 1, 0) != 1) {
      return Fail(err, kErrExternNotSent, 0);
    }
  }
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, 0);
  // The description announces BytPerBm bytes; the plane must really hold as many, since that many
  // are copied from it below.
  if (plane == nullptr || plane->data == nullptr || image.desc.BytPerBm <= 0 ||
      plane->size < static_cast<uint32_t>(image.desc.BytPerBm)) {
    return Fail(err, kErrExternNoImage, 0);
  }
  // Has to come before the copy below, so that the values sent are the filled ones.
  if (fillHoles) lw::FillMapHoles(&image, kDisplacementHoleLevel, kDisplacementFillLevel);
  // Works on a copy, so the image's own description keeps its value and only the sent one is
  // marked.
  lw::SLWImageDesc desc = image.desc;
  desc.tDesired = 1;
  const uint64_t size = sizeof desc + static_cast<uint32_t>(desc.BytPerBm);
  const SLWRemoteEntry head = DataHead(display, kRemoteKindDisplacement, size);
  const int packed = PackBlock(head, size, buffer, kErrExternNoImage,
                               [&](uint8_t* at, uint8_t*) {
                                 std::memcpy(at, &desc, sizeof desc);
                                 std::memcpy(at + sizeof desc, plane->data,
                                             static_cast<uint32_t>(desc.BytPerBm));
                                 return true;
                               },
                               err);
  // SendDisplacementMap lets kErrExternNoImage alone end the run and skips the display on other
  // codes, so a memory failure is reported under that code.
  if (packed != 1 && *err == kErrExternMemory) *err = kErrExternNoImage;
  return packed;
}

int SendDisplacementMap(const SLWNetCalibCoreNode& core, size_t partIndex,
                        const SLWDeviceInfoLookup& lookup, bool fillHoles,
                        const SLWNetBlockSender& send, int* err) {
  if (partIndex >= core.vRemoteIndices.size() || core.vRemoteIndices[partIndex] < 0) {
    return Fail(err, kErrExternSkipped, 1);
  }
  const int32_t index = core.vRemoteIndices[partIndex];
  // The id list and the selection are separate lists; an id no longer among the chosen displays is
  // passed over, as its size and name come from there.
  const lw::SLWRemoteDisplayEntry* display = ChosenDisplay(core, index);
  if (display == nullptr) return Fail(err, kErrExternNothing, 1);
  std::string name;
  if (!lwos::Utf16ToUtf8Strict(DisplayWideName(core, *display), &name)) {
    return Fail(err, kErrExternNotSent, -1);
  }
  // A display without a name is not in the device list.
  if (name.empty()) return Fail(err, kErrExternNothing, 1);
  lw::SLWExternParameter files{};
  int lookErr = 0;
  const int found = lookup(name.c_str(), core.name.c_str(), &files, &lookErr);
  // A display without a device record has no files to send and is skipped; any other failed lookup
  // ends the run.
  if (found == 0 && lookErr == kErrNetDataNoTarget) return Fail(err, kErrExternNothing, 1);
  if (found != 1) return Fail(err, kErrExternNotSent, -1);
  std::vector<uint8_t> buffer;
  if (PackDisplacementMap(index, files, display->width, display->height, fillHoles, &buffer,
                          err) != 1) {
    // Missing or unreadable files skip the display; memory fails the run.
    return *err == kErrExternNoImage ? -1 : 1;
  }
  if (send(core.name.c_str(), buffer) != 1) return Fail(err, kErrExternNotSent, -1);
  return Fail(err, 0, 0);
}

// Two things must agree: the core's display list marks the display as mapped, and a correction
// entry for the same core and display holds mapping data. The mask returned lies inside the
// record, so it may be used only while the record is held.
const lw::SLWMask* FindDisplayMapping(const lw::SLWDisplayCorrection& record,
                                      const std::string& coreName, int32_t display) {
  bool marked = false;
  for (const lw::SLWRemoteCoreDisplays* core = record.remoteCores.head; core != nullptr;
       core = core->next) {
    if (!SameCore(core->coreName, coreName)) continue;
    for (int32_t i = 0; i < core->displays.count; ++i) {
      const lw::SLWRemoteDisplayEntry& entry = core->displays.data[i];
      // The mark is gathered over all entries with the core's name, not just the first, and once
      // found it stays set.
      marked = marked || (entry.resID == display && (entry.iFurther & kCorrectionEntryMapped) != 0);
    }
  }
  if (!marked) return nullptr;
  for (const lw::SLWCorrectionEntry* entry = record.corrections.head; entry != nullptr;
       entry = entry->next) {
    if (entry->displayId == display && SameCore(entry->coreName, coreName) &&
        (entry->stateBits & lw::kLayerStateMask) != 0 && lw::HasMappingData(&entry->mask) != 0) {
      return &entry->mask;
    }
  }
  return nullptr;
}

int PackDisplayMapping(int32_t display, const lw::SLWMask& mask, std::vector<uint8_t>* buffer,
                       int* err) {
  const uint64_t size = lw::SLWMask::MemorySize(&mask);
  const SLWRemoteEntry head = DataHead(display, kRemoteKindMapping, size);
  return PackBlock(head, size, buffer, kErrExternNotPacked,
                   [&mask](uint8_t* at, uint8_t* end) {
                     // A mask that writes fewer bytes than its announced size is refused as well,
                     // since the head already carries that size.
                     return lw::SLWMask::WriteToMemory(&mask, &at, end) == 1 && at == end;
                   },
                   err);
}

// Unlike the other packers it has three results: 1 packed, 0 nothing to send for this part, -1
// failed. SendDisplayMapping goes on with the run on 0 and stops on -1.
int PackCoreDisplayMapping(const lw::SLWDisplayCorrection& record, const SLWNetCalibCoreNode& core,
                           size_t partIndex, std::vector<uint8_t>* buffer, int* err) {
  buffer->clear();
  if (partIndex >= core.vRemoteIndices.size() || core.vRemoteIndices[partIndex] < 0) {
    return Fail(err, kErrExternSkipped, 0);
  }
  const int32_t display = core.vRemoteIndices[partIndex];
  const lw::SLWMask* mask = FindDisplayMapping(record, core.name, display);
  if (mask == nullptr) return Fail(err, kErrExternSkipped, 0);
  return PackDisplayMapping(display, *mask, buffer, err) == 1 ? 1 : -1;
}

// Stores a copy of the mask in the entry for this display and core, making the entry if there is
// none. Returns 0 when memory or the copy fails.
int KeepCorrectionMask(lw::SLWDisplayCorrection* record, const std::string& coreName,
                       const lw::SLWRemoteDisplayEntry& display, const lw::SLWMask& mask) {
  lw::SLWCorrectionEntry* entry = record->corrections.head;
  while (entry != nullptr &&
         (entry->displayId != display.resID || !SameCore(entry->coreName, coreName))) {
    entry = entry->next;
  }
  // A new entry stays owned here until its mask is copied, so a failure frees it and leaves the
  // record's list as it was.
  std::unique_ptr<lw::SLWCorrectionEntry> made;
  if (entry == nullptr) {
    made.reset(new (std::nothrow) lw::SLWCorrectionEntry());
    if (made == nullptr) return 0;
    entry = made.get();
    entry->displayId = display.resID;
    std::strncpy(entry->coreName, coreName.c_str(), sizeof entry->coreName - 1);
    std::memcpy(entry->descStr, display.descStr, sizeof entry->descStr);
    entry->width = display.width;
    entry->height = display.height;
  }
  if (lw::SLWMask::CopyFrom(&entry->mask, &mask) != 1) return 0;
  // The state bit follows the data: FindDisplayMapping asks for both, and an empty mask must take
  // back the bit an earlier one set.
  if (lw::HasMappingData(&mask) != 0) {
    entry->stateBits |= lw::kLayerStateMask;
  } else {
    entry->stateBits &= ~lw::kLayerStateMask;
  }
  if (made != nullptr) record->corrections.PushBack(made.release());
  return 1;
}

// --- the session's steps 22-24, 26 and 27 -------------------------------------------------------------------

int CLWSA_NetCalib::RequestExternParams(int* error) {
  // The ids are copied out while the data set is held for reading, so no pointer into the record
  // is kept beyond the hold.
  const SLWExternIndexReader read = [this](const std::string& coreName,
                                           std::vector<int32_t>* indices, int* err) {
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    if (!hold.IsHeld()) return Fail(err, kErrExternOwnSetNotHeld, 0);
    lw::SLWDisplayCorrection* record = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
        record == nullptr) {
      return Fail(err, kErrExternNotSent, 0);
    }
    return ExternParamIndices(*record, coreName, indices, err);
  };
  const SLWNetCommandSender send = [this](const char* name, const SLWRemoteEntry& entry) {
    return SendRemoteRequest(kNetCtrlReadCalibItem, name, 1, sizeof entry, &entry);
  };
  int err = 0;
  // The qualified name is needed, as the method of the same name would otherwise hide the free
  // function.
  const int result = LWRunTimeEnvironement::RequestExternParams(&remoteCores, &qCoreIndex,
                                                                &qPartIndex, read, send, &err);
  if (result == 0) {
    // The core's answer goes on with the run.
    SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
    NotePending(&node, kNetCtrlReadCalibItem);
  }
  if (error != nullptr) *error = err;
  return result;
}

int CLWSA_NetCalib::TakeExternParamAnswer(const lw::SLWNetCtrlRequest& answer) {
  SLWNetDataTarget target;
  target.step = kNetStepCorrectionMasks;
  target.cores = &remoteCores;
  // Lends the record to the work under a writing hold. The value given to Unlock says whether the
  // work changed the record, so it is true only when the work returned 1.
  target.correction = [this](const std::function<int(lw::SLWDisplayCorrection*, int*)>& work,
                             int* err) {
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return Fail(err, kErrNetDataOwnSetNotHeld, 0);
    lw::SLWDisplayCorrection* record = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
        record == nullptr) {
      hold.Unlock(false);
      return Fail(err, kErrNetDataNoEntry, 0);
    }
    const int done = work(record, err);
    hold.Unlock(done == 1);
    return done;
  };
  int err = 0;
  // The result is an error code here, 0 for stored, unlike the 1 for success of the function it
  // calls.
  return StoreDataAnswer(target, answer, &err) == 1 ? 0 : err;
}

int CLWSA_NetCalib::PublishDisplayParamList(int* error) {
  // The cores' presenters show that the calibration is prepared while the user gives the
  // displays' external parameters.
  if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) != 0) {
    BroadcastCorrectionState(kCorrectionPreparing);
  }
  const SLWDeviceInfoLookup lookup = [this](const char* name, const char* coreName,
                                            lw::SLWExternParameter* record, int* err) {
    // Without a core there is no device list; answering as not found lets the displays be offered
    // without device data instead of failing the step.
    if (core == nullptr) return Fail(err, kErrNetDataNoTarget, 0);
    const int found = core->frontend.GetDeviceInfo(name, coreName, record, err, timeout);
    // Brings the front end's results to the three MakeDisplayParamList expects: 1 found, 0 not in
    // the list, -1 for any other failure.
    return found == 1 ? 1 : (*err == kErrNetDataNoTarget ? 0 : -1);
  };
  int err = 0;
  lw::SLWUMA_GUICtrlData block;
  if (MakeDisplayParamList(remoteCores, lookup, &block, &err) != 1) {
    if (error != nullptr) *error = err;
    return -1;
  }
  // The list takes the place of the front end's member block (the display choice is made).
  SLWDataSetHold hold(pOwnDs, true, this, timeout);
  if (!hold.IsHeld()) {
    block.Free();
    return StepFailure(error, kErrExternOwnSetNotHeld);
  }
  const bool written = pOwnDs->WriteLocked(this, kChannelNetMemberCtrlData, &block) == 1;
  // The block's buffers belong to this method and are released whether or not the write succeeded.
  block.Free();
  if (!written) return StepFailure(error, kErrExternOwnSetNotHeld);
  hold.Unlock(true);
  return 1;
}

// Keeps the packed list in auxBuffer, from which SendOutputDevices serves core after core; it must
// have run before that step.
int CLWSA_NetCalib::PackOutputDeviceList(int* error) {
  lw::SLWOutputDeviceParamList list;
  int err = 0;
  if (core == nullptr || core->frontend.CopyOutputDeviceList(&list, &err, timeout) != 1) {
    return StepFailure(error, kErrOutputDevicesNotPacked);
  }
  const int packed = LWRunTimeEnvironement::PackOutputDeviceList(list, &auxBuffer, &err);
  if (error != nullptr) *error = err;
  return packed == 1 ? 1 : -1;
}

int CLWSA_NetCalib::RunExternParamStep(int32_t step, int* error) {
  switch (step) {
    case kExternParamStep: {
      const int asked = RequestExternParams(error);
      // Anything but the end of the cores goes straight back to the step machine. The end is seen
      // only through the error code, so a caller has to pass error.
      if (asked != 1 || error == nullptr || *error != kErrExternNoMoreCores) return asked;
      // Every core asked: the correction's choice follows.
      *error = 0;
      qCoreIndex = 0;
      qPartIndex = 0;
      // The lists are emptied because RequestExternParams takes a filled one as already read, and
      // the indices go back to the start for the steps that follow.
      for (SLWNetCalibCoreNode& node : remoteCores) node.vRemoteIndices.clear();
      iJumpStep = 25;
      return 1;
    }
    case 23:
      // While the core has parts left, the run returns to the asking step with the part index
      // moved on.
      if (qCoreIndex < remoteCores.size() &&
          NetLoopNext(&qPartIndex, remoteCores[qCoreIndex].vRemoteIndices.size())) {
        iJumpStep = kExternParamStep;
      }
      return 1;
    case 24:
      qPartIndex = 0;
      ++qCoreIndex;
      iJumpStep = kExternParamStep;
      return 1;
    default:
      return 1;
  }
}

// --- the session's steps 28-34 ------------------------------------------------------------------

namespace {

// The lookup keeps the bare session pointer, so it must not outlive the session. It gives the same
// three results as the lookup in PublishDisplayParamList.
SLWDeviceInfoLookup FrontendLookup(CLWSA_NetCalib* session) {
  return [session](const char* name, const char* coreName, lw::SLWExternParameter* record,
                   int* err) {
    if (session->core == nullptr) return Fail(err, kErrNetDataNoTarget, 0);
    const int found =
        session->core->frontend.GetDeviceInfo(name, coreName, record, err, session->timeout);
    return found == 1 ? 1 : (*err == kErrNetDataNoTarget ? 0 : -1);
  };
}

}  // namespace

int CLWSA_NetCalib::SendExternRequest(int32_t request, const std::string& coreName,
                                      const std::vector<uint8_t>& payload) {
  SLWNetCalibCoreNode* node = CoreNamed(&remoteCores, coreName);
  if (node == nullptr) return 0;
  // What an earlier answer noted is cleared before the send; clearing afterwards could wipe out
  // what this request's own answer notes.
  iCoreError = 0;
  strFailedCore.clear();
  iAnswerEndStep = -1;
  if (SendRemoteRequest(request, coreName.c_str(), 1, static_cast<uint32_t>(payload.size()),
                        payload.data()) != 1) {
    return 0;
  }
  // The core's answer goes on with the run.
  NotePending(node, request);
  return 1;
}

int CLWSA_NetCalib::CollectCoreDisplayIndices(int* error) {
  int err = 0;
  const int collected =
      LWRunTimeEnvironement::CollectCoreDisplayIndices(&remoteCores, &qCoreIndex, &err);
  if (error != nullptr) *error = err;
  return collected;
}

int CLWSA_NetCalib::SendExternCompound(int* error) {
  lw::SLWUMA_GUICtrlData list;
  {
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    // If the set cannot be held the list stays empty, and the form then falls back on its defaults
    // rather than failing the step.
    if (hold.IsHeld()) pOwnDs->ReadLocked(this, kChannelNetMemberCtrlData, &list);
  }
  const SLWExternCompoundForm form = MakeExternCompoundForm(&list, geoParam);
  list.Free();
  const SLWNetBlockSender send = [this](const char* name, const std::vector<uint8_t>& block) {
    return SendExternRequest(kNetRequestDataBlock, name, block);
  };
  int err = 0;
  const int sent =
      qCoreIndex < remoteCores.size()
          ? LWRunTimeEnvironement::SendExternCompound(remoteCores[qCoreIndex], qPartIndex,
                                                      bSingleDisplayCompounds != 0, form, send,
                                                      &err)
          : Fail(&err, kErrExternNothing, 1);
  if (error != nullptr) *error = err;
  return sent;
}

int CLWSA_NetCalib::SendOutputDevices(int* error) {
  int err = 0;
  // Stays the result when the core index is past the list: skipped, and the run goes on.
  int sent = Fail(&err, kErrExternSkipped, 1);
  if (qCoreIndex < remoteCores.size()) {
    const SLWNetPayloadSender send = [this](int32_t request, const char* name,
                                            const std::vector<uint8_t>& payload) {
      return SendExternRequest(request, name, payload);
    };
    sent = LWRunTimeEnvironement::SendOutputDevices(remoteCores[qCoreIndex], OwnCoreName(),
                                                    auxBuffer, send, &err);
  }
  if (error != nullptr) *error = err;
  return sent;
}

int CLWSA_NetCalib::SendDisplacementMap(int* error) {
  const SLWNetBlockSender send = [this](const char* name, const std::vector<uint8_t>& block) {
    return SendExternRequest(kNetRequestDataBlock, name, block);
  };
  int err = 0;
  // Past the last core there is nothing to look up, and the step counts as skipped.
  const int sent =
      qCoreIndex < remoteCores.size()
          ? LWRunTimeEnvironement::SendDisplacementMap(
                remoteCores[qCoreIndex], qPartIndex, FrontendLookup(this),
                lw::GlobalModel3DOptions.bFillAbsentDisplValues != 0, send, &err)
          : Fail(&err, kErrExternSkipped, 1);
  if (error != nullptr) *error = err;
  return sent;
}

int CLWSA_NetCalib::SendDisplayMapping(int* error) {
  if (qCoreIndex >= remoteCores.size()) {
    if (error != nullptr) *error = kErrExternSkipped;
    return 1;
  }
  const SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
  std::vector<uint8_t> buffer;
  int err = 0;
  int packed = 0;
  {
    // The hold ends with this block: the mask is packed while the record cannot change, and the
    // request goes out after the data set is free again.
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    if (!hold.IsHeld()) return StepFailure(error, kErrExternOwnSetNotHeld);
    lw::SLWDisplayCorrection* record = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
        record == nullptr) {
      return StepFailure(error, kErrExternOwnSetNotHeld);
    }
    packed = PackCoreDisplayMapping(*record, node, qPartIndex, &buffer, &err);
  }
  if (error != nullptr) *error = err;
  // Nothing to send for this display lets the run go on at once; only a failed packing stops it.
  if (packed != 1) return packed == 0 ? 1 : -1;
  if (SendExternRequest(kNetRequestDataBlock, node.name, buffer) != 1) {
    return StepFailure(error, kErrExternNotSent);
  }
  if (error != nullptr) *error = 0;
  return 0;
}

void CLWSA_NetCalib::TakeExternCompoundAnswer(const lw::SLWNetCtrlRequest& answer) {
  int err = 0;
  // The answer is taken in any case, but only the first error is kept, so a later failure does not
  // replace the core named for it.
  if (TakeRemoteIndexAnswer(&remoteCores, answer, &err) == 1 || iCoreError != 0) return;
  iCoreError = err;
  strFailedCore = answer.remoteCore;
  NoteAnswerEnd(NetIndexAnswerEnd(err));
}

// Called once the answers are in: it goes on with the next step, or ends the step as failed if a
// core reported an error.
int CLWSA_NetCalib::OnExternRoadAnswer(int* error) {
  const int32_t step = LoadStep();
  if (iCoreError != 0) {
    // A core that refuses what it is sent aborts the run: the cores may be chosen again.
    const int32_t command =
        step == kExternDevicesStep ? kNetRequestDeviceData : kNetRequestDataBlock;
    const int32_t abortCode = NetAnswerAbortCode(command, step);
    // An end noted with the answer itself takes precedence; the general abort code fills in only
    // where none was noted.
    if (iAnswerEndStep < 0 && abortCode != 0) {
      NoteAnswerEnd(NetAnswerEnd(kNetEndRestart, abortCode));
    }
    if (error != nullptr) *error = iCoreError;
    return OnActionFailed(step, error);
  }
  NextStep();
  return RunStepMachine(error);
}

int CLWSA_NetCalib::RunExternSendStep(int32_t step, int* error) {
  // Counts 0 parts once the core index is past the list, so the loop steps never read a core that
  // is not there.
  const auto partsOf = [this] {
    return qCoreIndex < remoteCores.size() ? remoteCores[qCoreIndex].vRemoteIndices.size() : 0;
  };
  int err = 0;
  int result = 1;
  switch (step) {
    case kExternCompoundStep:
      // The ids are collected at a core's first part only; its later parts must work on the same
      // list, which collecting again would rebuild.
      if (qPartIndex == 0) {
        result = CollectCoreDisplayIndices(&err);
        if (result < 0) break;
        if (err == kErrExternNoMoreCores) {
          // Every core was sent what it needs: the results are collected.
          qCoreIndex = 0;
          iJumpStep = kCollectStep;
          err = 0;
          break;
        }
      }
      result = SendExternCompound(&err);
      break;
    case 29:
    case 33:
    case 34:
      // The value -1 means no jump, so the machine goes on with the following step.
      iJumpStep = ExternRoadLoopStep(step, &qCoreIndex, &qPartIndex, partsOf(), remoteCores.size());
      break;
    case kExternDevicesStep:
      result = SendOutputDevices(&err);
      break;
    case 31:
      result = SendDisplacementMap(&err);
      break;
    case 32:
      result = SendDisplayMapping(&err);
      break;
    default:
      break;
  }
  // Skip codes such as kErrExternSkipped explain a result of 1 but are no errors, so they are
  // dropped before the step machine sees them.
  if (result == 1) err = 0;
  if (error != nullptr) *error = err;
  return result;
}

}  // namespace LWRunTimeEnvironement
