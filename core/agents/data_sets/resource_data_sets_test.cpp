// The limited-resources data set: catalogue number, served channels, merges that keep held
// resources and their numbers, and the results of every resource operation.
#include "core/agents/data_sets/resource_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

// The whole array is cleared first, so no old characters remain behind a shorter text. The copy
// stops at N - 1 characters, which leaves a closing zero even when the text is too long: with N =
// 4, "abcde" becomes "abc".
template <size_t N>
void SetText(char16_t (&target)[N], const std::string& text) {
  std::memset(target, 0, sizeof(target));
  for (size_t i = 0; i < text.size() && i + 1 < N; ++i) target[i] = static_cast<char16_t>(text[i]);
}

// Stops at the first zero or at the end of the array, so a completely filled array is not read
// past its end. Each unit is narrowed to one char, so the result only compares properly for the
// plain ASCII texts used here.
template <size_t N>
std::string Text(const char16_t (&text)[N]) {
  std::string out;
  for (size_t i = 0; i < N && text[i] != 0; ++i) out += static_cast<char>(text[i]);
  return out;
}

// The node comes from the heap because lists link nodes by pointer and a merge moves unmatched
// ones into the data set. A node on the stack could not be handed over this way. The resource
// number is left at its default, since the merge assigns it from the path.
SLWOutputWindowDef* Display(const std::string& path, const std::string& name) {
  auto* node = new SLWOutputWindowDef();
  SetText(node->uidStr, path);
  SetText(node->descStr, name);
  node->bPresent = 1;
  return node;
}

// Modes are numbered from 100, so the default two are 100 and 101 and a copied table can be
// checked by value. Passing 0 leaves the table empty, which the element size case relies on.
SLWCaptureResource* Camera(const std::string& path, int32_t modes = 2) {
  auto* node = new SLWCaptureResource();
  SetText(node->plain.devicePath, path);
  SetText(node->plain.name, path + " name");
  node->plain.bPresent = 1;
  node->plain.tDevClass = 3;
  for (int32_t i = 0; i < modes; ++i) node->modes.AddNew()->iDevMode = 100 + i;
  return node;
}

// The data set is created in the name of owner, and its default word and merges accept writes from
// that agent only; first and second compete for the resources. Members are destroyed in reverse
// order, so the data set goes before the agents its hold records point to. Keep resources declared
// last.
class LimitedResourcesTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IDLE");
  std::unique_ptr<TestAgent> first = MakeAgent("SA_FIRST");
  std::unique_ptr<TestAgent> second = MakeAgent("SA_SECOND");
  std::unique_ptr<CLWDS_LimitedResources> resources = std::make_unique<CLWDS_LimitedResources>();

  // A fatal failure here keeps the test body from running, so no test works on a data set that was
  // not created.
  void SetUp() override {
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), kDataSetNameLimitedResources);
    ASSERT_EQ(resources->Create(&param), 1) << "error " << param.error;
  }

  // Goes through the channel as the owner, so the access check is exercised along with the merge.
  // The list stands for everything found on the PC: an empty one means that all displays have
  // gone. Matched nodes stay in the local list, and unmatched ones leave it.
  int MergeDisplays(std::initializer_list<SLWOutputWindowDef*> nodes) {
    SLWDisplayResourceList list;
    for (SLWOutputWindowDef* n : nodes) list.PushBack(n);
    return resources->WriteChannel(kChannelDisplayResources, &list, owner.get());
  }
  int MergeCaptures(std::initializer_list<SLWCaptureResource*> nodes) {
    SLWCaptureResourceList list;
    for (SLWCaptureResource* n : nodes) list.PushBack(n);
    return resources->WriteChannel(kChannelCaptureResources, &list, owner.get());
  }

  // Resource number of a display, -1 when the data set has no node with that path.
  int32_t NumberOf(const std::string& path) const {
    // Looks at the nodes, not at the name table. A path whose node was removed therefore gives -1
    // here although its number is still reserved in vNames.
    for (SLWOutputWindowDef* n = resources->displays.head; n != nullptr; n = n->next) {
      if (Text(n->uidStr) == path) return n->resID;
    }
    return -1;
  }

  // Runs one resource operation and returns the channel's result. The out record works both ways:
  // its answer flag and holder id go in, and the complete record comes back, including the agent
  // field that a holder query overwrites.
  int Operate(LWDataSetChannel channel, int32_t operation, int32_t resource, CLWAgent* agent,
              void* data = nullptr, SLWResourceAccess* out = nullptr) {
    SLWResourceAccess access;
    access.tOperation = operation;
    access.iResource = resource;
    access.agent = agent;
    access.data = data;
    // Just these two fields are taken from the caller's record. Operation, number, agent and data
    // come from the parameters, whatever out contains.
    if (out != nullptr) {
      access.bAnswer = out->bAnswer;
      access.idHolder = out->idHolder;
    }
    // The three operations that leave the resource as it is go through the read side, the others
    // through the write side. Values that are no operation, such as 8, also take the write side.
    const int result = operation == kResourceCopy || operation == kResourceQueryHolder ||
                               operation == kResourceReadFiveWords
                           ? resources->ReadChannel(channel, &access, agent)
                           : resources->WriteChannel(channel, &access, agent);
    if (out != nullptr) *out = access;
    return result;
  }
};

