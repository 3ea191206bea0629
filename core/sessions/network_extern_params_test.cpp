#include "core/sessions/network_extern_params.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

SLWNetCalibCoreNode Core(const char* name, bool connected, size_t chosen) {
  SLWNetCalibCoreNode node{name};
  node.bConnected = connected ? 1 : 0;
  node.selected.resize(chosen);
  return node;
}

// The display-correction record with PC-A's displays 20 and 21 and PC-B's none.
void CorrectionOf(lw::SLWDisplayCorrection* record) {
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
  part = 1;
  EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 1) << "a display done";
  EXPECT_EQ(err, 0);
  part = 2;
  ASSERT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 0);
  EXPECT_EQ(sent.back().second.iDisplay, 21);
  part = 3;
  EXPECT_EQ(RequestExternParams(&cores, &core, &part, read, send, &err), 1) << "past the last";
  EXPECT_EQ(err, 0);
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
    if (c.readResult != 1) {
      EXPECT_TRUE(cores[0].vRemoteIndices.empty()) << "read again next time";
    }
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
