/*
 * Carries custom resources and the presentation start list between the in-memory content and a set
 * document's XML. Both directions handle custom resources first, but writing chains the two
 * sections through one result while reading judges each by itself. The bit in stream->sections is
 * set only after a section was read, so it tells what was really loaded, not what was asked for.
 */
#include "core/api/calib_set_file_sections.h"

#include <new>

#include "core/records/custom_resource_record.h"
#include "core/records/present_start_record.h"

namespace LWRunTimeEnvironement {

int WriteCalibSetResourceSections(const CalibContentParts& parts, lwos::xml::Node core) {
  int result = 1;
  // A bit without its pointer is passed over and still counts as 1, so success does not prove that
  // the section was written.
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
      read = lw::ReadCostumResourceParams(document.Root(), &loaded, blocks);
      if (read == 1) {
        // The entries are copied because loaded ends with this block; a bad_alloc from the copy
        // takes the same failure path as a failed read.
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
      read = lw::ReadPresentStartParams(&stream->resourceList, document.Root(), blocks);
    } catch (const std::bad_alloc&) {
      read = -1;
    }
    if (read == 1) {
      stream->sections |= kContentResourceList;
    } else {
      // This list is filled in place, without a local one in between, so whatever a failed read
      // left in it is released here.
      stream->resourceList.Free();
      *error |= kContentErrorStream;
    }
  }
}

}  // namespace LWRunTimeEnvironement
