/*
 * Runs the functions behind the external-model road of the network calibration against hand-built
 * core nodes and records, with lambdas standing where a record reader, a device look-up or a
 * network sender would be. The lambdas record what they are handed, so a test can check both the
 * result and error pair and whether a request went out at all. Packed blocks are read back through
 * the receivers' own readers, so both ends must agree on the layout. Many tests reuse one err,
 * index or buffer across calls, so the order of their steps matters: a later call also shows that
 * leftovers of an earlier one are cleared or reset.
 */
#include "core/sessions/network/network_extern_params.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/row_rasters.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/network/link/nci_payloads.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_runs.h"

namespace LWRunTimeEnvironement {
namespace {

// The chosen entries are default ones, since here only their number counts: with chosen 0 the core
// is connected yet takes no part. Tests that need real displays pass 0 and assign selected
// themselves.
SLWNetCalibCoreNode Core(const char* name, bool connected, size_t chosen) {
  SLWNetCalibCoreNode node{name};
  node.bConnected = connected ? 1 : 0;
  node.selected.resize(chosen);
  return node;
}

// The display-correction record with PC-A's displays 20 and 21 and PC-B's none.
void CorrectionOf(lw::SLWDisplayCorrection* record) {
  // PC-B gets an entry with an empty display list, so a core with an entry but no displays can be
  // told from a core without any entry.
  for (const char* name : {"PC-A", "PC-B"}) {
    auto* core = new lw::SLWRemoteCoreDisplays();
    std::snprintf(core->coreName, sizeof core->coreName, "%s", name);
    if (std::string(name) == "PC-A") {
      for (int32_t d : {20, 21}) {
        lw::SLWRemoteDisplayEntry entry;
        entry.resID = d;
        EXPECT_EQ(core->displays.PushBack(entry), 1);
      }
    }
    record->remoteCores.PushBack(core);
  }
}

TEST(ExternParamIndices, TheCoresEntryGivesItsDisplaysAndACoreWithoutDisplaysIsMissingData) {
  lw::SLWDisplayCorrection record;
  CorrectionOf(&record);
  std::vector<int32_t> indices;
  int err = -1;
  ASSERT_EQ(ExternParamIndices(record, "PC-A", &indices, &err), 1);
  EXPECT_EQ(indices, (std::vector<int32_t>{20, 21}));
  EXPECT_EQ(err, 0);
  // PC-B has an entry without displays and PC-C has no entry. PC- is only the beginning of a held
  // name, so it must not match PC-A. The vector still holds {20, 21} when the loop starts, so the
  // emptiness check shows that a failure clears it.
  for (const char* name : {"PC-B", "PC-C", "PC-"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExternParamIndices(record, name, &indices, &err), 0);
    EXPECT_EQ(err, kErrExternNoEntry);
    EXPECT_TRUE(indices.empty());
  }
}

// The cores are gone through in order, skipping those that do not take part; each display of a
// core is asked for by its index (command 10), one request at a time.
TEST(RequestExternParams, EachDisplayOfEachCoreThatTakesPartIsAskedForInTurn) {
  // Position 0 is not connected and position 2 has nothing chosen, so only positions 1 and 3 can
  // be asked. This covers both reasons for skipping a core.
  std::vector<SLWNetCalibCoreNode> cores = {Core("PC-X", false, 2), Core("PC-A", true, 2),
                                            Core("PC-Y", true, 0), Core("PC-B", true, 1)};
  std::vector<std::string> readFor;
  const SLWExternIndexReader read = [&](const std::string& name, std::vector<int32_t>* indices,
                                        int*) {
    // The answer for PC-A holds a -1 between its two displays. That value marks a display already
    // done and keeps its position, so the part index still counts it.
    readFor.push_back(name);
    *indices = name == "PC-A" ? std::vector<int32_t>{20, -1, 21} : std::vector<int32_t>{7};
    return 1;
  };
  std::vector<std::pair<std::string, SLWRemoteEntry>> sent;
  const SLWNetCommandSender send = [&](const char* name, const SLWRemoteEntry& entry) {
    sent.emplace_back(name, entry);
    return 1;
  };
  size_t core = 0;
  // A stale part index past PC-A's three entries. Reading the indices of a core puts it back to 0,
  // which is why display 20 is the first one asked for.
  size_t part = 5;
  int err = -1;
  ASSERT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 0);
  EXPECT_EQ(core, 1u);
  EXPECT_EQ(part, 0u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "PC-A");
  EXPECT_EQ(sent[0].second.tAddressing, 0);
  EXPECT_EQ(sent[0].second.iDisplay, 20);
  EXPECT_EQ(sent[0].second.iCompound, -1);
  EXPECT_EQ(sent[0].second.iKind, kRemoteCommandExternParams);
  // Position 1 holds the -1: the call returns 1 with err 0 and sends nothing. The caller moves the
  // part index on itself, as the test does here; a result of 1 alone does not mean that the cores
  // are used up.
  part = 1;
  EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 1) << "a display done";
  EXPECT_EQ(err, 0);
  part = 2;
  ASSERT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 0);
  EXPECT_EQ(sent.back().second.iDisplay, 21);
  part = 3;
  EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 1) << "past the last";
  EXPECT_EQ(err, 0);
  // The part index is still 3 from PC-A. Position 2 is skipped, PC-B at 3 has no indices yet, and
  // reading them resets the part to 0, so display 7 is asked for.
  core = 2;
  ASSERT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 0);
  EXPECT_EQ(core, 3u) << "the core without chosen displays is skipped";
  EXPECT_EQ(sent.back().first, "PC-B");
  EXPECT_EQ(sent.back().second.iDisplay, 7);
  // Four calls were made for PC-A but its reader ran once: the indices stay in the node, and only
  // an empty list causes a new read.
  EXPECT_EQ(readFor, (std::vector<std::string>{"PC-A", "PC-B"})) << "each core's read once";
  // Position 4 equals the number of cores. The result is again 1, and only err 21 tells the end of
  // the cores from a display with nothing to ask.
  core = 4;
  EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 1);
  EXPECT_EQ(err, kErrExternNoMoreCores);
  EXPECT_EQ(sent.size(), 3u);
}

