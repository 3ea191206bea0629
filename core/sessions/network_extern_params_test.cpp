/*
 * Checks the free functions behind the external-parameter steps without a session, network or
 * front end. Lambdas stand in for the record reader, the sender and the device look-up; they note
 * what they were asked and return chosen results, so the tests can check both the calls made and
 * the handling of failures. The walk over the cores is driven by hand through the core and part
 * positions, as the session's steps would do. The two packing tests read the finished bytes back
 * and compare them with the input.
 */
#include "core/sessions/network_extern_params.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

// The chosen displays are default entries; for the request tests only their number matters, as
// zero of them keeps a connected core out of the run.
SLWNetCalibCoreNode Core(const char* name, bool connected, size_t chosen) {
  SLWNetCalibCoreNode node{name};
  node.bConnected = connected ? 1 : 0;
  node.selected.resize(chosen);
  return node;
}

// The display-correction record with PC-A's displays 20 and 21 and PC-B's none.
void CorrectionOf(lw::SLWDisplayCorrection* record) {
  // PC-B gets an entry with an empty display list, which is a different case from a core that has
  // no entry at all.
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
  // The three names cover an entry without displays, a missing entry and a mere prefix of both
  // stored names. On the first pass indices still holds {20, 21}, so its being empty afterwards
  // shows that the function clears it.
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
  // Two cores must be skipped for different reasons: PC-X has displays but no connection, and PC-Y
  // is connected but has nothing chosen.
  std::vector<SLWNetCalibCoreNode> cores = {Core("PC-X", false, 2), Core("PC-A", true, 2),
                                            Core("PC-Y", true, 0), Core("PC-B", true, 1)};
  std::vector<std::string> readFor;
  const SLWExternIndexReader read = [&](const std::string& name, std::vector<int32_t>* indices,
                                        int*) {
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
  // Starts beyond any display on purpose: reading PC-A's list must set the part back to 0.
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
  // The function does not advance the part after sending, so the test moves it on. Part 1 holds
  // the -1 of a finished display.
  part = 1;
  EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 1) << "a display done";
  EXPECT_EQ(err, 0);
  part = 2;
  ASSERT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 0);
  EXPECT_EQ(sent.back().second.iDisplay, 21);
  // Equal to the size of PC-A's list, the first position past its end.
  part = 3;
  EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 1) << "past the last";
  EXPECT_EQ(err, 0);
  // Starts at PC-Y with part still 3. The walk must pass on to PC-B at 3 and reset the part, or
  // the single display 7 would be out of reach.
  core = 2;
  ASSERT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 0);
  EXPECT_EQ(core, 3u) << "the core without chosen displays is skipped";
  EXPECT_EQ(sent.back().first, "PC-B");
  EXPECT_EQ(sent.back().second.iDisplay, 7);
  EXPECT_EQ(readFor, (std::vector<std::string>{"PC-A", "PC-B"})) << "each core's read once";
  core = 4;
  EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 1);
  EXPECT_EQ(err, kErrExternNoMoreCores);
  EXPECT_EQ(sent.size(), 3u);
}

// In the first three cases the reader stores an index and then reports failure, so the test can
// see that the half-filled list is dropped. In the last the read succeeds and the sender refuses.
TEST(RequestExternParams, ARecordThatCannotBeReadOrARefusedRequestFails) {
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
    // When only the sending fails, the list was read properly and may stay, so that case is left
    // out of this check.
    if (c.readResult != 1) {
      EXPECT_TRUE(cores[0].vRemoteIndices.empty()) << "read again next time";
    }
  }
}

lw::SLWRemoteDisplayEntry NamedDisplay(const char16_t* name, int32_t kind) {
  lw::SLWRemoteDisplayEntry entry;
  entry.tKind = kind;
  entry.width = 1920;
  entry.height = 1080;
  // The copied length leaves out the terminator, so the name ends through the zero contents of the
  // new entry.
  std::char_traits<char16_t>::copy(entry.descStr, name, std::char_traits<char16_t>::length(name));
  return entry;
}