// Tries each channel below 256 that is not in the served set, as owner and with a valid buffer. A
// -1 therefore comes from the channel number and not from a missing right or a null pointer.
TEST_F(LimitedResourcesTest, HasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  const SLWDataSetClassInfo* info = FindDataSetClass(resources->type);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->className, "CLWDS_LimitedResources");
  EXPECT_STREQ(info->registeredName, kLimitedResourcesName);
  const std::set<LWDataSetChannel> served = {5, 16, 17, 18, 19, 121};
  alignas(8) uint8_t buffer[4096] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (served.count(channel) != 0) continue;
    EXPECT_EQ(resources->ReadChannel(channel, buffer, owner.get()), -1) << "read " << channel;
    EXPECT_EQ(resources->WriteChannel(channel, buffer, owner.get()), -1) << "write " << channel;
  }
  // Reads need a destination.
  for (LWDataSetChannel channel : {5u, 16u, 17u, 18u, 19u}) {
    EXPECT_EQ(resources->ReadChannel(channel, nullptr, owner.get()), -1) << channel;
  }
}

TEST_F(LimitedResourcesTest, DefaultWordAndMergesAreTheOwnersOnly) {
  int32_t word = 0;
  ASSERT_EQ(resources->ReadChannel(kChannelResourceDefault, &word, first.get()), 1);
  EXPECT_EQ(word, 4);
  const int32_t seven = 7;
  // A writer without the right gets 0, which differs from the -1 of a channel that is not served
  // or a merge without a source.
  EXPECT_EQ(resources->WriteChannel(kChannelResourceDefault, &seven, first.get()), 0);
  EXPECT_EQ(resources->WriteChannel(kChannelResourceDefault, &seven, owner.get()), 1);
  resources->ReadChannel(kChannelResourceDefault, &word, first.get());
  EXPECT_EQ(word, 7);
  EXPECT_EQ(resources->WriteChannel(kChannelResourceDefault, nullptr, owner.get()), 1);
  resources->ReadChannel(kChannelResourceDefault, &word, first.get());
  EXPECT_EQ(word, 4) << "a null source stores 4";

  SLWDisplayResourceList list;
  list.PushBack(Display("\\\\dev\\A", "A"));
  EXPECT_EQ(resources->WriteChannel(kChannelDisplayResources, &list, first.get()), 0);
  // Even an empty list is refused, so the writer decides the result and not the content. If it
  // were accepted, it would count as a merge in which no camera was found.
  SLWCaptureResourceList cameras;
  EXPECT_EQ(resources->WriteChannel(kChannelCaptureResources, &cameras, first.get()), 0);
  EXPECT_EQ(resources->displays.count, 0);
  EXPECT_EQ(list.count, 1) << "a refused merge takes nothing";
}

