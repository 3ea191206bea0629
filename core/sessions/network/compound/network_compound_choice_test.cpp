// The compounds a run takes from each core: those whose displays are all chosen there, each
// chosen display taken once.
#include "core/sessions/network/compound/network_compound_choice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement {
namespace {

// A display compound of that number over those displays.
lw::SLWCalibCompound Compound(int32_t number, const std::vector<int32_t>& displays) {
  lw::SLWCalibCompound compound;
  compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  compound.compoundID = number;
  // The entries are filled from 0 without gaps, because reading a compound's displays stops at the
  // first entry whose bSuitable is 0. The list must fit into ScatterCalibInfo, which is not
  // checked.
  for (size_t i = 0; i < displays.size(); ++i) {
    compound.ScatterCalibInfo[i].bSuitable = 1;
    compound.ScatterCalibInfo[i].srcPrjInfo.resID = displays[i];
  }
  return compound;
}

SLWNetCalibCoreNode Core(const char* name, const std::vector<int32_t>& chosen,
                         const std::vector<lw::SLWCalibCompound>& compounds) {
  SLWNetCalibCoreNode core;
  core.name = name;
  core.bConnected = 1;
  core.vDisplays = chosen;
  // The compounds are laid end to end as raw bytes, the form in which the gathering steps through
  // them by the record size. chosenKeys stays empty, so they are tried in list order.
  for (const lw::SLWCalibCompound& c : compounds) {
    const auto* at = reinterpret_cast<const uint8_t*>(&c);
    core.compounds.insert(core.compounds.end(), at, at + sizeof c);
  }
  return core;
}

// Flattens the nodes to pairs of core name and compound id in list order, so one comparison covers
// the choice, its core and the order.
std::vector<std::pair<std::string, int32_t>> Taken(const std::list<SLWNetCompoundNode>& sets) {
  std::vector<std::pair<std::string, int32_t>> taken;
  for (const SLWNetCompoundNode& node : sets) {
    EXPECT_EQ(node.takingPart, 1);
    taken.emplace_back(node.coreName, node.compound.compoundID);
  }
  return taken;
}

TEST(NetCompoundChoice, EachCoreGivesTheCompoundsItsChosenDisplaysMakeUp) {
  std::vector<SLWNetCalibCoreNode> cores;
  // PC-A chose displays 1 and 2: compound 3 needs display 4 too, compound 5 is {1, 2}, and
  // compound 6 {2} comes after 5 took display 2.
  cores.push_back(Core("PC-A", {1, 2}, {Compound(3, {1, 4}), Compound(5, {1, 2}),
                                        Compound(6, {2})}));
  cores.push_back(Core("PC-B", {}, {Compound(9, {0})}));  // nothing chosen there
  // Compound 8 comes before 4 because the order of the compounds counts, not that of the chosen
  // displays. Display 0 is a valid id; just negative ones count as taken.
  cores.push_back(Core("PC-C", {0, 7}, {Compound(8, {7}), Compound(4, {0})}));
  std::list<SLWNetCompoundNode> received;
  received.emplace_back().compound.compoundID = 99;  // from before: kept at the front
  int err = -1;
  ASSERT_EQ(GatherChosenCompounds(cores, nullptr, &received, &err), 1);
  EXPECT_EQ(err, 0);
  // The earlier node is removed first, since Taken expects takingPart 1 and it was never set on
  // that node.
  received.pop_front();
  EXPECT_EQ(Taken(received),
            (std::vector<std::pair<std::string, int32_t>>{{"PC-A", 5}, {"PC-C", 8}, {"PC-C", 4}}));
}

TEST(NetCompoundChoice, AChosenDisplayNoCompoundTakesFailsTheRun) {
  std::vector<SLWNetCalibCoreNode> cores;
  // Compound 5 takes display 1 and display 2 is left over. The taken node sits in a local list
  // that is spliced into received on success alone.
  cores.push_back(Core("PC-A", {1, 2}, {Compound(5, {1})}));
  std::list<SLWNetCompoundNode> received;
  int err = -1;
  EXPECT_EQ(GatherChosenCompounds(cores, nullptr, &received, &err), -1);
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(received.empty()) << "nothing of a failed gathering is kept";
}

TEST(NetCompoundChoice, TheCorrectionRecordTakesTheChosenDisplaysOfEveryCoreThatListedThem) {
  std::vector<SLWNetCalibCoreNode> cores(3);
  const char* names[] = {"PC-A", "PC-B", "PC-C"};
  for (size_t i = 0; i < cores.size(); ++i) {
    cores[i].name = names[i];
    cores[i].bConnected = 1;
    cores[i].bListAnswered = 1;
  }
  for (int32_t id : {4, 6}) {
    lw::SLWRemoteDisplayEntry display;
    display.resID = id;
    cores[0].selected.push_back(display);
  }
  // PC-C gets a chosen display so that its unanswered list is the one reason to leave it out; PC-B
  // answered but has nothing chosen.
  cores[2].selected.push_back(cores[0].selected.front());
  cores[2].bListAnswered = 0;  // its list never came: not shown
  lw::SLWDisplayCorrection record;
  // The record takes over the new entry. The count of 1 below shows that it was cleared before
  // PC-A's entry was added.
  record.remoteCores.PushBack(new lw::SLWRemoteCoreDisplays());  // the run before's
  ASSERT_EQ(CollectRemoteDisplays(cores, &record), 1);
  ASSERT_EQ(record.remoteCores.count, 1) << "only PC-A chose and listed displays";
  const lw::SLWRemoteCoreDisplays& entry = *record.remoteCores.head;
  EXPECT_STREQ(entry.coreName, "PC-A");
  // The collection does not set this value; it comes with a newly made entry.
  EXPECT_EQ(entry.kind, 39);
  ASSERT_EQ(entry.displays.count, 2);
  EXPECT_EQ(entry.displays.data[0].resID, 4);
  EXPECT_EQ(entry.displays.data[1].resID, 6);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
