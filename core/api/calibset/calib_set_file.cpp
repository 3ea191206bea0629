// The root scheduler's calibration-set file: its content (calibration records, display splits,
// the displays and the reduced calibration feature word) as a document written through the set
// file's block pass, and read back whole before the records are placed on this PC's displays
// exactly as the content stream's records are.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/calibset/calib_content_stream.h"
#include "core/api/calibset/calib_set_file_blocks.h"
#include "core/api/calibset/calib_set_file_sections.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/display_setup.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/calibset_xml/calib_payload_record.h"
#include "core/calibset_xml/compound_info_record.h"
#include "core/formats/text_helpers.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/record_xml.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/xml/dom_error.h"

namespace LWRunTimeEnvironement {

namespace {

using lwos::xml::Document;
using lwos::xml::Node;

constexpr uint32_t kSetFileStartUp = 0x100;
// The sections this file carries.
constexpr uint32_t kSetFileSections = kContentRecords | kContentSelection | kContentSplits |
                                      kContentResourceList | kContentCustomResources;

// The document of one save: settings, common, the displays, the splits and one CalibSet per
// record. -1 when no section was written.
int BuildCalibSetDocument(const CalibContentParts& parts, int reducedFlags,
                          lw::SLWCalibPayloadSave* payloadSave, Document* document,
                          CLWSA_IdleScheduler* scheduler) {
  document->AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
  Node root = document->AppendElement("orvane");
  Node core = lw::AppendRecordElement(root, "lumacore");
  Node settings = lw::AppendRecordElement(core, "settings");
  lw::SetRecordAttribute(settings, "version", lw::RecordValue::Text(u"3.3.1"));
  lw::SetRecordAttribute(settings, "build", lw::RecordValue::Text(u"6231"));
  Node common = lw::AppendRecordElement(core, "common");
  lw::SetRecordAttribute(common, "reducedCalibFeature", lw::RecordValue::Int(parts.featureWord));
  AppendDisplayAdapterSection(core, scheduler);
  // Each section written gives the build its result; a section that fails fails the save.
  const bool splits =
      (parts.sections & kContentSplits) != 0 && parts.splits != nullptr && parts.splits->count > 0;
  int result = AppendSplitSection(core, parts, -1);
  if (splits && result != 1) return -1;
  if ((parts.sections & (kContentRecords | kContentSelection | kContentResourceList |
                         kContentCustomResources)) != 0) {
    result = WriteCalibSetResourceSections(parts, core);
  }
  if (result == 1 && parts.records != nullptr && parts.live != nullptr) {
    for (size_t i = 0; i < parts.records->size() && result == 1; ++i) {
      Node element = lw::AppendRecordElement(core, "CalibSet");
      lw::SetRecordAttribute(element, "no", lw::RecordValue::I4(static_cast<int32_t>(i)));
      lw::SLWCalibCompound copy = (*parts.records)[i];
      copy.listIndex = 0;
      // The writer only reads the live record (a reduced camera image is a copy kept in the
      // save); it stays under the shared lock until the blocks are stored.
      const lw::SLWCalibData* live = (*parts.live)[i];
      if (lw::WriteCompoundInfo(&copy, element, live->nScatterCalibs()) != 1 ||
          lw::WriteCalibPayload(live, element, reducedFlags, payloadSave) != 1) {
        result = -1;
      }
    }
  }
  lw::CalibSetFile::AppendPadding(document);
  return result;
}

// The file keeps no record names, and a single-display record needs one to be stored: it takes
// its display's description, or its identification when the description is empty.
void NameAfterDisplay(lw::SLWCalibCompound* record) {
  if ((record->MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) !=
      0) {
    return;
  }
  const std::u16string_view description = lw::FieldView(record->PrjInfo.descStr);
  // Records are matched by the whole field: nothing of an earlier name stays behind this one.
  lw::StoreFixedText(record->name,
                     description.empty() ? lw::FieldView(record->PrjInfo.uidStr) : description);
}

// A record reader's answer; -1 when the element lacks a node the reader needs (the DOM raises
// it), so that a damaged set is refused instead of ending the root scheduler's handler.
template <typename Read>
int ReadRecordPart(const Read& read) {
  try {
    return read();
  } catch (const lwos::xml::DomError&) {
    return -1;
  }
}

// A set write's progress into the process interface's header, with the root scheduler's time-out.
class HostProgress : public lw::CalibSetWriteProgress {
 public:
  HostProgress(lw::SLWProcessInterface* host, uint32_t timeout) : host_(host), timeout_(timeout) {}
  void Step(int32_t step, int32_t percent) override { host_->SetProgress(timeout_, step, percent); }
  void StepValue(int32_t step, int32_t value) override {
    host_->SetStepValue(step, value, timeout_);
  }
  void Percent(int32_t percent) override { host_->SetPercent(percent, timeout_); }

