#include "core/agents/data_sets/resource_data_sets.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent.h"
#include "core/runtime/records/device_list_records.h"

namespace LWRunTimeEnvironement {

namespace {

// The mode table's Assign, with memory running out counted as failure.
int AssignModes(SLWCaptureModeTable* target, const SLWCaptureModeTable& source) {
  try {
    return target->Assign(source);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool SamePath(const char16_t* a, const char16_t* b) {
  return std::memcmp(a, b, sizeof(char16_t) * kResourcePathLength) == 0;
}

template <size_t N>
void CopyText(char16_t (&target)[N], const char16_t (&source)[N]) {
  std::memcpy(target, source, sizeof(target));
}

// Fills a holder entry from the acquiring agent.
void TakeHolder(SLWEntityRef* holder, CLWAgent* agent) {
  holder->Clear();
  holder->bInUse = 1;
  holder->entity = agent;
  holder->entityId = agent->entityId;
  holder->role = agent->role;
  std::memcpy(holder->name, agent->name, sizeof(holder->name));
}

// Acquire's holder rule: 1 when the agent holds the entry afterwards, -1 when another does.
int Hold(SLWEntityRef* holder, CLWAgent* agent) {
  if (holder->bInUse == 0) {
    if (agent == nullptr) return -1;
    TakeHolder(holder, agent);
    return 1;
  }
  return holder->entity == agent ? 1 : -1;
}

// The holder query shared by both channels.
int QueryHolder(const SLWEntityRef& holder, bool present, SLWResourceAccess* access) {
  if (!present) return -1;
  if (holder.bInUse == 0) {
    access->idHolder = -1;
    access->agent = nullptr;
    return 1;
  }
  if (access->bAnswer == 0) return -1;
  access->idHolder = holder.entityId;
  access->agent = dynamic_cast<CLWAgent*>(holder.entity);
  return 0;
}

void FillCommon(lw::SLWDeviceInfo* info, int32_t nodeWord, int32_t further, bool held) {
  info->bPresent = 1;
  info->bOffFrontend = nodeWord;
  info->bPrimary = further;
  info->bHeld = held ? 1 : 0;
}

template <typename N>
N* FindByNumber(N* head, int32_t number, int32_t N::*field) {
  for (N* n = head; n != nullptr; n = n->next) {
    if (n->*field == number) return n;
  }
  return nullptr;
}

SLWCaptureResource* FindCapture(const SLWCaptureResourceList& list, int32_t number) {
  for (SLWCaptureResource* n = list.head; n != nullptr; n = n->next) {
    if (n->plain.iResource == number) return n;
  }
  return nullptr;
}

bool ChangesNode(int32_t operation) {
  switch (operation) {
    case kResourceAcquire:
    case kResourceRelease:
    case kResourceWriteFiveWords:
    case kResourceApplyCustom:
    case kResourceUpdateDevice:
      return true;
    default:
      return false;
  }
}

}  // namespace

// --- records
// --------------------------------------------------------------------------------------

lw::SLWOSDisplayMode SLWOutputWindowDef::Mode() const {
  lw::SLWOSDisplayMode mode;
  std::memcpy(&mode, modeHead, sizeof(mode));
  return mode;
}

void SLWOutputWindowDef::SetMode(const lw::SLWOSDisplayMode& mode) {
  std::memcpy(modeHead, &mode, sizeof(mode));
}

void SLWOutputWindowDef::CopyDefinition(const SLWOutputWindowDef& source) {
  const int32_t number = resID;
  std::memcpy(static_cast<void*>(this), &source, offsetof(SLWOutputWindowDef, view));
  resID = number;
}

int SLWOutputWindowDef::CopyFrom(const SLWOutputWindowDef& source) {
  std::memcpy(static_cast<void*>(this), &source, offsetof(SLWOutputWindowDef, next));
  return 1;
}

void SLWOutputWindowDef::Release() {
  trailFlag.Clear();
  view.Reset();
  std::memset(fiveWords, 0, sizeof(fiveWords));
}

void SLWOutputWindowDef::Reset() {
  SLWOutputWindowDef* const savedNext = next;
  SLWOutputWindowDef* const savedPrevious = previous;
  *this = SLWOutputWindowDef{};
  next = savedNext;
  previous = savedPrevious;
}

int SLWOutputWindowDef::ResetTrailer() {
  Release();
  return -1;
}

int SLWOutputWindowDef::ToDeviceInfo(lw::SLWDeviceInfo* info) const {
  if (info == nullptr) return 0;
  info->iWord0 = firstWord;
  std::memcpy(info->descStr, descStr, sizeof(info->descStr));
  std::memcpy(info->orgDescStr, orgDescStr, sizeof(info->orgDescStr));
  std::memcpy(info->uidStr, uidStr, sizeof(info->uidStr));
  info->interfaceName = interfaceName;
  info->iSysEnum = iSysEnum;
  info->resID = resID;
  info->tDevClass = tDevClass;
  const bool held = trailFlag.bInUse != 0;
  FillCommon(info, extWord3, extWord2, held);
  info->iIndex = held ? trailFlag.entityId : -1;
  info->rDimX = rDimX;
  info->rDimY = rDimY;
  info->rDimW = rDimW;
  info->rDimH = rDimH;
  info->bitsPerPixel = static_cast<uint32_t>(extWord0);
  info->refreshRate = static_cast<uint32_t>(extWord1);
  // The five-word record (written by the output that holds the display) becomes the record's
  // status values, which the device selection reads.
  for (int i = 0; i < lw::SLWDeviceInfo::kStatusValues; ++i) info->SetStatusValue(i, fiveWords[i]);
  info->splitRow = splitRow;
  info->splitCol = splitCol;
  info->splitRowQ = splitRowQ;
  info->splitColQ = splitColQ;
  info->splitOrgDispW = splitOrgDispW;
  info->splitOrgDispH = splitOrgDispH;
  info->reserved2 = 0;
  return 1;
}

int SLWCaptureResource::CopyTo(SLWCaptureResource* target) const {
  if (target == this) return 1;
  target->modes.elementSize = modes.elementSize;
  if (AssignModes(&target->modes, modes) != 1) {
    target->Reset();
    return 0;
  }
  target->plain = plain;
  target->iWordA = iWordA;
  target->iWordB = iWordB;
  target->device = device;
  target->holder = holder;
  return 1;
}

void SLWCaptureResource::Reset() {
  modes.Reserve(0, false);
  modes.elementSize = static_cast<int32_t>(sizeof(lw::SLWCaptureMode));
  holder.Clear();
  plain = Plain{};
  std::memset(plain.devicePath, 0, sizeof(plain.devicePath));
  plain.iResource = -1;
  plain.iSysEnum = -1;
}

void SLWCaptureResource::Init() {
  Reset();
  iWordA = kHeaderSize;
  iWordB = 0;
  device.Reset();
  next = nullptr;
}

int SLWCaptureResource::CopyHeaderFrom(const SLWCaptureResource& source) {
  if (&source == this) return 1;
  SLWCaptureModeTable copied;
  if (AssignModes(&copied, source.modes) != 1) return 0;
  modes.Swap(copied);
  const int32_t ownId = plain.iResource;
  plain = source.plain;
  plain.iResource = ownId;
  iWordA = source.iWordA;
  return 1;
}

int FillFromResource(lw::SLWCameraDeviceDesc* desc, const SLWCaptureResource& resource) {
  if (desc == nullptr) return 0;
  lw::SLWArray<lw::SLWCaptureMode> copied;
  try {
    if (copied.Assign(resource.modes) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  desc->modes.Swap(copied);
  static_assert(sizeof(desc->path) == sizeof(resource.plain.devicePath));
  std::memcpy(desc->path, resource.plain.devicePath, sizeof(desc->path));
  desc->index = resource.plain.iSysEnum;
  desc->deviceClass = resource.plain.tDevClass;
  desc->bus = resource.plain.iWords[0];
  desc->kind = resource.plain.iWords[1];
  lw::StoreNarrowName(resource.plain.name, kResourceNameLength, desc->name);
  desc->props = resource.plain.props;
  return 1;
}

void SLWCaptureResource::TakeDevice(const lw::SLWCaptureDevice& source) {
  if (source.bDeviceInfoValid != 0) {
    const lw::SLWCaptureDeviceInfo own = device.info;
    device = source;
    device.info = own;
  } else {
    device = source;
  }
}

void SLWCaptureResource::ToDeviceInfo(lw::SLWDeviceInfo* info) const {
  info->Reset();
  info->iWord0 = plain.tDevClass;
  CopyText(info->descStr, plain.displayName);
  CopyText(info->orgDescStr, plain.name);
  CopyText(info->uidStr, plain.devicePath);
  info->iSysEnum = plain.iSysEnum;
  info->resID = plain.iResource;
  info->tDevClass = plain.tDevClass;
  FillCommon(info, plain.bDefaultDevice, 0, holder.bInUse != 0);
}

// --- "MANAGE_RESOURCE" --------------------------------------------------------------------------

CLWDS_LimitedResources::CLWDS_LimitedResources() {
  type = kDataSetTypeLimitedResources;
  vNames.Init();
}

int CLWDS_LimitedResources::OnRelease() {
  displays.Clear();
  captures.Clear();
  vNames.Init();
  iDefault = kResourceDefaultWord;
  return CLWDataSet::OnRelease();
}

int32_t CLWDS_LimitedResources::NumberOfPath(const char16_t* path) {
  for (int32_t i = 0; i < vNames.count; ++i) {
    if (SamePath(vNames.data[i].text, path)) return i;
  }
  SLWResourceName* name = nullptr;
  try {
    name = vNames.AddNew();
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (name == nullptr) return -1;
  std::memcpy(name->text, path, sizeof(name->text));
  return vNames.count - 1;
}

int CLWDS_LimitedResources::MergeDisplays(SLWDisplayResourceList* source) {
  for (SLWOutputWindowDef* n = displays.head; n != nullptr; n = n->next) n->bPresent = 0;
  int result = 1;
  for (SLWOutputWindowDef* node = source->head; node != nullptr;) {
    SLWOutputWindowDef* following = node->next;
    SLWOutputWindowDef* match = displays.head;
    while (match != nullptr && !SamePath(match->uidStr, node->uidStr)) match = match->next;
    if (match != nullptr) {
      match->CopyDefinition(*node);
    } else {
      const int32_t number = NumberOfPath(node->uidStr);
      if (number < 0) {
        result = -1;
        break;
      }
      source->Unlink(node);
      node->resID = number;
      displays.PushBack(node);
    }
    node = following;
  }
  for (SLWOutputWindowDef* n = displays.head; n != nullptr;) {
    SLWOutputWindowDef* following = n->next;
    if (n->bPresent == 0 && n->trailFlag.bInUse == 0) displays.Remove(n);
    n = following;
  }
  return result;
}

int CLWDS_LimitedResources::MergeCaptures(SLWCaptureResourceList* source) {
  for (SLWCaptureResource* n = captures.head; n != nullptr; n = n->next) n->plain.bPresent = 0;
  int result = 1;
  for (SLWCaptureResource* node = source->head; node != nullptr;) {
    SLWCaptureResource* following = node->next;
    SLWCaptureResource* match = captures.head;
    while (match != nullptr && !SamePath(match->plain.devicePath, node->plain.devicePath)) {
      match = match->next;
    }
    if (match != nullptr) {
      const int32_t number = match->plain.iResource;
      if (match->modes.elementSize != node->modes.elementSize ||
          AssignModes(&match->modes, node->modes) != 1) {
        match->Reset();
      } else {
        match->plain = node->plain;
        match->plain.iResource = number;
      }
    } else {
      const int32_t number = NumberOfPath(node->plain.devicePath);
      if (number < 0) {
        result = -1;
        break;
      }
      source->Unlink(node);
      node->plain.iResource = number;
      captures.PushBack(node);
    }
    node = following;
  }
  for (SLWCaptureResource* n = captures.head; n != nullptr;) {
    SLWCaptureResource* following = n->next;
    if (n->plain.bPresent == 0 && n->holder.bInUse == 0) captures.Remove(n);
    n = following;
  }
  return result;
}

int CLWDS_LimitedResources::DisplayOperation(SLWResourceAccess* access) {
  SLWOutputWindowDef* node =
      FindByNumber(displays.head, access->iResource, &SLWOutputWindowDef::resID);
  if (node == nullptr) return 0;
  void* data = access->data;
  switch (access->tOperation) {
    case kResourceCopy:
      if (data == nullptr) return -1;
      static_cast<SLWOutputWindowDef*>(data)->CopyFrom(*node);
      return 1;
    case kResourceAcquire:
      if (node->bPresent == 0 || data == nullptr) return -1;
      if (Hold(&node->trailFlag, access->agent) != 1) return -1;
      node->view = *static_cast<const SLWDisplayViewRecord*>(data);
      return 1;
    case kResourceRelease:
      if (node->trailFlag.bInUse == 0) return 1;
      if (node->trailFlag.entity != access->agent) return -1;
      node->Release();
      return 1;
    case kResourceQueryHolder:
      return QueryHolder(node->trailFlag, node->bPresent != 0, access);
    case kResourceWriteFiveWords:
      if (data == nullptr) return -1;
      if (node->trailFlag.bInUse != 0 && access->idHolder != node->trailFlag.entityId) return -1;
      std::memcpy(node->fiveWords, data, sizeof(node->fiveWords));
      return 1;
    case kResourceReadFiveWords:
      if (data == nullptr) return -1;
      std::memcpy(data, node->fiveWords, sizeof(node->fiveWords));
      return 1;
    case kResourceApplyCustom: {
      if (data == nullptr) return 0;
      const auto* custom = static_cast<const SLWCustomResource*>(data);
      if ((custom->fParam & kCustomResourceName) != 0) CopyText(node->descStr, custom->strDesc);
      return 1;
    }
    default:
      return -1;
  }
}

int CLWDS_LimitedResources::CaptureOperation(SLWResourceAccess* access) {
  SLWCaptureResource* node = FindCapture(captures, access->iResource);
  if (node == nullptr) return 0;
  void* data = access->data;
  switch (access->tOperation) {
    case kResourceCopy:
      if (data == nullptr) return -1;
      return node->CopyTo(static_cast<SLWCaptureResource*>(data)) == 1 ? 1 : -1;
    case kResourceAcquire:
      if (node->plain.bPresent == 0 || data == nullptr) return -1;
      if (Hold(&node->holder, access->agent) != 1) return -1;
      node->TakeDevice(*static_cast<const lw::SLWCaptureDevice*>(data));
      return 1;
    case kResourceRelease:
      if (node->holder.bInUse == 0) return 1;
      if (node->holder.entity != access->agent) return -1;
      node->Release();
      if (data != nullptr) node->TakeDevice(*static_cast<const lw::SLWCaptureDevice*>(data));
      return 1;
    case kResourceQueryHolder:
      return QueryHolder(node->holder, node->plain.bPresent != 0, access);
    case kResourceApplyCustom: {
      if (data == nullptr) return 0;
      const auto* custom = static_cast<const SLWCustomResource*>(data);
      if ((custom->fParam & kCustomResourceName) != 0) {
        CopyText(node->plain.displayName, custom->strDesc);
      }
      if ((custom->fParam & kCustomResourceCaptureInfo) != 0) node->device.info = custom->info;
      return 1;
    }
    case kResourceUpdateDevice:
      if (node->holder.bInUse == 0 || data == nullptr || node->holder.entity != access->agent) {
        return 0;
      }
      node->TakeDevice(*static_cast<const lw::SLWCaptureDevice*>(data));
      return 1;
    default:
      return -1;
  }
}

int CLWDS_LimitedResources::ReleaseAllOf(const CLWAgent* agent) {
  if (agent == nullptr) return 0;
  int released = 0;
  for (SLWOutputWindowDef* n = displays.head; n != nullptr; n = n->next) {
    if (n->trailFlag.bInUse != 0 && n->trailFlag.entity == agent) {
      n->Release();
      released = 1;
    }
  }
  for (SLWCaptureResource* n = captures.head; n != nullptr; n = n->next) {
    if (n->holder.bInUse != 0 && n->holder.entity == agent) {
      n->Release();
      released = 1;
    }
  }
  return released;
}

int CLWDS_LimitedResources::ReadChannel(LWDataSetChannel channel, void* destination,
                                        CLWAgent* reader) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelResourceDefault:
      std::memcpy(destination, &iDefault, sizeof(iDefault));
      return 1;
    case kChannelDisplayResources:
    case kChannelCaptureResources: {
      auto* infos = static_cast<SLWDeviceInfoArray*>(destination);
      infos->count = 0;
      auto add = [infos](const auto& node) {
        lw::SLWDeviceInfo* info = nullptr;
        try {
          info = infos->AddNew();
        } catch (const std::bad_alloc&) {
          return false;
        }
        if (info == nullptr) return false;
        node.ToDeviceInfo(info);
        return true;
      };
      if (channel == kChannelDisplayResources) {
        for (const SLWOutputWindowDef* n = displays.head; n != nullptr; n = n->next) {
          if (n->bPresent != 0 && !add(*n)) return -1;
        }
      } else {
        for (const SLWCaptureResource* n = captures.head; n != nullptr; n = n->next) {
          if (n->plain.bPresent != 0 && !add(*n)) return -1;
        }
      }
      return 1;
    }
    case kChannelDisplayResource:
    case kChannelCaptureResource: {
      auto* access = static_cast<SLWResourceAccess*>(destination);
      // Shared readers run side by side: an operation that changes a node needs the exclusive
      // hold, which a reader has only when it is the data set's writer.
      if (ChangesNode(access->tOperation) && lifeState == kLifeStarted &&
          pWriter.load() != reader) {
        return -1;
      }
      return channel == kChannelDisplayResource ? DisplayOperation(access)
                                                : CaptureOperation(access);
    }
    default:
      return -1;
  }
}

int CLWDS_LimitedResources::WriteChannel(LWDataSetChannel channel, const void* source,
                                         CLWAgent* writer) {
  // Operations and the release hand back results through the caller's record, which the write
  // interface passes as a constant.
  void* record = const_cast<void*>(source);
  switch (channel) {
    case kChannelResourceDefault:
      if (writer != pOwner) return 0;
      iDefault = kResourceDefaultWord;
      if (source != nullptr) std::memcpy(&iDefault, source, sizeof(iDefault));
      return 1;
    case kChannelDisplayResources:
      if (writer != pOwner) return 0;
      if (source == nullptr) return -1;
      return MergeDisplays(static_cast<SLWDisplayResourceList*>(record));
    case kChannelCaptureResources:
      if (writer != pOwner) return 0;
      if (source == nullptr) return -1;
      return MergeCaptures(static_cast<SLWCaptureResourceList*>(record));
    case kChannelDisplayResource:
      if (source == nullptr) return -1;
      return DisplayOperation(static_cast<SLWResourceAccess*>(record));
    case kChannelCaptureResource:
      if (source == nullptr) return -1;
      return CaptureOperation(static_cast<SLWResourceAccess*>(record));
    case kChannelDropAgent:
      return ReleaseAllOf(static_cast<const CLWAgent*>(source));
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
