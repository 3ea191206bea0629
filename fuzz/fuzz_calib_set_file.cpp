// The calibration-set file as the set loader reads it from bytes: the container (the XML text
// up to its closing tag, the blocks and the end record), then every CalibSet element's compound
// description and payload with the blocks it names.
#include <memory>
#include <new>

#include "core/api/calibset/calib_set_file_blocks.h"
#include "core/calibset_xml/calib_payload_record.h"
#include "core/calibset_xml/compound_info_record.h"
#include "core/formats/text_helpers.h"
#include "fuzz/fuzz_support.h"
#include "platform/xml/dom_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::fuzz::InputStream input(data, size);
  if (input.get() == nullptr) return 0;
  lwos::xml::Document document;
  lw::BinSectionMap blocks;
  uint32_t error = 0;
  if (lw::CalibSetFile::Read(input.get(), &document, &blocks, &error) != 1) return 0;
  lw::SLWFileVersion version;
  lw::ReadVersionBuild(document.SelectSingleNode("/orvane/lumacore/settings"), &version);
  const lwos::xml::NodeList elements = document.SelectNodes("/orvane/lumacore/CalibSet");
  for (const lwos::xml::Node& element : elements) {
    // Each record is read under its own guard, as the loader reads its parts.
    try {
      auto compound = std::make_unique<lw::SLWCalibCompound>();
      if (lw::ReadCompoundInfo(compound.get(), element, version) != 1) continue;
      auto record = std::make_unique<lw::SLWCalibData>();
      if (lw::ReadCalibPayload(record.get(), element, compound.get(), &blocks) != 1) continue;
      // Every plane a reader kept is touched, so that a size larger than what was filled shows.
      volatile uint32_t sum = 0;
      for (const lw::SLWImage* image : {&record->PrjBmp, &record->CamBmp, &record->Map3DBmp}) {
        for (int32_t p = 0; p < image->planes.count; ++p) {
          const lw::SLWImageBuffer* plane = image->planes.data[p];
          if (plane != nullptr && plane->size > 0) sum = sum + plane->data[plane->size - 1];
        }
      }
      (void)sum;
    } catch (const lwos::xml::DomError&) {
    } catch (const std::bad_alloc&) {
    }
  }
  return 0;
}