TEST(RequestExternParams, ARecordThatCannotBeReadOrARefusedRequestFails) {
  // The first three rows fail in the reader, whose error must come through unchanged. In the last
  // the reader succeeds and the sender refuses, which gives 75; the second row gives 75 too, so
  // that error alone does not tell which side failed.
  const struct {
    const char* what;
    int readResult, readErr;
    bool sends;
    int error;
  } cases[] = {
      {"the record not held", 0, kErrExternOwnSetNotHeld, true, kErrExternOwnSetNotHeld},
      {"no record", 0, kErrExternNotSent, true, kErrExternNotSent},
      {"no entry of the core", 0, kErrExternNoEntry, true, kErrExternNoEntry},
      {"the request not handed over", 1, 0, false, kErrExternNotSent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SLWNetCalibCoreNode> cores = {Core("PC-A", true, 1)};
    // The reader writes {3} even when it reports failure. If the request kept that list, the next
    // call would find indices, skip the read and ask for a display the record did not confirm; the
    // check below that the node's list is empty guards this.
    const SLWExternIndexReader read = [&](const std::string&, std::vector<int32_t>* indices,
                                          int* err) {
      *indices = {3};
      *err = c.readErr;
      return c.readResult;
    };
    const SLWNetCommandSender send = [&](const char*, const SLWRemoteEntry&) {
      return c.sends ? 1 : 0;
    };
    size_t core = 0;
    size_t part = 0;
    int err = -1;
    EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), -1);
    EXPECT_EQ(err, c.error);
    if (c.readResult != 1) {
      EXPECT_TRUE(cores[0].vRemoteIndices.empty()) << "read again next time";
    }
  }
}

// The copy takes the characters without their terminator, so the name ends only where the fresh
// entry's descStr is already zero. The name must fit the array, as nothing here bounds it.
lw::SLWRemoteDisplayEntry NamedDisplay(const char16_t* name, int32_t kind) {
  lw::SLWRemoteDisplayEntry entry;
  entry.tKind = kind;
  entry.width = 1920;
  entry.height = 1080;
  std::char_traits<char16_t>::copy(entry.descStr, name, std::char_traits<char16_t>::length(name));
  return entry;
}

// Each chosen display of a connected core is offered with what the device list holds of it; one
// it does not hold is offered without; a look-up that fails offers nothing.
TEST(MakeDisplayParamList, TheChosenDisplaysComeWithTheirDeviceInformation) {
  std::vector<SLWNetCalibCoreNode> cores = {Core("PC-A", true, 0), Core("PC-X", false, 0)};
  // Of these four displays two are offered: Cam has kind 1 and Other belongs to a core that is not
  // connected. The same two must be the only ones looked up.
  cores[0].selected = {NamedDisplay(u"Left", 0), NamedDisplay(u"Cam", 1),
                       NamedDisplay(u"Right", 0)};
  cores[1].selected = {NamedDisplay(u"Other", 0)};
  std::vector<std::string> asked;
  // Switches what the look-up says of Right: with 1 it is not listed (0, err 21), which the list
  // tolerates, and with -1 the look-up itself fails (err 17), which stops the list.
  int lookUpResult = 1;
  const SLWDeviceInfoLookup lookup = [&](const char* name, const char* core,
                                         lw::SLWExternParameter* record, int* err) {
    asked.push_back(std::string(core) + "/" + name);
    if (std::string(name) == "Right") {
      *err = lookUpResult == 1 ? 21 : 17;
      return lookUpResult == 1 ? 0 : -1;
    }
    std::snprintf(record->strPoseFile, sizeof record->strPoseFile, "left.pose");
    return 1;
  };
  lw::SLWUMA_GUICtrlData block;
  int err = -1;
  ASSERT_EQ(MakeDisplayParamList(cores, lookup, &block, &err), 1);
  EXPECT_EQ(asked, (std::vector<std::string>{"PC-A/Left", "PC-A/Right"}));
  EXPECT_EQ(block.type, kCtrlTypeDisplayParams);
  int32_t init[5];
  ASSERT_EQ(block.initSize, sizeof init);
  // The init words are copied out of the raw buffer before they are compared. The last one, 2,
  // must agree with the work size of two entries checked below, since a reader of the block takes
  // the entry count from it.
  std::memcpy(init, block.initBuffer, sizeof init);
  EXPECT_EQ(std::vector<int32_t>(init, init + 5), (std::vector<int32_t>{1, 0, 1920, 1200, 2}));
  ASSERT_EQ(block.workSize, 2 * sizeof(SLWExternDisplayEntry));
  SLWExternDisplayEntry entries[2];
  std::memcpy(entries, block.workBuffer, sizeof entries);
  EXPECT_EQ(entries[0].width, 1920);
  EXPECT_EQ(entries[0].height, 1080);
  EXPECT_STREQ(entries[0].coreName, "PC-A");
  EXPECT_EQ(std::u16string(entries[0].name), u"Left");
  // The look-up wrote nothing but the pose file's name. The valid bit and the pose bit are
  // therefore derived from which names are filled in, not copied from the record.
  EXPECT_EQ(entries[0].options, lw::kExternPartValid | lw::kExternPresentPose);
  EXPECT_STREQ(entries[0].poseFile, "left.pose");
  EXPECT_EQ(entries[0].changed, 0);
  EXPECT_EQ(std::u16string(entries[1].name), u"Right");
  EXPECT_EQ(entries[1].options, 0) << "not in the device list";
  block.Free();
  lookUpResult = -1;
  // Left is looked up successfully before Right fails, so one entry was already at hand. The block
  // must still end up without buffers, and the look-up's own err 17 is reported as 75.
  EXPECT_EQ(MakeDisplayParamList(cores, lookup, &block, &err), 0);
  EXPECT_EQ(err, kErrDisplayParamLookUp);
  EXPECT_EQ(block.initBuffer, nullptr);
  EXPECT_EQ(block.workBuffer, nullptr);
}