// Follows three paths through a series of merges. A, B and C get the numbers 0, 1 and 2 in order
// of first appearance and keep them while their nodes are removed and added again, so the name
// table ends with three entries.
TEST_F(LimitedResourcesTest, MergeKeepsHeldDisplaysAndReusesNumbersByPath) {
  ASSERT_EQ(MergeDisplays({Display("A", "first"), Display("B", "second")}), 1);
  EXPECT_EQ(NumberOf("A"), 0);
  EXPECT_EQ(NumberOf("B"), 1);
  SLWDisplayViewRecord view;
  view.initial.iDisplay = 1;
  ASSERT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 1, first.get(), &view), 1);

  // Both go away: A is dropped, held B stays, not present, and cannot be acquired or queried.
  ASSERT_EQ(MergeDisplays({}), 1);
  EXPECT_EQ(NumberOf("A"), -1);
  ASSERT_EQ(NumberOf("B"), 1);
  // B is the head now because A, which nobody held, was removed by the empty merge.
  EXPECT_EQ(resources->displays.head->bPresent, 0);
  lw::SLWArray<lw::SLWDeviceInfo> infos;
  ASSERT_EQ(resources->ReadChannel(kChannelDisplayResources, &infos, first.get()), 1);
  EXPECT_EQ(infos.count, 0) << "only present displays are listed";
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 1, second.get(), &view), -1);
  SLWResourceAccess query;
  // With the answer flag set, a query on a held display would normally return 0. The -1 below is
  // therefore due to the display being absent, not to a missing flag.
  query.bAnswer = 1;
  EXPECT_EQ(
      Operate(kChannelDisplayResource, kResourceQueryHolder, 1, second.get(), nullptr, &query), -1);

  // A new display takes the next number; A comes back with its own.
  ASSERT_EQ(MergeDisplays({Display("C", "third"), Display("A", "first again")}), 1);
  EXPECT_EQ(NumberOf("C"), 2);
  EXPECT_EQ(NumberOf("A"), 0);
  ASSERT_EQ(Operate(kChannelDisplayResource, kResourceRelease, 1, first.get()), 1);
  ASSERT_EQ(MergeDisplays({Display("C", "third")}), 1);
  EXPECT_EQ(NumberOf("B"), -1) << "released and absent: removed by the next merge";
  ASSERT_EQ(MergeDisplays({Display("B", "back"), Display("C", "renamed")}), 1);
  EXPECT_EQ(NumberOf("B"), 1) << "its number is kept for the path";
  EXPECT_EQ(resources->vNames.count, 3);

  // A matched node takes the new definition but keeps number, view and holder.
  view.initial.iDisplay = 5;
  ASSERT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 2, second.get(), &view), 1);
  auto* renamed = Display("C", "again");
  // A number carried by the source node must not reach the data set. The copy below still reports
  // 2, the index of path C in the name table.
  renamed->resID = 77;
  ASSERT_EQ(MergeDisplays({renamed}), 1);
  SLWOutputWindowDef copy;
  ASSERT_EQ(Operate(kChannelDisplayResource, kResourceCopy, 2, first.get(), &copy), 1);
  EXPECT_EQ(copy.resID, 2);
  EXPECT_EQ(Text(copy.descStr), "again");
  EXPECT_EQ(copy.view.initial.iDisplay, 5);
  EXPECT_EQ(copy.trailFlag.entity, second.get());

  ASSERT_EQ(resources->ReadChannel(kChannelDisplayResources, &infos, first.get()), 1);
  // B was not in the last merge and had no holder, so C is the only display left.
  ASSERT_EQ(infos.count, 1);
  EXPECT_EQ(infos.data[0].resID, 2);
  EXPECT_EQ(Text(infos.data[0].uidStr), "C");
  EXPECT_EQ(Text(infos.data[0].descStr), "again");
  EXPECT_EQ(infos.data[0].bPresent, 1);
  EXPECT_EQ(infos.data[0].bHeld, 1) << "held";
  EXPECT_EQ(infos.data[0].iIndex, second->entityId);
}