// Each chosen display of a connected core is offered with what the device list holds of it; one
// it does not hold is offered without; a look-up that fails offers nothing.
TEST(MakeDisplayParamList, TheChosenDisplaysComeWithTheirDeviceInformation) {
  std::vector<SLWNetCalibCoreNode> cores = {Core("PC-A", true, 0), Core("PC-X", false, 0)};
  cores[0].selected = {NamedDisplay(u"Left", 0), NamedDisplay(u"Cam", 1),
                       NamedDisplay(u"Right", 0)};
  cores[1].selected = {NamedDisplay(u"Other", 0)};
  std::vector<std::string> asked;
  // Chooses how the look-up of "Right" ends: 1 gives an unlisted display (0 with error 21), -1 a
  // real failure (-1 with error 17).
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
  // The camera entry of kind 1 and the display of the unconnected PC-X must not even be looked up.
  EXPECT_EQ(asked, (std::vector<std::string>{"PC-A/Left", "PC-A/Right"}));
  EXPECT_EQ(block.type, kCtrlTypeDisplayParams);
  int32_t init[5];
  ASSERT_EQ(block.initSize, sizeof init);
  std::memcpy(init, block.initBuffer, sizeof init);
  // The last word counts the entries: two of PC-A's three chosen items are displays of kind 0.
  EXPECT_EQ(std::vector<int32_t>(init, init + 5), (std::vector<int32_t>{1, 0, 1920, 1200, 2}));
  ASSERT_EQ(block.workSize, 2 * sizeof(SLWExternDisplayEntry));
  SLWExternDisplayEntry entries[2];
  std::memcpy(entries, block.workBuffer, sizeof entries);
  EXPECT_EQ(entries[0].width, 1920);
  EXPECT_EQ(entries[0].height, 1080);
  EXPECT_STREQ(entries[0].coreName, "PC-A");
  EXPECT_EQ(std::u16string(entries[0].name), u"Left");
  // The look-up filled in only the pose file, so the device part carries the valid flag and the
  // pose flag and no other.
  EXPECT_EQ(entries[0].options, lw::kExternPartValid | lw::kExternPresentPose);
  EXPECT_STREQ(entries[0].poseFile, "left.pose");
  EXPECT_EQ(entries[0].changed, 0);
  EXPECT_EQ(std::u16string(entries[1].name), u"Right");
  EXPECT_EQ(entries[1].options, 0) << "not in the device list";
  block.Free();
  // "Left" is still found before "Right" fails, so an entry already exists when the list is given
  // up; the block must have no buffers all the same.
  lookUpResult = -1;
  EXPECT_EQ(MakeDisplayParamList(cores, lookup, &block, &err), 0);
  EXPECT_EQ(err, kErrDisplayParamLookUp);
  EXPECT_EQ(block.initBuffer, nullptr);
  EXPECT_EQ(block.workBuffer, nullptr);
}

// Copies the word out of the bytes, so the offset needs no particular alignment.
int32_t WordOf(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t word = 0;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

// The block the cores are sent: kind 3 for no remote agent, its size word the list's, and the
// list behind it reads back as the front end's.
TEST(PackOutputDeviceList, TheListFollowsItsDeviceParameterBlockAndReadsBack) {
  for (const char* name : {"", "wall-left"}) {
    SCOPED_TRACE(name);
    lw::SLWOutputDeviceParamList list;
    // A name without characters adds no node, so the same checks also run on an empty list.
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
    // A word that the packing does not set keeps the zero the buffer was filled with.
    EXPECT_EQ(WordOf(aux, 268), 0);
    EXPECT_EQ(static_cast<uint64_t>(WordOf(aux, kDeviceParamLengthAt)), list.GetSerializedSize(0));
    lw::SLWOutputDeviceParamList read;
    const uint8_t* cursor = aux.data() + kDeviceParamBlockSize;
    ASSERT_EQ(read.Deserialize(&cursor, aux.data() + aux.size()), 1);
    // Reading must consume exactly the bytes that were packed, with nothing left over.
    EXPECT_EQ(cursor, aux.data() + aux.size());
    EXPECT_EQ(read.FindDisplay("wall-left", "PC-A") != nullptr, name[0] != 0);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
