// The sections of a calibration set beside its records, read as the set loader reads them from
// the whole document: the presentation start parameters, the custom resources, the display
// splits and the display adapters (then the splits bound to them). The input is laid out as a
// stored set file is: the XML text, a zero byte, then the blocks, each as a 32-bit length and
// its bytes; a block is known by the input offset of its bytes, which the data elements'
// binOffset names (the seeds are made that way).
#include <new>
#include <string_view>

#include "core/calibset_xml/custom_resource_record.h"
#include "core/calibset_xml/display_adapter_def_record.h"
#include "core/calibset_xml/display_split_records.h"
#include "core/calibset_xml/present_start_record.h"
#include "fuzz/fuzz_support.h"

namespace {

// Fields are summed as words, so that any value adds without overflow.
uint32_t Word(int32_t value) {
  return static_cast<uint32_t>(value);
}

void ReadPresentStart(const lwos::xml::Document& document, lw::BinSectionMap* blocks) {
  lw::SLWPresentStartParamList list;
  lw::ReadPresentStartParams(&list, document.Root(), blocks);
  // Every entry a pipe kept is touched, so that a count larger than what was filled shows.
  volatile uint32_t sum = 0;
  for (const lw::SLWPresentStartParam* pipe = list.nodes.head; pipe != nullptr; pipe = pipe->next) {
    sum = sum + Word(pipe->fixed.uidPipe) + pipe->fixed.Common_Desc[0];
    for (int32_t i = 0; i < pipe->entries.count; ++i) {
      const lw::SLWPresentResource& entry = pipe->entries.data[i];
      sum = sum + Word(entry.uid) + entry.uidStr[0] + entry.desc[0] +
            Word(entry.captureCard.iChannel);
    }
  }
  (void)sum;
  // A load is followed by a save: what was read is written back.
  lwos::xml::Document saved;
  lw::WritePresentStartParams(&list, saved.AppendElement("lumacore"));
}

void ReadCustomResources(const lwos::xml::Document& document, lw::BinSectionMap* blocks) {
  LWRunTimeEnvironement::SLWCustomResourceList list;
  lw::ReadCostumResourceParams(document.Root(), &list, blocks);
  volatile uint32_t sum = 0;
  for (int32_t i = 0; i < list.vEntries.count; ++i) {
    const LWRunTimeEnvironement::SLWCustomResource& entry = list.vEntries.data[i];
    sum = sum + Word(entry.uid) + entry.uidStr[0] + entry.strDesc[0] + Word(entry.info.iMode) +
          entry.info.mode.formatBlock[sizeof(entry.info.mode.formatBlock) - 1];
  }
  (void)sum;
  lwos::xml::Document saved;
  lw::AppendCostumResourceParams(&list, saved.AppendElement("lumacore"));
}

void ReadSplitsAndAdapters(const lwos::xml::Document& document) {
  lw::DisplayAdapterDefArray definitions;
  try {
    lw::ReadDisplayAdapterDefs(document.SelectSingleNode("/orvane/lumacore/DisplayAdapter"),
                               &definitions);
  } catch (const std::bad_alloc&) {
    definitions.count = 0;  // as the set loader does
  }
  // The loader resolves the definitions against this PC's displays; here every other one
  // stands for a display that was found.
  for (int32_t i = 0; i < definitions.count; ++i) definitions.data[i].iOsDisplay = i % 2 ? -1 : i;
  lw::SLWDisplaySplitList splits;
  if (lw::ReadDisplaySplits(&splits, &document) == 1) lw::RebindSplitList(&splits, definitions);
  volatile uint32_t sum = 0;
  for (int32_t i = 0; i < splits.vSplits.count; ++i) {
    const lw::SLWDisplaySplit& split = splits.vSplits.data[i];
    sum = sum + Word(split.qHorizontal) + split.strDispID[0] + split.interfaceName.szName[0];
  }
  (void)sum;
  lwos::xml::Document saved;
  lw::WriteDisplaySplits(splits, saved.AppendElement("SplitInformation"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::BinSectionMap blocks;
  const size_t textSize = lw::fuzz::SplitTextAndBlocks(data, size, &blocks);
  lwos::xml::Document document;
  if (!document.LoadXml(std::string_view(reinterpret_cast<const char*>(data), textSize))) return 0;
  // The loader reads each section under its own guard (a DOM failure or memory that runs out
  // ends that section only), the custom resources first: both take blocks from the one map.
  for (void (*read)(const lwos::xml::Document&, lw::BinSectionMap*) :
       {&ReadCustomResources, &ReadPresentStart}) {
    try {
      read(document, &blocks);
    } catch (const lwos::xml::DomError&) {
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    ReadSplitsAndAdapters(document);
  } catch (const lwos::xml::DomError&) {
  }
  return 0;
}