// Covers the display operations on a free display, on one held by first, and after the release.
// The steps build on each other: the refusals expected for second depend on the hold that first
// takes in the middle.
TEST_F(LimitedResourcesTest, DisplayOperationsGiveTheirResults) {
  ASSERT_EQ(MergeDisplays({Display("A", "first")}), 1);
  SLWDisplayViewRecord view;
  view.initial.iDisplay = 3;
  int64_t five[5] = {1, 2, 3, 4, 5};
  int64_t back[5] = {};
  SLWCustomResource custom;
  SetText(custom.strDesc, "custom");

  // Unknown resource numbers: 0 for every operation.
  for (int32_t op = 0; op <= 7; ++op) {
    EXPECT_EQ(Operate(kChannelDisplayResource, op, 9, first.get(), &view), 0) << "op " << op;
  }
  // For a known display, missing data gives -1 with copy, acquire and five-word read, but 0 with
  // the custom settings. A device update gives -1 even with data, because that operation is not
  // available for displays.
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceCopy, 0, first.get()), -1);
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 0, first.get()), -1);
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceReadFiveWords, 0, first.get()), -1);
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceApplyCustom, 0, first.get()), 0);
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceUpdateDevice, 0, first.get(), &view), -1);

  SLWResourceAccess query;
  // A free display answers 1 without needing the answer flag. Operate passes first as the agent,
  // so the null found afterwards shows that the query itself cleared the field.
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceQueryHolder, 0, first.get(), nullptr, &query),
            1);
  EXPECT_EQ(query.idHolder, -1);
  EXPECT_EQ(query.agent, nullptr);
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceRelease, 0, second.get()), 1)
      << "releasing a free display";

  ASSERT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 0, first.get(), &view), 1);
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 0, second.get(), &view), -1);
  view.initial.iDisplay = 4;
  // The same holder may acquire again without releasing first. The call succeeds and replaces the
  // stored view, here 3 by 4, whereas the attempt by second just above changed nothing.
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 0, first.get(), &view), 1);
  SLWOutputWindowDef* node = resources->displays.head;
  EXPECT_EQ(node->view.initial.iDisplay, 4) << "the holder's second acquire copies the view";
  EXPECT_EQ(node->trailFlag.entityId, first->entityId);
  EXPECT_EQ(node->trailFlag.role, first->role);
  EXPECT_STREQ(node->trailFlag.name, "SA_FIRST");

  query = SLWResourceAccess{};
  EXPECT_EQ(
      Operate(kChannelDisplayResource, kResourceQueryHolder, 0, second.get(), nullptr, &query), -1)
      << "held, without the answer flag";
  // Query results are 1 for free, 0 for held with the holder filled in, and -1 for held when the
  // caller did not set this flag.
  query.bAnswer = 1;
  EXPECT_EQ(
      Operate(kChannelDisplayResource, kResourceQueryHolder, 0, second.get(), nullptr, &query), 0);
  EXPECT_EQ(query.idHolder, first->entityId);
  EXPECT_EQ(query.agent, first.get());

  // Five-word record: written when free or by the holder's id.
  SLWResourceAccess writer;
  writer.idHolder = second->entityId;
  // The record is built by hand so that the holder id can differ from the writing agent. The id in
  // the record decides: second writes both times, is refused with its own id and accepted with
  // that of first.
  SLWResourceAccess access;
  access.tOperation = kResourceWriteFiveWords;
  access.iResource = 0;
  access.idHolder = second->entityId;
  access.data = five;
  EXPECT_EQ(resources->WriteChannel(kChannelDisplayResource, &access, second.get()), -1);
  access.idHolder = first->entityId;
  EXPECT_EQ(resources->WriteChannel(kChannelDisplayResource, &access, second.get()), 1);
  // Reading the five words is open to an agent that does not hold the display.
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceReadFiveWords, 0, second.get(), back), 1);
  EXPECT_EQ(back[4], 5);

  // The flags select which parts of the custom record are applied. With 0 the call still returns 1
  // but the name stays "first"; with the name flag it becomes "custom". Being the holder is not
  // required.
  custom.fParam = 0;
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceApplyCustom, 0, second.get(), &custom), 1);
  EXPECT_EQ(Text(node->descStr), "first");
  custom.fParam = kCustomResourceName;
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceApplyCustom, 0, second.get(), &custom), 1);
  EXPECT_EQ(Text(node->descStr), "custom");

  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceRelease, 0, second.get()), -1);
  EXPECT_EQ(node->trailFlag.entity, first.get()) << "the hold stays";
  // Releasing by the holder also wipes what belonged to the hold: the holder's id and the view's
  // display number return to -1 and the five words to zero, so the next holder does not inherit
  // them.
  EXPECT_EQ(Operate(kChannelDisplayResource, kResourceRelease, 0, first.get()), 1);
  EXPECT_EQ(node->trailFlag.bInUse, 0);
  EXPECT_EQ(node->trailFlag.entityId, -1);
  EXPECT_EQ(node->view.initial.iDisplay, -1);
  EXPECT_EQ(node->fiveWords[4], 0);
}