// Copies the word out because a byte buffer gives no guarantee of alignment for an int32_t. The
// caller must keep at + 4 within the buffer; there is no check here.
int32_t WordOf(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t word = 0;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

// The block the cores are sent: kind 3 for no remote agent, its size word the list's, and the
// list behind it reads back as the front end's.
TEST(PackOutputDeviceList, TheListFollowsItsDeviceParameterBlockAndReadsBack) {
  // An empty name stands for an empty list. It must pack as well: the block is then followed by
  // whatever an empty list serialises to, and its length word has to match that size too.
  for (const char* name : {"", "wall-left"}) {
    SCOPED_TRACE(name);
    lw::SLWOutputDeviceParamList list;
    if (name[0] != 0) {
      auto* node = new lw::SLWOutputDeviceParam();
      std::snprintf(node->name, sizeof node->name, "%s", name);
      std::snprintf(node->coreName, sizeof node->coreName, "%s", "PC-A");
      list.list.PushBack(node);
    }
    std::vector<uint8_t> aux;
    int err = -1;
    ASSERT_EQ(PackOutputDeviceList(list, &aux, &err), 1);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(aux.size(), kDeviceParamBlockSize + list.GetSerializedSize(0));
    EXPECT_EQ(WordOf(aux, 0), kDeviceParamOutputDevices);
    EXPECT_EQ(WordOf(aux, kDeviceParamAgentAt), -1);
    for (size_t at : {272u, 276u, 288u}) EXPECT_EQ(WordOf(aux, at), 1) << at;
    EXPECT_EQ(WordOf(aux, 268), 0);
    EXPECT_EQ(static_cast<uint64_t>(WordOf(aux, kDeviceParamLengthAt)), list.GetSerializedSize(0));
    // Reading starts right behind the fixed-size block. Ending exactly at the buffer's end shows
    // that the length word, the buffer's size and the serialised form agree, with no spare bytes
    // left over.
    lw::SLWOutputDeviceParamList read;
    const uint8_t* cursor = aux.data() + kDeviceParamBlockSize;
    ASSERT_EQ(read.Deserialize(&cursor, aux.data() + aux.size()), 1);
    EXPECT_EQ(cursor, aux.data() + aux.size());
    // The look-up by display and core name finds the entry in the second run only, so the empty
    // list really reads back empty.
    EXPECT_EQ(read.FindDisplay("wall-left", "PC-A") != nullptr, name[0] != 0);
  }
}

// --- what the cores are sent of their displays ---------------------------------------------------

lw::SLWRemoteDisplayEntry Chosen(int32_t index, int32_t kind = 0, const char16_t* name = u"") {
  lw::SLWRemoteDisplayEntry entry = NamedDisplay(name, kind);
  entry.resID = index;
  return entry;
}

// The cores are gone through from the index on; the first that takes part gives its chosen
// displays (of kind 0) and forgets the compounds it made before.
TEST(CollectCoreDisplayIndices, TheNextCoreThatTakesPartGivesItsChosenDisplays) {
  std::vector<SLWNetCalibCoreNode> cores = {Core("PC-X", false, 1), Core("PC-A", true, 0),
                                            Core("PC-B", true, 0)};
  cores[0].selected = {Chosen(9)};
  // Display 4 has kind 1 and drops out, which leaves {3, 5}. The old compound id 70 and the old
  // index list {-1} are leftovers of an earlier pass that must be gone afterwards; a kept -1 would
  // read as a display already done.
  cores[1].selected = {Chosen(3), Chosen(4, 1), Chosen(5)};
  cores[1].displayList = cores[1].selected;
  cores[1].receivedIds = {70};
  cores[1].vRemoteIndices = {-1};
  size_t index = 0;
  int err = -1;
  ASSERT_EQ(CollectCoreDisplayIndices(&cores, &index, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(index, 1u) << "the core that is not connected is passed over";
  EXPECT_EQ(cores[1].vRemoteIndices, (std::vector<int32_t>{3, 5}));
  EXPECT_TRUE(cores[1].receivedIds.empty());
  index = 2;
  // PC-B now has a chosen display, so it takes part, but its displayList is still empty. That is
  // an error (-1, err 13) and not a reason to move on to the next core.
  cores[2].selected = {Chosen(1)};
  EXPECT_EQ(CollectCoreDisplayIndices(&cores, &index, &err), -1) << "no display list";
  EXPECT_EQ(err, kErrExternInvalid);
  // Past the last core the result is 1, the same as when a core was found, so callers must look at
  // err (21 here, 0 there) before they use the index.
  index = 3;
  EXPECT_EQ(CollectCoreDisplayIndices(&cores, &index, &err), 1);
  EXPECT_EQ(err, kErrExternNoMoreCores);
}

// The returned block carries an allocated init buffer, which the caller must release with Free.
// The size is kept in bytes: five words give 20.
lw::SLWUMA_GUICtrlData ParamList(std::vector<int32_t> init, int32_t type = kCtrlTypeDisplayParams) {
  lw::SLWUMA_GUICtrlData block;
  block.type = type;
  block.initSize = static_cast<uint32_t>(init.size() * sizeof(int32_t));
  block.initBuffer = lw::AllocCtrlDataBuffer(block.initSize);
  std::memcpy(block.initBuffer, init.data(), block.initSize);
  return block;
}

TEST(MakeExternCompoundForm, TheCanvasComesFromTheParameterListAndTheMethodFromTheType) {
  SLWNetGeoMethod typed;
  typed.fFlags = lw::kNetCalibValueFlags[kNetGeoFieldCalibType];
  typed.fields[kNetGeoFieldCalibType] = kNetCalibTypeExternModel;
  uint32_t flags = 0;
  int32_t method = -1;
  // The expected method and flags come from the mapping function itself, so the cases follow the
  // mapping instead of repeating its numbers.
  ASSERT_EQ(MapCalibTypeToMethod(kNetCalibTypeExternModel, &flags, &method), 1);
  // The type stays in its field and only the validity flag is removed. The form must then ignore
  // the type and fall back to method 7.
  SLWNetGeoMethod untyped = typed;
  untyped.fFlags = 0;
  // The canvas and the method come from separate sources, so one can fall back without the other:
  // the second row loses its canvas but keeps the typed method. Sizes 0 and -5 are raised to 1
  // each, whereas a list of three words lacks the height and falls back to 800 x 600 as a whole,
  // width 1920 included.
  const struct {
    const char* what;
    std::vector<int32_t> init;
    int32_t type;
    const SLWNetGeoMethod* geo;
    int32_t width, height, method;
    uint32_t flags;
  } cases[] = {
      {"the published list", {1, 0, 1920, 1200, 2}, kCtrlTypeDisplayParams, &typed, 1920, 1200,
       method, flags | lw::kExtCalibDisplayCompound},
      {"a canvas without its flag", {0, 0, 1920, 1200, 2}, kCtrlTypeDisplayParams, &typed, 800,
       600, method, flags | lw::kExtCalibDisplayCompound},
      {"another block", {1, 0, 1920, 1200, 2}, 6, &untyped, 800, 600, 7,
       lw::kExtCalibDisplayCompound},
      {"sizes below one", {1, 0, 0, -5, 2}, kCtrlTypeDisplayParams, &untyped, 1, 1, 7,
       lw::kExtCalibDisplayCompound},
      {"a short init buffer", {1, 0, 1920}, kCtrlTypeDisplayParams, &untyped, 800, 600, 7,
       lw::kExtCalibDisplayCompound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lw::SLWUMA_GUICtrlData block = ParamList(c.init, c.type);
    const SLWExternCompoundForm form = MakeExternCompoundForm(&block, *c.geo);
    block.Free();
    EXPECT_EQ(form.width, c.width);
    EXPECT_EQ(form.height, c.height);
    EXPECT_EQ(form.method, c.method);
    EXPECT_EQ(form.flags, c.flags);
  }
  EXPECT_EQ(MakeExternCompoundForm(nullptr, untyped).width, 800);
}

// The compound behind its data-block head as the core's receiver reads it (sub-kind 14).
std::unique_ptr<lw::SLWCalibCompound> SentCompound(const std::vector<uint8_t>& block,
                                                   SLWRemoteEntry* head) {
  // The block is a head of 48 bytes and a payload of 103636: the leading word of 4 bytes and the
  // compound record. The size does not depend on how many displays the compound covers, as unused
  // display entries travel too.
  EXPECT_EQ(block.size(), 103684u);
  std::memcpy(head, block.data(), sizeof *head);
  auto change = std::make_unique<lw::SLWNciCompoundChange>();
  if (!lw::ReadNciCompoundFromCompound(block.data() + 48, static_cast<uint32_t>(block.size() - 48),
                                       change.get())) {
    return nullptr;
  }
  return std::make_unique<lw::SLWCalibCompound>(change->compound);
}

TEST(SendExternCompound, OneCompoundADisplayOrOneForAllTheCoresDisplays) {
  SLWNetCalibCoreNode core = Core("PC-A", true, 0);
  core.vRemoteIndices = {3, 5};
  const SLWExternCompoundForm form{1920, 1200, 4, 0x8002};
  std::vector<std::vector<uint8_t>> sent;
  const SLWNetBlockSender send = [&](const char* name, const std::vector<uint8_t>& block) {
    EXPECT_STREQ(name, "PC-A");
    sent.push_back(block);
    return 1;
  };
  int err = -1;
  // Part 1 of {3, 5} with single-display compounds picks display 5. It must land in the compound's
  // entry 0, not in entry 1, because the entries are filled from the front whatever the part index
  // is.
  ASSERT_EQ(SendExternCompound(core, 1, true, form, send, &err), 0);
  ASSERT_EQ(sent.size(), 1u);
  SLWRemoteEntry head;
  auto compound = SentCompound(sent[0], &head);
  ASSERT_NE(compound, nullptr) << "the receiver takes it";
  EXPECT_EQ(head.iKind, kRemoteKindExternCompound);
  EXPECT_EQ(head.bPayload, 1);
  EXPECT_EQ(head.qPayloadSize, 103636);
  int32_t word = 0;
  std::memcpy(&word, sent[0].data() + 48, sizeof word);
  EXPECT_EQ(word, 1);
  EXPECT_EQ(compound->PrjInfo.resID, -1);
  EXPECT_EQ(compound->CamInfo.resID, 0x7FFFFFFD);
  const lw::SLWImageDesc& canvas = compound->CamBmp;
  // Three float channels make 96 bits or 12 bytes a pixel, so a line takes 12 * 1920 = 23040 bytes
  // and the image 23040 * 1200 = 27648000. These sizes only describe the canvas; no pixels are
  // part of the block.
  EXPECT_EQ(std::vector<int32_t>({canvas.Width, canvas.Height, canvas.ChnPerPx, canvas.BitPerPx,
                                  canvas.BytPerBm, canvas.BytPerLn, canvas.PadPerLn,
                                  canvas.tChannel, canvas.tImage, canvas.tDesired}),
            std::vector<int32_t>({1920, 1200, 3, 96, 12 * 1920 * 1200, 12 * 1920, 0, 3,
                                  lw::LW_PF_FLOAT_RGB, 1}));
  EXPECT_EQ(compound->MethDesc.tCorrGeom, 4);
  EXPECT_EQ(compound->MethDesc.fExtCalib, 0x8002u);
  EXPECT_EQ(compound->MethDesc.fDefRenderFeature, 67u);
  EXPECT_EQ(compound->ScatterCalibInfo[0].bSuitable, 1);
  EXPECT_EQ(compound->ScatterCalibInfo[0].tScatterCorr, 1);
  EXPECT_EQ(compound->ScatterCalibInfo[0].srcPrjInfo.resID, 5);
  EXPECT_EQ(compound->ScatterCalibInfo[0].tileID, 5);
  EXPECT_EQ(compound->ScatterCalibInfo[1].bSuitable, 0) << "one display";
  EXPECT_EQ(compound->compoundID, -1);
  EXPECT_EQ(compound->superCompoundID, -1);
  EXPECT_EQ(compound->uidCompoundDS, -1);

  // Without single-display compounds: one compound over both displays, at the first position.
  ASSERT_EQ(SendExternCompound(core, 0, false, form, send, &err), 0);
  compound = SentCompound(sent.back(), &head);
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(compound->ScatterCalibInfo[0].srcPrjInfo.resID, 3);
  EXPECT_EQ(compound->ScatterCalibInfo[1].srcPrjInfo.resID, 5);
  EXPECT_EQ(compound->ScatterCalibInfo[2].bSuitable, 0);
  // Position 0 already covered both displays, so position 1 has nothing left to send. This is
  // result 1 and not a failure, so a loop over all the positions can simply go on.
  EXPECT_EQ(SendExternCompound(core, 1, false, form, send, &err), 1);
  EXPECT_EQ(err, kErrExternNothing);
  EXPECT_EQ(SendExternCompound(core, 2, true, form, send, &err), 1) << "past the last";
  EXPECT_EQ(err, kErrExternNothing);
  EXPECT_EQ(sent.size(), 2u);

  // 100000 * 100000 pixels of 12 bytes are 120000000000 bytes, far beyond a 32-bit size, so the
  // canvas is refused before anything is sent.
  const SLWExternCompoundForm huge{100000, 100000, 7, 2};
  EXPECT_EQ(SendExternCompound(core, 0, true, huge, send, &err), -1) << "a canvas too large";
  EXPECT_EQ(err, kErrExternInvalid);
  // One display more than a compound has entries for. The list must be refused as a whole, since
  // cutting it to 32 would leave a display out unnoticed.
  core.vRemoteIndices.assign(33, 1);
  EXPECT_EQ(SendExternCompound(core, 0, false, form, send, &err), -1) << "more than 32";
  EXPECT_EQ(err, kErrExternInvalid);
  core.vRemoteIndices = {3};
  EXPECT_EQ(SendExternCompound(core, 0, true, form,
                               [](const char*, const std::vector<uint8_t>&) { return 0; }, &err),
            -1);
  EXPECT_EQ(err, kErrExternNotSent);
  // Still the two blocks from above: neither the refused canvas nor the refused display list
  // reached the sender.
  EXPECT_EQ(sent.size(), 2u);
}

// The master's own core keeps its device list; an empty list is missing data.
TEST(SendOutputDevices, EveryOtherCoreIsSentThePackedList) {
  // The content is arbitrary, because the function passes the packed bytes on without reading
  // them; the sender checks that they arrive unchanged.
  const std::vector<uint8_t> aux(kDeviceParamBlockSize + 8, 7);
  std::vector<std::string> sent;
  int handOver = 1;
  const SLWNetPayloadSender send = [&](int32_t request, const char* name,
                                       const std::vector<uint8_t>& payload) {
    EXPECT_EQ(request, kNetRequestDeviceData);
    EXPECT_EQ(payload, aux);
    sent.emplace_back(name);
    return handOver;
  };
  int err = -1;
  EXPECT_EQ(SendOutputDevices(Core("PC-A", true, 1), "PC-M", aux, send, &err), 0);
  EXPECT_EQ(SendOutputDevices(Core("PC-M", true, 1), "PC-M", aux, send, &err), 1);
  EXPECT_EQ(err, kErrExternSkipped);
  EXPECT_EQ(SendOutputDevices(Core("PC-A", true, 1), "PC-M", {}, send, &err), -1);
  EXPECT_EQ(err, kErrExternNoDevices);
  handOver = 0;
  EXPECT_EQ(SendOutputDevices(Core("PC-A", true, 1), "PC-M", aux, send, &err), -1);
  EXPECT_EQ(err, kErrExternNotSent);
  // The sender notes the name before it answers, so the refused hand-over counts as well. The two
  // calls missing here, for the master's own core and with nothing packed, ended before the sender
  // was reached.
  EXPECT_EQ(sent, (std::vector<std::string>{"PC-A", "PC-A"}));
}

// A display's displacement files of 12 x 10 pixels: every pixel lands half a pixel right and a
// quarter down, except at the hole (1, 1), which neither file has a value for.
class DisplacementMapTest : public lw::TempFolderTest {
 protected:
  static constexpr int32_t kW = 12;
  static constexpr int32_t kH = 10;
  // Writes the width, the height and then one value per pixel, row by row. A value is the target
  // position as a fraction of the size: for x at column 2 it is 2.5 / 12 = 0.208333. At the hole a
  // -1 says that there is no value.
  static std::string Text(bool isX) {
    std::string text = std::to_string(kW) + "\n" + std::to_string(kH) + "\n";
    for (int32_t r = 0; r < kH; ++r) {
      for (int32_t c = 0; c < kW; ++c) {
        char value[32];
        std::snprintf(value, sizeof value, "%.6f ",
                      isX ? (c + 0.5) / kW : (r + 0.25) / kH);
        text += c == 1 && r == 1 ? std::string("-1 ") : std::string(value);
      }
      text += "\n";
    }
    return text;
  }
  // Only the files asked for are written and named. The zeroed record leaves the other name empty,
  // which is how a display without that file looks.
  lw::SLWExternParameter Files(bool x, bool y) {
    lw::SLWExternParameter files{};
    if (x) std::snprintf(files.strDisplacementFileX, 260, "%s", Write("x.txt", Text(true)).c_str());
    if (y) std::snprintf(files.strDisplacementFileY, 260, "%s", Write("y.txt", Text(false)).c_str());
    return files;
  }
  // The image behind the block's head as the core's receiver takes it (item 7).
  static std::vector<float> Pixel(const std::vector<uint8_t>& block, int32_t c, int32_t r) {
    // The reader gets the bytes behind the 48-byte head and yields the image's descriptor and a
    // pointer into the block, so the block must outlive the pointer. With 144 bytes a line, pixel
    // (2, 2) lies at 2 * 144 + 2 * 12 = 312.
    lw::SLWImageDesc head;
    const uint8_t* plane = nullptr;
    EXPECT_TRUE(lw::ReadNciDisplacementItem(block.data() + 48,
                                            static_cast<uint32_t>(block.size() - 48), &head,
                                            &plane));
    if (plane == nullptr) return {};
    float p[3];
    std::memcpy(p, plane + r * head.BytPerLn + c * 12, sizeof p);
    return {p[0], p[1], p[2]};
  }
};

TEST_F(DisplacementMapTest, TheDisplaysFilesTravelAsOneImageItsHolesFilledWhenAsked) {
  std::vector<uint8_t> block;
  int err = -1;
  ASSERT_EQ(PackDisplacementMap(9, Files(true, true), kW, kH, false, &block, &err), 1) << err;
  SLWRemoteEntry head;
  std::memcpy(&head, block.data(), sizeof head);
  EXPECT_EQ(head.tAddressing, 0);
  EXPECT_EQ(head.iDisplay, 9);
  EXPECT_EQ(head.iKind, kRemoteKindDisplacement);
  EXPECT_EQ(head.bPayload, 1);
  // 128 bytes of descriptor and 12 * 10 pixels of 12 bytes: 128 + 1440 = 1568.
  EXPECT_EQ(head.qPayloadSize, 128 + kW * kH * 12);
  // The image holds shifts in pixels, not the fractions of the files: for x, 0.208333 * 12 - 2
  // gives 0.5, and for y, 0.225 * 10 - 2 gives 0.25. The tolerance covers the six decimals the
  // files are written with.
  const std::vector<float> moved = Pixel(block, 2, 2);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_NEAR(moved[0], 0.5f, 1e-4f);
  EXPECT_NEAR(moved[1], 0.25f, 1e-4f);
  EXPECT_EQ(moved[2], 2.0f) << "both files had a value";
  EXPECT_EQ(Pixel(block, 1, 1)[2], 0.0f) << "the hole stays without filling";

  // The hole's validity 0 is not above 1.5, so it is filled. Its neighbours have validity 2 and
  // all carry the same shift, so the filled shift is known exactly, and the filled point then
  // counts as valid with 2.
  ASSERT_EQ(PackDisplacementMap(9, Files(true, true), kW, kH, true, &block, &err), 1);
  const std::vector<float> filled = Pixel(block, 1, 1);
  EXPECT_NEAR(filled[0], 0.5f, 1e-4f) << "from its neighbours";
  EXPECT_NEAR(filled[1], 0.25f, 1e-4f);
  EXPECT_EQ(filled[2], kDisplacementFillLevel);

  // With one file the third channel is 1, so it counts the files that gave a value. That is below
  // the hole level of 1.5, so filling would take even these points for holes; it is left off here.
  ASSERT_EQ(PackDisplacementMap(9, Files(true, false), kW, kH, false, &block, &err), 1)
      << "one file is enough";
  EXPECT_EQ(Pixel(block, 2, 2)[2], 1.0f);
  EXPECT_EQ(PackDisplacementMap(9, Files(false, false), kW, kH, false, &block, &err), 0);
  EXPECT_EQ(err, kErrExternNothing);
  EXPECT_TRUE(block.empty());
  // The files state 12 columns and the display has 13. They are not scaled to fit; the pair counts
  // as not readable.
  EXPECT_EQ(PackDisplacementMap(9, Files(true, true), kW + 1, kH, false, &block, &err), 0)
      << "files of another size";
  EXPECT_EQ(err, kErrExternNotSent);
}

// Only a chosen display whose device information names displacement files is sent one; the
// others are passed over without a request.
TEST_F(DisplacementMapTest, ADisplayWithoutDisplacementFilesIsPassedOver) {
  SLWNetCalibCoreNode core = Core("PC-A", true, 0);
  core.selected = {Chosen(3, 0, u"Left"), Chosen(4, 0, u"Right"), Chosen(5, 0, u""),
                   Chosen(6, 0, u"Gone"), Chosen(8, 0, u"Broken")};
  // The displays must have the size the files state, otherwise even Left would end as a file that
  // does not read.
  for (auto& display : core.selected) {
    display.width = kW;
    display.height = kH;
  }
  // The positions here are what the cases below call part: the -1 at 4 is a display already done,
  // and 7 at position 5 is not among the chosen ones.
  core.vRemoteIndices = {3, 4, 5, 6, -1, 7, 8};
  const lw::SLWExternParameter files = Files(true, true);
  lw::SLWExternParameter unreadable{};
  std::snprintf(unreadable.strDisplacementFileX, 260, "%s", PathOf("missing.txt").c_str());
  // An empty name would fall through to the unreadable files and end with 75. The 21 expected for
  // part 2 therefore shows that a display without a name is dropped before its look-up could
  // count.
  const SLWDeviceInfoLookup lookup = [&](const char* name, const char* coreName,
                                         lw::SLWExternParameter* record, int* err) {
    EXPECT_STREQ(coreName, "PC-A");
    const std::string n = name;
    if (n == "Gone") {
      *err = kErrNetDataNoTarget;
      return 0;
    }
    if (n == "Broken") {
      *err = 17;
      return -1;
    }
    *record = n == "Left" ? files : n == "Right" ? lw::SLWExternParameter{} : unreadable;
    return 1;
  };
  std::vector<int32_t> sentFor;
  const SLWNetBlockSender send = [&](const char*, const std::vector<uint8_t>& block) {
    SLWRemoteEntry head;
    std::memcpy(&head, block.data(), sizeof head);
    sentFor.push_back(head.iDisplay);
    return 1;
  };
  const struct {
    size_t part;
    int result, err;
  } cases[] = {
      {0, 0, 0},                         // its files sent
      {1, 1, kErrExternNothing},         // no file named
      {2, 1, kErrExternNothing},         // no name to look up
      {3, 1, kErrExternNothing},         // not in the device list
      {4, 1, kErrExternSkipped},         // a display done
      {5, 1, kErrExternNothing},         // not among the chosen displays
      {6, -1, kErrExternNotSent},        // the look-up failed
      {7, 1, kErrExternSkipped},         // past the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    int err = -1;
    EXPECT_EQ(SendDisplacementMap(core, c.part, lookup, true, send, &err), c.result);
    EXPECT_EQ(err, c.err);
  }
  // Right becomes display 9 under a new name. The copy of 7 characters takes the terminator of
  // Unread along. Its index is appended, so the last position now refers to it.
  core.selected[1].resID = 9;
  core.vRemoteIndices.push_back(9);
  auto& right = core.selected[1];
  std::char_traits<char16_t>::copy(right.descStr, u"Unread", 7);
  const SLWDeviceInfoLookup unreadableLookup = [&](const char*, const char*,
                                                   lw::SLWExternParameter* record, int*) {
    *record = unreadable;
    return 1;
  };
  int err = -1;
  // The error 75 is the same as for a failed look-up, but the result is 1 and not -1: an
  // unreadable file costs only this display, whereas a failed look-up ends the step.
  EXPECT_EQ(SendDisplacementMap(core, core.vRemoteIndices.size() - 1, unreadableLookup, true,
                                send, &err),
            1);
  EXPECT_EQ(err, kErrExternNotSent) << "a file that does not read skips the display";
  // Nine calls were made and one block left, the one for Left.
  EXPECT_EQ(sentFor, std::vector<int32_t>{3});
}

// A mask the core answers at step 22 is kept for its display; the display's mapping goes back
// as the mask's memory form, read by the core's own mapping reader.
TEST(SendDisplayMapping, TheMaskTheCoreAnsweredGoesBackAsItsMapping) {
  lw::SLWDisplayCorrection record;
  CorrectionOf(&record);
  lw::SLWMask mapped;
  // The two masks differ only in the last argument of Init, which decides whether the mask holds
  // mapping data.
  ASSERT_EQ(lw::SLWMask::Init(&mapped, 16, 8, 1, 1), 1);
  lw::SLWMask empty;
  ASSERT_EQ(lw::SLWMask::Init(&empty, 16, 8, 1, 0), 1);
  // Takes the buffer's size from MemorySize and gives the writer the end of the buffer, the same
  // form in which a core's answer arrives.
  const auto bytesOf = [](const lw::SLWMask& mask) {
    std::vector<uint8_t> bytes(static_cast<size_t>(lw::SLWMask::MemorySize(&mask)));
    uint8_t* cursor = bytes.data();
    EXPECT_EQ(lw::SLWMask::WriteToMemory(&mask, &cursor, bytes.data() + bytes.size()), 1);
    return bytes;
  };
  int err = -1;
  // Display 21 is first answered with a mask without mapping data and then with a mapped one. The
  // second must replace the first in the same entry: three answers leave two entries, and the
  // mapping is found below only if the later mask won.
  const std::vector<uint8_t> first = bytesOf(empty);
  ASSERT_EQ(MarkCorrectionMask(&record, "PC-A", 21, first.data(),
                               static_cast<uint32_t>(first.size()), &err),
            1);
  const std::vector<uint8_t> second = bytesOf(mapped);
  ASSERT_EQ(MarkCorrectionMask(&record, "PC-A", 21, second.data(),
                               static_cast<uint32_t>(second.size()), &err),
            1)
      << "answered again";
  ASSERT_EQ(MarkCorrectionMask(&record, "PC-A", 20, first.data(),
                               static_cast<uint32_t>(first.size()), &err),
            1);
  EXPECT_EQ(record.corrections.count, 2) << "one entry a display";
  SLWNetCalibCoreNode core = Core("PC-A", true, 0);
  // Position 0 is display 20, whose mask holds no mapping data, position 1 is the mapped display
  // 21, and position 2 is already done. Position 3 lies past the end.
  core.vRemoteIndices = {20, 21, -1};
  std::vector<uint8_t> block;
  ASSERT_EQ(PackCoreDisplayMapping(record, core, 1, &block, &err), 1) << err;
  SLWRemoteEntry head;
  std::memcpy(&head, block.data(), sizeof head);
  EXPECT_EQ(head.iDisplay, 21);
  EXPECT_EQ(head.iKind, kRemoteKindMapping);
  EXPECT_EQ(head.bPayload, 1);
  EXPECT_EQ(static_cast<size_t>(head.qPayloadSize), block.size() - 48);
  lw::SLWMask read;
  const uint8_t* cursor = block.data() + 48;
  ASSERT_EQ(lw::SLWMask::ReadFromMemory(&read, &cursor, block.data() + block.size()), 1);
  EXPECT_EQ(cursor, block.data() + block.size());
  EXPECT_EQ(lw::HasMappingData(&read), 1);
  EXPECT_EQ(read._ViewW, 16);
  for (size_t part : {0u, 2u, 3u}) {
    SCOPED_TRACE(part);
    EXPECT_EQ(PackCoreDisplayMapping(record, core, part, &block, &err), 0)
        << "without mapping data, done, or past the last";
    EXPECT_EQ(err, kErrExternSkipped);
  }
  // The same display index on another core. Indices are unique only within a core, so the record
  // must be searched by both core name and index.
  SLWNetCalibCoreNode other = Core("PC-B", true, 0);
  other.vRemoteIndices = {21};
  EXPECT_EQ(PackCoreDisplayMapping(record, other, 0, &block, &err), 0) << "another core's";
}

// The road's loops: a core's displays one after the other, then the next core; after the last
// core the results are collected (step 44).
TEST(ExternRoadLoopStep, TheDisplaysOfACoreThenTheNextCoreThenTheResults) {
  size_t core = 0;
  size_t part = 0;
  // The index is moved on before it is compared: 0 becomes 1, which is below 2, so step 28 runs
  // again. The next call reaches 2, puts the index back to 0 and leaves the loop, so the loop
  // ending at step 33 can start from 0.
  EXPECT_EQ(ExternRoadLoopStep(29, &core, &part, 2, 2), 28);
  EXPECT_EQ(part, 1u);
  EXPECT_EQ(ExternRoadLoopStep(29, &core, &part, 2, 2), -1) << "on to the device list";
  EXPECT_EQ(part, 0u);
  EXPECT_EQ(ExternRoadLoopStep(33, &core, &part, 2, 2), 31);
  EXPECT_EQ(ExternRoadLoopStep(33, &core, &part, 2, 2), -1) << "on to step 34";
  // With no displays, 0 + 1 is already past the count of 0, so the loop ends at once. A test for
  // equality with the count would miss this case.
  EXPECT_EQ(ExternRoadLoopStep(33, &core, &part, 0, 2), -1) << "a core without displays";
  EXPECT_EQ(part, 0u);
  // A part index left over from the core before. Moving on to the next core must reset it, or that
  // core's first display would be passed over.
  part = 1;
  EXPECT_EQ(ExternRoadLoopStep(34, &core, &part, 2, 2), 28);
  EXPECT_EQ(core, 1u);
  EXPECT_EQ(part, 0u);
  EXPECT_EQ(ExternRoadLoopStep(34, &core, &part, 2, 2), 44) << "after the last core";
  EXPECT_EQ(core, 0u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