 private:
  lw::SLWProcessInterface* host_;
  uint32_t timeout_;
};

}  // namespace

int CLWSA_IdleScheduler::WriteCalibSetFile(FILE* file, uint32_t flags, const int32_t* selection) {
  const int result = lw::WriteStaged(
      file, [&](FILE* staging) { return WriteCalibSetFileDirect(staging, flags, selection); });
  // A copy into the caller's stream that failed.
  return result < 0 ? SaveFailed(file, &requestError) : result;
}

int CLWSA_IdleScheduler::WriteCalibSetFileDirect(FILE* file, uint32_t flags,
                                                 const int32_t* selection) {
  if (file == nullptr || flags == 0 || core == nullptr) return 0;
  const bool startUp = (flags & kSetFileStartUp) != 0;
  flags &= kSetFileSections;
  if (flags == 0) return 0;
  lw::SLWXmlFileSaveParam save;
  int err = 0;
  if (core->frontend.GetXmlFileSaveParam(&save, &err, timeout) != 1)
    save = lw::SLWXmlFileSaveParam();
  if ((flags & (kContentRecords | kContentResourceList | kContentSelection)) != 0 &&
      StoreDeviceParams() != 1) {
    return -1;
  }
  lw::CalibSetBlockParam blockParam = lw::CalibSetFile::BlockParam(save, startUp);
  // Extra 4 asks for progress reports, which go to a host that has a task running.
  HostProgress progress(&core->processInterface, timeout);
  int32_t task = 0;
  if (selection != nullptr && selection[3] != 0 &&
      core->processInterface.GetCurrentTask(&task, nullptr, timeout) == 1 && task != 0) {
    blockParam.progress = &progress;
  }
  return GatherCalibContent(flags, selection, [&](const CalibContentParts& parts) {
    // A start-up set starts the outputs of the core that loads it.
    if (startUp && parts.resourceList != nullptr) lw::SetStartOutputFlags(parts.resourceList);
    Document document;
    lw::SLWCalibPayloadSave payloadSave;
    payloadSave.minImageWidth = lw::GlobalRuntimeOptions.dataDistribution.minImageWidth;
    payloadSave.minImageHeight = lw::GlobalRuntimeOptions.dataDistribution.minImageHeight;
    if (BuildCalibSetDocument(parts, static_cast<int>(save.fReducedCalibSet), &payloadSave,
                              &document, this) != 1) {
      return -1;
    }
    return lw::CalibSetFile::Write(&document, file, blockParam) == 1
               ? 1
               : SaveFailed(file, &requestError);
  });
}

int CLWSA_IdleScheduler::ReadCalibSetFile(FILE* file, uint32_t flags,
                                          lw::SLWUMA_GUICtrlData* changes) {
  lw::SLWCalibSetList list;
  const auto giveBack = [&](int result) { return HandOverLoadChanges(&list, changes, result); };
  if (file == nullptr || flags == 0) {
    list.word |= kContentErrorStream;
    return giveBack(0);
  }
  // The whole file, its blocks and every compound description are read before anything of it is
  // applied: a cut or unreadable file changes nothing.
  Document document;
  lw::BinSectionMap blocks;
  uint32_t error = 0;
  if (lw::CalibSetFile::Read(file, &document, &blocks, &error) != 1) {
    list.word |= kContentErrorStream;
    requestError = lw::kErrFileReadFailed;  // cut, damaged or not a set at all
    return giveBack(-1);
  }
  return giveBack(ApplyCalibSetXml(document, &blocks, flags, &list));
}

int CLWSA_IdleScheduler::ApplyCalibSetXml(const Document& document, lw::BinSectionMap* blocks,
                                          uint32_t flags, lw::SLWCalibSetList* changes) {
  lw::SLWCalibSetList& list = *changes;
  if (core == nullptr) {
    list.word |= kContentErrorResource;
    return -1;
  }
  const bool loadOnError = TakeLoadOnError(&flags);
  lw::SLWFileVersion version;
  lw::ReadVersionBuild(document.SelectSingleNode("/orvane/lumacore/settings"), &version);
  CalibContentStream stream;
  lw::DisplayAdapterDefArray definitions;
  definitions.Init();
  ReadDisplayAdapterSection(document, &definitions, this);
  if (definitions.count > 0) stream.adapterDefs = &definitions;
  stream.recordsNeedDisplays = true;
  if (ReadSplitSection(document, version, definitions, flags, &stream) != 1) {
    list.word |= kContentErrorSplits | kContentErrorResource;
    return -1;
  }
  const Node common = document.SelectSingleNode("/orvane/lumacore/common");
  stream.featureWordKnown = common && !loadOnError;
  if (stream.featureWordKnown &&
      !lw::ReadRecordAttribute(common, "reducedCalibFeature", &stream.featureWord)) {
    stream.featureWord = 0;
  }
  const lwos::xml::NodeList elements = document.SelectNodes("/orvane/lumacore/CalibSet");
  if ((flags & kContentRecords) != 0 && !elements.empty()) {
    stream.sections |= kContentRecords;
    try {
      stream.records.resize(elements.size());
    } catch (const std::bad_alloc&) {
      list.word |= kContentErrorResource;
      return -1;
    }
    for (size_t i = 0; i < elements.size(); ++i) {
      lw::SLWCalibCompound& record = stream.records[i];
      if (ReadRecordPart([&] { return lw::ReadCompoundInfo(&record, elements[i], version); }) !=
          1) {
        list.word |= kContentErrorStream;
        return -1;
      }
      // The name the load's change list shows, also for a record that finds no display.
      NameAfterDisplay(&record);
    }
  }
  CLWDataSet* gui = nullptr;
  int err = 0;
  if ((flags & kContentCustomResources) != 0) {
    core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &gui, timeout, &err);
  }
  ReadCalibSetResourceSections(document, blocks, flags, gui != nullptr, &stream, &list.word);
  const auto readPayload = [&](size_t i, lw::SLWCalibData* record) {
    // Named again after the display the record was placed on, so that loading the set again
    // finds the record it stored the first time.
    NameAfterDisplay(&stream.records[i]);
    return ReadRecordPart([&] {
      const lw::SLWRuntimeOptionValues& options = lw::GlobalRuntimeOptions;
      return lw::ReadCalibPayload(
          record, elements[i], &stream.records[i], blocks, options.fReducedCalibSetLoad,
          options.dataDistribution.minImageWidth, options.dataDistribution.minImageHeight);
    });
  };
  return ApplyLoadedCalibContent(&stream, flags, loadOnError, readPayload, &list);
}