// The capture counterpart of the display test, with its own rules: five-word records are refused,
// the device record can be updated by the holder, and a release may carry a last device state. The
// mode numbers 2, 7 and 9 are only markers that show which source a value came from.
TEST_F(LimitedResourcesTest, CaptureOperationsGiveTheirResults) {
  ASSERT_EQ(MergeCaptures({Camera("cam0"), Camera("cam1")}), 1);
  EXPECT_EQ(resources->captures.tail->plain.iResource, 1);
  lw::SLWCaptureDevice device;
  device.iDeviceId = 11;
  device.info.iMode = 2;
  SLWCustomResource custom;

  for (int32_t op = 0; op <= 7; ++op) {
    EXPECT_EQ(Operate(kChannelCaptureResource, op, 5, first.get(), &device), 0) << "op " << op;
  }
  for (int32_t op : {kResourceWriteFiveWords, kResourceReadFiveWords}) {
    EXPECT_EQ(Operate(kChannelCaptureResource, op, 0, first.get(), &device), -1) << "op " << op;
  }
  // An update needs a holder. On a free camera it returns 0, not the -1 used for operations that
  // captures do not support.
  EXPECT_EQ(Operate(kChannelCaptureResource, kResourceUpdateDevice, 0, first.get(), &device), 0)
      << "not held";

  ASSERT_EQ(Operate(kChannelCaptureResource, kResourceAcquire, 0, first.get(), &device), 1);
  SLWCaptureResource* node = resources->captures.head;
  EXPECT_EQ(node->device.iDeviceId, 11);
  EXPECT_EQ(node->device.info.iMode, 2);
  EXPECT_EQ(Operate(kChannelCaptureResource, kResourceAcquire, 0, second.get(), &device), -1);

  // A source that says so keeps the node's own device information.
  lw::SLWCaptureDevice withInfo;
  withInfo.iDeviceId = 12;
  // With this flag set the update takes the device id, 12, but leaves the information block alone,
  // so the mode stays at the 2 stored by the acquire and does not become 7.
  withInfo.bDeviceInfoValid = 1;
  withInfo.info.iMode = 7;
  EXPECT_EQ(Operate(kChannelCaptureResource, kResourceUpdateDevice, 0, second.get(), &withInfo), 0)
      << "not the holder";
  EXPECT_EQ(Operate(kChannelCaptureResource, kResourceUpdateDevice, 0, first.get(), &withInfo), 1);
  EXPECT_EQ(node->device.iDeviceId, 12);
  EXPECT_EQ(node->device.info.iMode, 2);

  SLWCaptureResource copy;
  ASSERT_EQ(Operate(kChannelCaptureResource, kResourceCopy, 0, second.get(), &copy), 1);
  // The copy includes the mode table and the hold record, and an agent that is not the holder may
  // ask for it.
  EXPECT_EQ(copy.modes.count, 2);
  EXPECT_EQ(copy.modes.data[1].iDevMode, 101);
  EXPECT_EQ(copy.holder.entity, first.get());
  EXPECT_EQ(Text(copy.plain.devicePath), "cam0");

  SLWResourceAccess query;
  query.bAnswer = 1;
  EXPECT_EQ(
      Operate(kChannelCaptureResource, kResourceQueryHolder, 0, second.get(), nullptr, &query), 0);
  EXPECT_EQ(query.agent, first.get());

  SetText(custom.strDesc, "renamed");
  custom.info.iMode = 9;
  // Both flags are combined, so one call changes the name and the capture information. For a
  // camera the custom name goes to displayName; for a display it replaces descStr.
  custom.fParam = kCustomResourceName | kCustomResourceCaptureInfo;
  EXPECT_EQ(Operate(kChannelCaptureResource, kResourceApplyCustom, 0, second.get(), &custom), 1);
  EXPECT_EQ(Text(node->plain.displayName), "renamed");
  EXPECT_EQ(node->device.info.iMode, 9);

  EXPECT_EQ(Operate(kChannelCaptureResource, kResourceRelease, 0, second.get(), &device), -1);
  device.iDeviceId = 13;
  EXPECT_EQ(Operate(kChannelCaptureResource, kResourceRelease, 0, first.get(), &device), 1);
  EXPECT_EQ(node->holder.bInUse, 0);
  EXPECT_EQ(node->holder.index, -1);
  EXPECT_EQ(node->device.iDeviceId, 13) << "the release copies the given device in";
  // A second release finds the camera free and still returns 1, and the device data may be left
  // out.
  EXPECT_EQ(Operate(kChannelCaptureResource, kResourceRelease, 0, first.get()), 1);

  lw::SLWArray<lw::SLWDeviceInfo> infos;
  ASSERT_EQ(resources->ReadChannel(kChannelCaptureResources, &infos, first.get()), 1);
  ASSERT_EQ(infos.count, 2);
  EXPECT_EQ(infos.data[1].resID, 1);
  EXPECT_EQ(infos.data[1].iWord0, 3) << "the device class";
  EXPECT_EQ(infos.data[1].tDevClass, 3);
  EXPECT_EQ(infos.data[1].rDimX, 0);
}

