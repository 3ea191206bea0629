/*
 * Reads a core's resource list from its byte form, picks pipes out of it and writes it back.
 * PackResourceList does the larger job: it parses the list, mends references against the core's
 * compounds, moves the mended and active pipes to a second list and serialises both. The core's
 * bytes are replaced only after both forms are written, so a failure leaves them as they were.
 */
#include "core/sessions/network/network_core_resources.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr size_t kCompoundSize = sizeof(lw::SLWCalibCompound);

// Whether the core's calibration compounds hold the display (3) or super (4) compound of that
// number.
bool CoreHolds(const SLWNetCalibCoreNode& core, int32_t device, int32_t number) {
  const bool super = device == lw::kResourceDeviceSuperCompound;
  const uint32_t flag = super ? lw::kExtCalibSuperCompound : lw::kExtCalibDisplayCompound;
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  // The bound leaves out a trailing partial record. Each record is copied into one reused heap
  // object, since the byte buffer holds no typed compounds.
  for (size_t at = 0; at + kCompoundSize <= core.compounds.size(); at += kCompoundSize) {
    std::memcpy(static_cast<void*>(compound.get()), core.compounds.data() + at, kCompoundSize);
    const int32_t key = super ? compound->superCompoundID : compound->compoundID;
    // The number alone is not enough: a compound with compoundID 8 but without the display flag
    // does not count as display compound 8.
    if ((compound->MethDesc.fExtCalib & flag) != 0 && key == number) return true;
  }
  return false;
}

bool CompoundReference(const lw::ResourceParam& resource) {
  return resource.bUsed != 0 && resource.tResource == lw::kResourceOutput &&
         (resource.tDevice == lw::kResourceDeviceDisplayCompound ||
          resource.tDevice == lw::kResourceDeviceSuperCompound);
}

// Mends the pipe's references to compounds the core no longer holds; whether any was.
bool MendReferences(const SLWNetCalibCoreNode& core, const SLWResourceRedirect& redirect,
                    lw::SLWResourceParam* pipe) {
  bool mended = false;
  // The index advances only past entries that stay. After RemoveAt the same index is examined
  // again, so two lost references in a row are both handled.
  for (int32_t i = 0; i < pipe->entries.count;) {
    lw::ResourceParam& resource = pipe->entries.data[i];
    if (!CompoundReference(resource) || CoreHolds(core, resource.tDevice, resource.uid)) {
      ++i;
      continue;
    }
    mended = true;
    // Display compounds are never redirected, and an empty redirect is not called, as calling an
    // empty std::function throws.
    const int32_t entry = resource.tDevice == lw::kResourceDeviceSuperCompound && redirect
                              ? redirect(resource.uid)
                              : -1;
    if (entry >= 0) {
      resource.uid = entry;
      std::memset(resource.uidStr, 0, sizeof resource.uidStr);
      ++i;
    } else {
      pipe->entries.RemoveAt(i);
    }
  }
  return mended;
}

bool Active(const lw::SLWResourceParam& pipe) {
  return pipe.fixed.bUsed != 0 && pipe.fixed.bStartOutput != 0;
}

// The list's memory form into bytes (behind `before` bytes of room); false when it cannot be had.
bool FormOf(lw::SLWPresentStartList* list, size_t before, std::vector<uint8_t>* bytes) {
  try {
    // The leading room stays zeroed for the caller to fill in; the list is written behind it.
    bytes->assign(before + static_cast<size_t>(lw::GetResourceListSize(list)), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t* cursor = bytes->data() + before;
  return lw::WriteResourceList(list, &cursor, bytes->data() + bytes->size()) == 1;
}

}  // namespace

int ReadCoreResources(const SLWNetCalibCoreNode& core, lw::SLWPresentStartList* list) {
  list->Free();
  if (core.resourceList.empty()) return 1;
  const uint8_t* cursor = core.resourceList.data();
  if (lw::ReadResourceList(list, &cursor, core.resourceList.data() + core.resourceList.size()) !=
      1) {
    // A failed read may have left some pipes in the list; callers are promised an empty one.
    list->Free();
    return 0;
  }
  return 1;
}

std::vector<int32_t> ActiveResourceIds(const SLWNetCalibCoreNode& core) {
  lw::SLWPresentStartList list;
  std::vector<int32_t> ids;
  if (ReadCoreResources(core, &list) == 1) {
    for (const lw::SLWResourceParam* pipe = list.nodes.head; pipe != nullptr; pipe = pipe->next) {
      if (Active(*pipe)) ids.push_back(pipe->fixed.uidPipe);
    }
  }
  list.Free();
  return ids;
}

int PackResourceList(SLWNetCalibCoreNode* core, const SLWResourceRedirect& redirect,
                     std::vector<uint8_t>* out) {
  out->clear();
  if (core->bConnected == 0 || core->resourceList.empty()) return 1;
  lw::SLWPresentStartList kept;
  lw::SLWPresentStartList taken;
  // Both lists are released on every exit from here on, so each return below goes through this
  // helper.
  const auto done = [&](int result) {
    kept.Free();
    taken.Free();
    return result;
  };
  if (ReadCoreResources(*core, &kept) != 1) return done(0);
  for (lw::SLWResourceParam* pipe = kept.nodes.head; pipe != nullptr;) {
    // Taken before the pipe moves, because joining the other list changes its next link.
    lw::SLWResourceParam* following = pipe->next;
    // Mending runs in its own statement, before the active test, so an active pipe has its
    // references mended too. Pipes not in use are left untouched.
    const bool mended = pipe->fixed.bUsed != 0 && MendReferences(*core, redirect, pipe);
    if (mended || Active(*pipe)) {
      kept.nodes.Unlink(pipe);
      taken.nodes.PushBack(pipe);
    }
    pipe = following;
  }
  if (taken.nodes.count == 0) return done(1);
  constexpr size_t kHeader = 12;
  std::vector<uint8_t> form;
  std::vector<uint8_t> rest;
  if (!FormOf(&taken, kHeader, &form) || !FormOf(&kept, 0, &rest)) return done(0);
  // The size excludes the header: a form of 212 bytes in total gives {1, 1, 200}.
  const int32_t header[3] = {1, 1, static_cast<int32_t>(form.size() - kHeader)};
  std::memcpy(form.data(), header, sizeof header);
  *out = std::move(form);
  // When every pipe was taken the core gets empty bytes rather than the form of an empty list, and
  // a later call then returns early with nothing to send.
  core->resourceList = kept.nodes.count > 0 ? std::move(rest) : std::vector<uint8_t>{};
  return done(1);
}

}  // namespace LWRunTimeEnvironement