int CLWSA_IdleScheduler::GetCalibSetXmlText(void* buffer, const int32_t* extra, uint32_t flags) {
  // The caller's capacity in bytes comes in extra 1; a text that does not fit is refused whole.
  if (buffer == nullptr || extra == nullptr || extra[0] == 0 || flags == 0) return 0;
  if (core == nullptr) return -1;
  lw::SLWXmlFileSaveParam save;
  int err = 0;
  if (core->frontend.GetXmlFileSaveParam(&save, &err, timeout) != 1)
    save = lw::SLWXmlFileSaveParam();
  // The text form carries no records and so reads no live content: the feature word, the
  // displays and the other sections only.
  const uint32_t sections = flags & 0x9Fu;
  return GatherCalibContent(
      sections & ~(kContentRecords | kContentSelection), nullptr,
      [&](const CalibContentParts& gathered) {
        CalibContentParts parts = gathered;
        parts.sections = sections;
        Document document;
        if (BuildCalibSetDocument(parts, static_cast<int>(save.fReducedCalibSet), nullptr,
                                  &document, this) != 1) {
          return -1;
        }
        // The blocks (a capture mode's format) go into the text: it carries no address.
        if (lw::CalibSetFile::InlineBlocks(&document, lw::CalibSetFile::BlockParam(save, false)) !=
            1) {
          return -1;
        }
        const std::u16string text = lw::CalibSetFile::Text(document);
        const uint64_t bytes = text.size() * sizeof(char16_t);
        if (extra[0] < 0 || bytes > static_cast<uint64_t>(extra[0])) return -1;
        std::memcpy(buffer, text.data(), bytes);
        return 1;
      });
}

int CLWSA_IdleScheduler::ReadCalibSetXmlText(const void* block, int32_t length, uint32_t flags,
                                             lw::SLWUMA_GUICtrlData* changes) {
  lw::SLWCalibSetList list;
  const auto giveBack = [&](int result) { return HandOverLoadChanges(&list, changes, result); };
  if (block == nullptr || length < 1 || flags == 0) {
    list.word |= kContentErrorStream;
    return giveBack(0);
  }
  // The block: the length word (UTF-16 code units of the text), then the text. Only the given
  // length is read; a NUL before it ends the text.
  int32_t word = 0;
  std::memcpy(&word, block, sizeof(word));
  if (word != length || static_cast<uint64_t>(length) > lw::CalibSetFile::kMaxTextChars) {
    list.word |= kContentErrorStream;
    return giveBack(-1);
  }
  std::u16string text(static_cast<size_t>(length), u'\0');
  std::memcpy(text.data(), static_cast<const uint8_t*>(block) + sizeof(word),
              text.size() * sizeof(char16_t));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  Document document;
  if (!document.LoadXml(text)) {
    list.word |= kContentErrorStream;
    return giveBack(-1);
  }
  lw::BinSectionMap blocks;
  if (lw::CalibSetFile::TakeInlineBlocks(document, &blocks) != 1) {
    list.word |= kContentErrorStream;
    return giveBack(-1);
  }
  return giveBack(ApplyCalibSetXml(document, &blocks, flags, &list));
}

int CLWSA_IdleScheduler::TransferCalibSetFile(const char* path, bool write, uint32_t flags,
                                              const int32_t* selection,
                                              lw::SLWUMA_GUICtrlData* changes) {
  return TransferByPath(
      path, write, flags,
      [&](FILE* file) { return WriteCalibSetFileDirect(file, flags, selection); },
      [&](FILE* file) { return ReadCalibSetFile(file, flags, changes); }, &requestError);
}

}  // namespace LWRunTimeEnvironement