// A merge can update a matched camera only if both mode tables use the same element size. The
// first half shows the update that keeps the hold, the second the reset that loses it and with it
// the node.
TEST_F(LimitedResourcesTest, CaptureMergeResetsANodeWhoseModeTableDoesNotFit) {
  ASSERT_EQ(MergeCaptures({Camera("cam0", 2)}), 1);
  lw::SLWCaptureDevice device;
  ASSERT_EQ(Operate(kChannelCaptureResource, kResourceAcquire, 0, first.get(), &device), 1);
  // Same element size: modes and plain part taken, number, device and holder kept.
  auto* update = Camera("cam0", 3);
  // The number 40 is ignored and the node keeps 0, while the enumeration index 6 is taken over.
  // This separates what belongs to the data set from what describes the device.
  update->plain.iResource = 40;
  update->plain.iSysEnum = 6;
  ASSERT_EQ(MergeCaptures({update}), 1);
  SLWCaptureResource* node = resources->captures.head;
  EXPECT_EQ(node->modes.count, 3);
  EXPECT_EQ(node->plain.iResource, 0);
  EXPECT_EQ(node->plain.iSysEnum, 6);
  EXPECT_EQ(node->holder.entity, first.get());

  // Another element size: the node is reset (held no longer; absent, so the merge removes it).
  auto* other = Camera("cam0", 0);
  // The size is changed on a table with no modes, so there are no elements laid out for another
  // size.
  other->modes.elementSize = 12;
  ASSERT_EQ(MergeCaptures({other}), 1);
  EXPECT_EQ(resources->captures.count, 0);
}

// Dropping covers both lists in one call: first holds display 1 and camera 2, second holds display
// 0, and only the holds of first may disappear.
TEST_F(LimitedResourcesTest, DroppingAnAgentReleasesEverythingItHolds) {
  ASSERT_EQ(MergeDisplays({Display("A", "a"), Display("B", "b")}), 1);
  ASSERT_EQ(MergeCaptures({Camera("cam0")}), 1);
  SLWDisplayViewRecord view;
  lw::SLWCaptureDevice device;
  ASSERT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 1, first.get(), &view), 1);
  const int32_t camera = resources->captures.head->plain.iResource;
  EXPECT_EQ(camera, 2) << "displays and cameras share one table of numbers";
  ASSERT_EQ(Operate(kChannelCaptureResource, kResourceAcquire, camera, first.get(), &device), 1);
  ASSERT_EQ(Operate(kChannelDisplayResource, kResourceAcquire, 0, second.get(), &view), 1);
  EXPECT_EQ(resources->WriteChannel(kChannelDropAgent, nullptr, second.get()), 0);
  // The agent to drop is passed as the source, and the writer is a different agent. The result is
  // 1 because something was released; the repeat finds nothing left and returns 0.
  EXPECT_EQ(resources->WriteChannel(kChannelDropAgent, first.get(), second.get()), 1);
  EXPECT_EQ(resources->WriteChannel(kChannelDropAgent, first.get(), second.get()), 0);
  EXPECT_EQ(resources->captures.head->holder.bInUse, 0);
  EXPECT_EQ(resources->displays.tail->trailFlag.bInUse, 0);
  EXPECT_EQ(resources->displays.head->trailFlag.entity, second.get());

  ASSERT_EQ(resources->OnRelease(), 1);
  EXPECT_EQ(resources->displays.count, 0);
  EXPECT_EQ(resources->captures.count, 0);
  EXPECT_EQ(resources->vNames.count, 0);
}

