/*
 * Moves the parts of a calibration-set document that sit beside its records between the XML and
 * the running program. On a load, ReadDisplayAdapterSection has to run before ReadSplitSection,
 * because the definitions it fills are what the splits are rebound through. ReadSplitSection and
 * ReadCalibSetResourceSections set a section's bit in the stream only after its data has arrived,
 * so the bits tell a real section from an absent one. The write side is driven by the same bits in
 * CalibContentParts, except for the adapter element, which is appended in either case.
 */
#include "core/api/calibset/calib_set_file_sections.h"

#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/api/requests/display_setup.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/calibset_xml/custom_resource_record.h"
#include "core/calibset_xml/display_adapter_def_record.h"
#include "core/calibset_xml/display_split_records.h"
#include "core/calibset_xml/present_start_record.h"
#include "core/runtime/files/record_xml.h"

namespace LWRunTimeEnvironement {

namespace {

// Version 3.3.1 is the first whose splits name their displays the way this PC binds them.
bool CarriesSplits(const lw::SLWFileVersion& v) {
  // Compared from the major number down: 3.3.1, 3.4.0 and 4.0.0 pass, while 3.3.0 and 2.9.9 do
  // not.
  return v.major > 3 || (v.major == 3 && v.minor > 3) ||
         (v.major == 3 && v.minor == 3 && v.patch >= 1);
}

}  // namespace

void AppendDisplayAdapterSection(lwos::xml::Node lumacore, CLWSA_IdleScheduler* root) {
  lwos::xml::Node element = lw::AppendRecordElement(lumacore, "DisplayAdapter");
  if (root == nullptr) return;
  CLWInterOb* link = root->pLinks[CLWSA_IdleScheduler::kDevInfoOut];
  CLWDataSet* outDevices = link != nullptr ? link->GetDataSet() : nullptr;
  SLWDataSetHold outDevicesHold;
  // The order matters: the lock is tried only on a data set that exists and is started. The hold
  // is declared outside the condition so that it lasts while adapters, a pointer and not a copy,
  // is written out below.
  if (outDevices == nullptr || !outDevices->IsStarted() ||
      outDevicesHold.Lock(outDevices, false, root, root->timeout) != 1) {
    return;
  }
  OutDeviceList* adapters = nullptr;
  if (outDevices->ReadLocked(root, kChannelDeviceListAddress, &adapters) == 1 &&
      adapters != nullptr) {
    lw::WriteDisplayAdapterDefs(element, adapters);
  }
}

int AppendSplitSection(lwos::xml::Node lumacore, const CalibContentParts& parts, int result) {
  if ((parts.sections & kContentSplits) == 0 || parts.splits == nullptr ||
      parts.splits->count <= 0) {
    return result;
  }
  lw::SLWDisplaySplitList list;
  // Copying comes before the element is appended, so a failed copy leaves no empty
  // SplitInformation behind.
  if (list.vSplits.Assign(*parts.splits) != 1) return -1;
  list.bValid = 1;
  return lw::WriteDisplaySplits(list, lw::AppendRecordElement(lumacore, "SplitInformation"));
}

void ReadDisplayAdapterSection(const lwos::xml::Document& document,
                               lw::DisplayAdapterDefArray* definitions, CLWSA_IdleScheduler* root) {
  // Reset first, so that the early return below does not leave definitions from a previous load.
  definitions->count = 0;
  const lwos::xml::Node element = document.SelectSingleNode("/orvane/lumacore/DisplayAdapter");
  if (!element) return;
  try {
    if (lw::ReadDisplayAdapterDefs(element, definitions) != 1) return;
  } catch (const std::bad_alloc&) {
    definitions->count = 0;
    return;
  }
  CLWInterOb* link = root != nullptr ? root->pLinks[CLWSA_IdleScheduler::kDevInfoOut] : nullptr;
  CLWDataSet* outDevices = link != nullptr ? link->GetDataSet() : nullptr;
  // A non-null outDevices implies a non-null root, which is why root->timeout can be read here.
  // Only -1 counts as a failure to resolve.
  if (outDevices == nullptr ||
      ResolveDisplayAdapterDefs(definitions, 0, outDevices, root, root->timeout) == -1) {
    // Nothing to resolve against: every definition stays unresolved.
    for (int32_t i = 0; i < definitions->count; ++i) definitions->data[i].iOsDisplay = -1;
  }
}

int ReadSplitSection(const lwos::xml::Document& document, const lw::SLWFileVersion& version,
                     const lw::DisplayAdapterDefArray& definitions, uint32_t flags,
                     CalibContentStream* stream) {
  // Returning 1 with the bit unset means "leave this PC's splits alone". An element whose splits
  // match no display still sets the bit, with an empty list.
  if ((flags & kContentSplits) == 0 || !CarriesSplits(version) ||
      !document.SelectSingleNode("/orvane/lumacore/SplitInformation")) {
    return 1;
  }
  lw::SLWDisplaySplitList list;
  if (lw::ReadDisplaySplits(&list, &document) != 1) return -1;
  lw::RebindSplitList(&list, definitions);
  try {
    stream->splits.assign(list.vSplits.data, list.vSplits.data + list.vSplits.count);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  stream->sections |= kContentSplits;
  return 1;
}

// --- custom resources and presentation start parameters ---------------------------------------

int WriteCalibSetResourceSections(const CalibContentParts& parts, lwos::xml::Node core) {
  int result = 1;
  if ((parts.sections & kContentCustomResources) != 0 && parts.customResources != nullptr) {
    result = lw::AppendCostumResourceParams(parts.customResources, core);
  }
  if (result == 1 && (parts.sections & kContentResourceList) != 0 &&
      parts.resourceList != nullptr) {
    result = lw::WritePresentStartParams(parts.resourceList, core);
  }
  return result;
}

void ReadCalibSetResourceSections(const lwos::xml::Document& document, lw::BinSectionMap* blocks,
                                  uint32_t flags, bool guiService, CalibContentStream* stream,
                                  int32_t* error) {
  if ((flags & kContentCustomResources) != 0 && guiService) {
    SLWCustomResourceList loaded;
    int read = -1;
    try {
      // Read into a local list first; the stream gets a copy only when the whole section was read.
      read = lw::ReadCostumResourceParams(document.Root(), &loaded, blocks);
      if (read == 1) {
        stream->customResources.assign(loaded.vEntries.data,
                                       loaded.vEntries.data + loaded.vEntries.count);
      }
    } catch (const std::bad_alloc&) {
      read = -1;
    }
    if (read == 1) {
      stream->sections |= kContentCustomResources;
    } else {
      stream->customResources.clear();
      *error |= kContentErrorStream;
    }
  }
  if ((flags & kContentResourceList) != 0) {
    int read = -1;
    try {
      // This one reads straight into the stream, so the failure branch has to free whatever was
      // already taken.
      read = lw::ReadPresentStartParams(&stream->resourceList, document.Root(), blocks);
    } catch (const std::bad_alloc&) {
      read = -1;
    }
    if (read == 1) {
      stream->sections |= kContentResourceList;
    } else {
      stream->resourceList.Free();
      *error |= kContentErrorStream;
    }
  }
}

}  // namespace LWRunTimeEnvironement