// A has number 0 before the failing merge. In the merge A matches, B to E take the numbers 1 to 4
// and fill the five places, and F would need a sixth. That leaves five displays in the data set
// and two nodes in the source list.
TEST_F(LimitedResourcesTest, MergeStopsWhenTheNameTableCannotGrow) {
  ASSERT_EQ(MergeDisplays({Display("A", "a")}), 1);
  SLWDisplayResourceList list;
  // Five names fit the table's first room; the sixth needs it to grow.
  for (const char* path : {"A", "B", "C", "D", "E", "F"}) list.PushBack(Display(path, path));
  int result = 0;
  {
    lw::testing_support::ScopedAllocationFailure failing;
    result = resources->WriteChannel(kChannelDisplayResources, &list, owner.get());
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(resources->displays.count, 5) << "what was merged so far stays";
  EXPECT_EQ(list.count, 2) << "the matched A and the unmerged F stay with the caller";
  EXPECT_EQ(NumberOf("E"), 4);

  lw::SLWArray<lw::SLWDeviceInfo> infos;
  {
    lw::testing_support::ScopedAllocationFailure failing;
    // The output array is still empty, so even the first description needs memory and the read
    // reports -1.
    result = resources->ReadChannel(kChannelDisplayResources, &infos, first.get());
  }
  EXPECT_EQ(result, -1) << "the list cannot grow";
}

// An operation record can also be sent through ReadLocked, and then the kind of hold matters: an
// acquire is refused under the shared hold and accepted under the exclusive one, while a query is
// allowed under the shared one.
TEST_F(LimitedResourcesTest, ChangingOperationsReadUnderASharedHoldAreRefused) {
  ASSERT_EQ(MergeDisplays({Display("A", "a")}), 1);
  int error = -1;
  ASSERT_EQ(resources->Start(&error), 1) << error;
  SLWDisplayViewRecord view;
  SLWResourceAccess access;
  access.tOperation = kResourceAcquire;
  access.iResource = 0;
  access.agent = first.get();
  access.data = &view;
  ASSERT_EQ(resources->Lock(false, first.get(), testing::kTestTimeout), 1);
  EXPECT_EQ(resources->ReadLocked(first.get(), kChannelDisplayResource, &access), -1);
  access.tOperation = kResourceQueryHolder;
  EXPECT_EQ(resources->ReadLocked(first.get(), kChannelDisplayResource, &access), 1);
  CLWDataSet::UnlockAndNotify(first.get(), resources.get(), nullptr, true);
  // The record is reused, so the fields changed since the first attempt must be set again. Without
  // the agent, the acquire would run with the null that the query left behind.
  access.tOperation = kResourceAcquire;
  access.agent = first.get();  // the query answered null: free
  ASSERT_EQ(resources->Lock(true, first.get(), testing::kTestTimeout), 1);
  EXPECT_EQ(resources->ReadLocked(first.get(), kChannelDisplayResource, &access), 1);
  CLWDataSet::UnlockAndNotify(first.get(), resources.get(), nullptr, true);
  EXPECT_EQ(resources->displays.head->trailFlag.entity, first.get());
}

// A null source is an error for operations and merges, even from the owner. This differs from the
// default word channel, where null restores 4, and from dropping an agent, where it returns 0.
TEST_F(LimitedResourcesTest, OperationsWithoutARecordAreRefused) {
  for (LWDataSetChannel channel : {kChannelDisplayResource, kChannelCaptureResource}) {
    EXPECT_EQ(resources->WriteChannel(channel, nullptr, first.get()), -1) << channel;
  }
  EXPECT_EQ(resources->WriteChannel(kChannelDisplayResources, nullptr, owner.get()), -1);
  EXPECT_EQ(resources->WriteChannel(kChannelCaptureResources, nullptr, owner.get()), -1);
  // Operations beyond 7 are not operations.
  ASSERT_EQ(MergeDisplays({Display("A", "a")}), 1);
  // Displays and cameras share the name table, so this camera gets number 1 after display A got 0.
  // The loop has to use 1 for captures, since an unknown number would give 0 and hide the -1 under
  // test.
  ASSERT_EQ(MergeCaptures({Camera("cam")}), 1);
  SLWDisplayViewRecord view;
  // The values -1 and 8 lie directly outside the valid range 0 to 7.
  for (int32_t op : {-1, 8, 100}) {
    EXPECT_EQ(Operate(kChannelDisplayResource, op, 0, first.get(), &view), -1) << op;
    EXPECT_EQ(Operate(kChannelCaptureResource, op, 1, first.get(), &view), -1) << op;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// Works on capture records alone, without a data set or agents. A filled source is copied to a
// second record and then turned into a camera description, with distinct values so that a mixed-up
// field would show.
TEST(CaptureResourceHelpers, InitHeaderCopyAndDescriptionFromTheResource) {
  SLWCaptureResource source;
  source.Init();
  EXPECT_EQ(source.plain.iResource, -1);
  EXPECT_EQ(source.plain.iSysEnum, -1);
  EXPECT_EQ(source.iWordA, SLWCaptureResource::kHeaderSize);
  EXPECT_EQ(source.holder.index, -1);
  source.plain.iResource = 7;
  source.plain.iSysEnum = 2;
  source.plain.tDevClass = 3;
  source.plain.iWords[0] = 2;
  source.plain.iWords[1] = 1;
  std::u16string path = u"@device:pnp:\\\\?\\usb#vid_1#2#{x}\\global";
  // The copy writes no closing zero. The text ends properly only because the rest of the array is
  // already zero.
  std::copy(path.begin(), path.end(), source.plain.devicePath);
  std::u16string name = u"UI-1240 camera";
  std::copy(name.begin(), name.end(), source.plain.name);
  source.plain.props.filled = 1;
  source.plain.props.camCtrl[4].value = 33;
  source.modes.AddNew()->iDevMode = 4;
  source.modes.AddNew()->iDevMode = 5;

  SLWCaptureResource target;
  target.Init();
  target.plain.iResource = 11;
  ASSERT_EQ(target.CopyHeaderFrom(source), 1);
  EXPECT_EQ(target.plain.iResource, 11) << "the target keeps its own number";
  EXPECT_EQ(target.plain.iSysEnum, 2);
  ASSERT_EQ(target.modes.count, 2);
  EXPECT_EQ(target.modes.data[1].iDevMode, 5);
  // Freed before the source is used again: the description below still finds both modes there, so
  // the target had a table of its own.
  target.FreeModes();
  EXPECT_EQ(target.modes.count, 0);

  lw::SLWCameraDeviceDesc desc;
  ASSERT_EQ(FillFromResource(&desc, source), 1);
  // The index comes from the enumeration number 2, not from the resource number 7. Bus and kind
  // come from the first two words of the plain part, 2 and 1.
  EXPECT_EQ(desc.index, 2);
  EXPECT_EQ(desc.deviceClass, 3);
  EXPECT_EQ(desc.bus, 2);
  EXPECT_EQ(desc.kind, 1);
  // The name is compared as a narrow string although the resource stores 16-bit characters, so
  // filling the description converts it. The path stays 16-bit.
  EXPECT_STREQ(desc.name, "UI-1240 camera");
  EXPECT_EQ(desc.props.camCtrl[4].value, 33);
  ASSERT_EQ(desc.modes.count, 2);
  EXPECT_EQ(desc.modes.data[0].iDevMode, 4);
  EXPECT_EQ(std::u16string(desc.path), path);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
