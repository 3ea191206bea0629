// The data other cores answer: a core's listed files as its calibration sets for the front
// end, the display boundaries of a received compound, a core's resource entries and the data a
// core answers for its displays.
#include "core/sessions/network/network_calib_answers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/session_start_ctrl_data.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/runtime/records/display_pose_record.h"
#include "core/runtime/records/resource_list_io.h"
#include "core/sessions/network/network_core_resources.h"
#include "core/sessions/network/network_pose_files.h"
#include "core/sessions/network/network_remote_commands.h"
#include "core/steps/manual/manual_mp_store.h"

namespace LWRunTimeEnvironement {
namespace {

// Builds an answer as a 4-byte count followed by fixed-size find records, one per name. The count
// comes from the vector, so a test that needs a false count overwrites the first four bytes
// afterwards. An empty vector gives four zero bytes, which is still a whole answer.
std::vector<uint8_t> FileListAnswer(const std::vector<std::string>& names) {
  const uint32_t count = static_cast<uint32_t>(names.size());
  std::vector<uint8_t> bytes(4 + names.size() * sizeof(lwos::FindDataA), 0);
  std::memcpy(bytes.data(), &count, 4);
  for (size_t i = 0; i < names.size(); ++i) {
    lwos::FindDataA record{};
    // A name longer than the record's field is cut and still terminated. The rest of the record
    // stays zero from the value initialisation above, so the copied bytes do not depend on old
    // stack contents.
    std::snprintf(record.cFileName, sizeof record.cFileName, "%s", names[i].c_str());
    std::memcpy(bytes.data() + 4 + i * sizeof record, &record, sizeof record);
  }
  return bytes;
}

// Copies the four bytes instead of casting the pointer, so the offset needs no alignment. Nothing
// is checked against initSize: the caller must know that at + 4 bytes are there.
int32_t Word(const lw::SLWUMA_GUICtrlData& member, size_t at) {
  int32_t value = 0;
  std::memcpy(&value, member.initBuffer + at, 4);
  return value;
}

TEST(NetCalibAnswers, OnlyCalibrationSetsOfACoresFilesAreOffered) {
  struct Case {
    const char* name;
    bool set;
  };
  // The text after the last dot decides, without regard to case. That is why "a.b.Lws" counts
  // while "hall.lws.bak" does not, and why "hall.lw" and "hall.lwsx" fail on either side of the
  // right length. A name that is nothing but the extension is accepted too.
  for (const Case c : {Case{"hall.lws", true}, Case{"HALL.LWE", true}, Case{"a.b.Lws", true},
                       Case{"hall.lwsx", false}, Case{"hall", false}, Case{"hall.lw", false},
                       Case{".lws", true}, Case{"hall.lws.bak", false}, Case{"", false}}) {
    EXPECT_EQ(IsCalibSetFileName(c.name), c.set) << c.name;
  }
  // Two of the five names qualify, and files that do not separate them, so the result shows both
  // the filter and that the kept records close up.
  const std::vector<uint8_t> answer =
      FileListAnswer({"one.lws", "movie.mp4", "two.LWE", "three.lwsx", "noext"});
  lw::SLWUMA_GUICtrlData member;
  ASSERT_EQ(MakeCoreSetFileList("wall-pc", answer.data(), static_cast<uint32_t>(answer.size()),
                                &member),
            1);
  EXPECT_EQ(member.type, kCtrlTypeCoreSetFiles);
  // Stops the test here if the init block is too small, because the reads below go as far as
  // offset 84 without a check of their own.
  ASSERT_GE(member.initSize, kCoreSetFilesInitBytes);
  EXPECT_EQ(Word(member, 0), 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(member.initBuffer + 4), "wall-pc");
  EXPECT_EQ(Word(member, 80), kCoreSetFilesMark);
  // The word at offset 84 counts the kept sets, not the records of the answer: 2 of 5 here. It
  // must agree with workSize, which holds that many whole records.
  EXPECT_EQ(Word(member, 84), 2);
  ASSERT_EQ(member.workSize, 2 * sizeof(lwos::FindDataA));
  // This points straight into the member's work buffer, so the names must be compared before Free
  // below. The kept records are packed in their original order: index 1 is "two.LWE", which was
  // the third record of the answer.
  const auto* kept = reinterpret_cast<const lwos::FindDataA*>(member.workBuffer);
  EXPECT_STREQ(kept[0].cFileName, "one.lws");
  EXPECT_STREQ(kept[1].cFileName, "two.LWE");
  member.Free();
}

TEST(NetCalibAnswers, ACoreWithoutSetsGivesAnEmptyList) {
  // A core with files but no sets and a core with no files at all must look the same to the front
  // end: the call succeeds with a count of zero, no work bytes and a null work buffer, not with an
  // error.
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"a.mp4", "b"}, std::vector<std::string>{}}) {
    const std::vector<uint8_t> answer = FileListAnswer(names);
    lw::SLWUMA_GUICtrlData member;
    ASSERT_EQ(MakeCoreSetFileList("pc", answer.data(), static_cast<uint32_t>(answer.size()),
                                  &member),
              1);
    EXPECT_EQ(Word(member, 84), 0);
    EXPECT_EQ(member.workSize, 0u);
    EXPECT_EQ(member.workBuffer, nullptr);
    member.Free();
  }
  // A count past the records the answer carries lists only those it carries.
  std::vector<uint8_t> answer = FileListAnswer({"a.lws"});
  // The answer holds 4 bytes and one record but now claims nine. Trusting the count would read
  // eight records past the end, so the reader has to limit it by the payload size, which leaves
  // one.
  const uint32_t claimed = 9;
  std::memcpy(answer.data(), &claimed, 4);
  lw::SLWUMA_GUICtrlData member;
  ASSERT_EQ(MakeCoreSetFileList("pc", answer.data(), static_cast<uint32_t>(answer.size()),
                                &member),
            1);
  EXPECT_EQ(Word(member, 84), 1);
  member.Free();
}

// The reader gives either the whole list or nothing. On success the output is replaced, on failure
// it is emptied, so a caller never works with part of an answer or with bounds kept from an
// earlier one.
TEST(NetCalibAnswers, DisplayBoundsAreReadOnlyWhenWholeAndOrdered) {
  // One item is 20 bytes: the display number in the first four, then left, top, right and bottom
  // as floats. The item size passed to the reader has to match this.
  auto item = [](int32_t display, float l, float t, float r, float b) {
    std::vector<uint8_t> bytes(20);
    std::memcpy(bytes.data(), &display, 4);
    const float v[4] = {l, t, r, b};
    std::memcpy(bytes.data() + 4, v, 16);
    return bytes;
  };
  std::vector<uint8_t> two = item(0, 0, 0, 960, 1080);
  // The second display starts at 900 while the first ends at 960. Displays may overlap, so order
  // is checked within one rectangle and not between neighbours.
  const std::vector<uint8_t> second = item(1, 900, 0, 1920, 1080);
  two.insert(two.end(), second.begin(), second.end());
  std::vector<SLWNetDisplayBounds> bounds;
  ASSERT_EQ(ReadDisplayBounds(two.data(), 40, 2, 20, &bounds), 1);
  ASSERT_EQ(bounds.size(), 2u);
  EXPECT_EQ(bounds[1].iDisplay, 1);
  EXPECT_FLOAT_EQ(bounds[1].left, 900.0f);
  EXPECT_FLOAT_EQ(bounds[1].bottom, 1080.0f);
  // Null data is fine as long as the count is zero. The call still succeeds and clears the two
  // entries left by the read before.
  EXPECT_EQ(ReadDisplayBounds(nullptr, 0, 0, 20, &bounds), 1);
  EXPECT_TRUE(bounds.empty());
  // Comparisons with NaN are false, so a test such as "right less than left" would let it pass.
  // The reader has to turn it away in a way that does not rely on that comparison failing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t count, itemSize;
  };
  // Each case breaks one rule and keeps the others. The first has 39 bytes where 2 items of 20
  // need 40, and the rectangle cases miss the order by one unit, as with left 5 and right 4.
  const Case cases[] = {
      {"short by a byte", std::vector<uint8_t>(two.begin(), two.end() - 1), 2, 20},
      {"another item size", two, 2, 24},
      {"a negative count", two, -1, 20},
      {"a negative display", item(-1, 0, 0, 1, 1), 1, 20},
      {"right before left", item(0, 5, 0, 4, 1), 1, 20},
      {"bottom above top", item(0, 0, 5, 1, 4), 1, 20},
      {"not a number", item(0, nan, 0, 1, 1), 1, 20},
  };
  for (const Case& c : cases) {
    // Starts with one entry in the output, so that finding it empty afterwards shows the failing
    // call cleared it.
    bounds.assign(1, SLWNetDisplayBounds{});
    EXPECT_EQ(ReadDisplayBounds(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.count,
                                c.itemSize, &bounds),
              0)
        << c.what;
    EXPECT_TRUE(bounds.empty()) << c.what;
  }
}

// Tests the pair of kind and addressing, since neither value alone decides. Kind 10 is good with
// both 0 and 3, kind 11 with 3 but not with 0, and kind 0 the other way round.
TEST(NetCalibAnswers, EachDataKindComesWithItsAddressing) {
  struct Case {
    int32_t kind, addressing;
    bool fits;
  };
  for (const Case c : {Case{11, 3, true}, Case{11, 0, false}, Case{15, 3, true},
                       Case{1, 4, false}, Case{0, 0, true}, Case{0, 3, false},
                       Case{18, 4, true}, Case{19, 3, false}, Case{10, 3, true},
                       Case{10, 0, true}, Case{7, 0, false}}) {
    EXPECT_EQ(NetDataKindFitsAddressing(c.kind, c.addressing), c.fits)
        << c.kind << "/" << c.addressing;
  }
}

// --- a core's resource entries ---------------------------------------------------------------

// The memory form of pipes {id, starts its output}.
std::vector<uint8_t> PipeForm(const std::vector<std::pair<int32_t, int32_t>>& pipes) {
  // Builds a real list and lets the library write it, so the tests follow the library's own layout
  // rather than a copy of it. The result is plain bytes and no longer depends on the list.
  lw::SLWPresentStartList list;
  for (const auto& [id, starts] : pipes) {
    auto* pipe = new lw::SLWResourceParam();
    // Must run before the three fields are set, otherwise it could overwrite them. It gives the
    // remaining fields of the record their starting values.
    lw::InitResourceRecord(pipe);
    pipe->fixed.bUsed = 1;
    pipe->fixed.uidPipe = id;
    pipe->fixed.bStartOutput = starts;
    list.nodes.PushBack(pipe);
  }
  // Works in two passes: the list reports its size, then writes itself through a moving cursor.
  // The end pointer bounds the write, so a size that came out too small shows up as a failed call.
  std::vector<uint8_t> form(static_cast<size_t>(lw::GetResourceListSize(&list)));
  uint8_t* cursor = form.data();
  EXPECT_EQ(lw::WriteResourceList(&list, &cursor, form.data() + form.size()), 1);
  // Releases the nodes allocated above, so it has to come after the write that reads them.
  list.Free();
  return form;
}

// A core's answer {first, list follows, size} and the form.
std::vector<uint8_t> ResourceAnswer(const std::vector<uint8_t>& form, int32_t first = 0,
                                    int32_t follows = 1,
                                    int32_t size = std::numeric_limits<int32_t>::min()) {
  // The smallest int32 stands for "use the form's real size". Zero or -1 would not do as that
  // mark, because the tests pass sizes such as 0 and -8 on purpose and these must reach the head
  // unchanged.
  const int32_t head[3] = {first, follows,
                           size != std::numeric_limits<int32_t>::min()
                               ? size
                               : static_cast<int32_t>(form.size())};
  std::vector<uint8_t> bytes(12);
  std::memcpy(bytes.data(), head, 12);
  bytes.insert(bytes.end(), form.begin(), form.end());
  return bytes;
}

TEST(NetCalibResourceAnswer, TheCoresListIsTheOneItAnswersAndItsActivePipesAreTold) {
  SLWNetCalibCoreNode node;
  node.name = "PC-A";
  node.bConnected = 1;
  // Pipes 11 and 13 start their output and 12 does not. All three are in the stored list, but the
  // active ids leave 12 out and keep the order of the list.
  const std::vector<uint8_t> answer = ResourceAnswer(PipeForm({{11, 1}, {12, 0}, {13, 1}}));
  ASSERT_EQ(TakeResourceListAnswer(answer.data(), static_cast<uint32_t>(answer.size()), &node), 1);
  EXPECT_EQ(ActiveResourceIds(node), (std::vector<int32_t>{11, 13}))
      << "the pipes the session tells their ids and hands back when it lets the core go";
  // A core that answers no list leaves none.
  const std::vector<uint8_t> none = ResourceAnswer({}, 0, 0, 0);
  // These 12 bytes are the head alone, with no list following and size 0. That is a good answer,
  // so the call returns 1 and the three pipes taken before are dropped.
  ASSERT_EQ(TakeResourceListAnswer(none.data(), 12, &node), 1);
  EXPECT_TRUE(node.resourceList.empty());
}

// Two kinds of failure are kept apart. 0 means the bytes were not recognised as such an answer,
// and the node keeps its list. -1 means an answer whose list does not hold together, and the node
// is left with none.
TEST(NetCalibResourceAnswer, AnAnswerThatIsNoListLeavesTheListAndOneThatDoesNotReadEmptiesIt) {
  const std::vector<uint8_t> form = PipeForm({{11, 1}});
  const std::vector<uint8_t> good = ResourceAnswer(form);
  std::vector<uint8_t> extra = good;
  extra.push_back(0);
  // The size in the head is raised along with the extra byte, so head and payload agree. What is
  // left to catch it is that the list ends one byte before the announced size.
  const int32_t head[3] = {0, 1, static_cast<int32_t>(form.size() + 1)};
  std::memcpy(extra.data(), head, 12);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  };
  // The first two cases fail on the head and give 0, the others on the list and give -1. In the
  // last one the four 0xff bytes read as a count of -1, although the head's size of 4 is right.
  const Case cases[] = {
      {"shorter than its head", std::vector<uint8_t>(good.begin(), good.begin() + 11), 0},
      {"another first word", ResourceAnswer(form, 1), 0},
      {"a list cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), -1},
      {"a size beyond the payload", ResourceAnswer(form, 0, 1, static_cast<int32_t>(form.size()) + 4),
       -1},
      {"a negative size", ResourceAnswer(form, 0, 1, -8), -1},
      {"bytes over behind the list", extra, -1},
      {"no list announced but a size", ResourceAnswer(form, 0, 0), -1},
      {"a negative pipe count", ResourceAnswer({0xff, 0xff, 0xff, 0xff}), -1},
  };
  for (const Case& c : cases) {
    SLWNetCalibCoreNode node;
    // The node starts with pipe 5, so the checks below can tell a list left alone from one that
    // was emptied. With an empty start both outcomes would look the same.
    node.resourceList = PipeForm({{5, 1}});
    const std::vector<uint8_t> before = node.resourceList;
    EXPECT_EQ(TakeResourceListAnswer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &node),
              c.result)
        << c.name;
    if (c.result == 0) {
      EXPECT_EQ(node.resourceList, before) << c.name;
    } else {
      EXPECT_TRUE(node.resourceList.empty()) << c.name;
    }
  }
}

// Follows one answer through the conditions it must meet: a core of the run, no error from that
// core, and command 21. One field is changed at a time, and the last call shows that the same
// payload is taken once they are met.
TEST(NetCalibResourceAnswer, OnlyACoreOfTheRunTakesItsAnswer) {
  std::vector<SLWNetCalibCoreNode> cores(1);
  cores[0].name = "PC-A";
  cores[0].resourceList = PipeForm({{5, 1}});
  const std::vector<uint8_t> bytes = ResourceAnswer(PipeForm({{11, 1}}));
  lw::SLWNetCtrlRequest answer;
  answer.command = 21;
  // Resize gives the payload its memory and its count, so it must succeed before the copy into it.
  ASSERT_EQ(answer.payload.Resize(static_cast<int32_t>(bytes.size())), 1);
  std::memcpy(answer.payload.data, bytes.data(), bytes.size());
  int err = 0;
  std::snprintf(answer.remoteCore, sizeof answer.remoteCore, "PC-B");
  EXPECT_EQ(TakeCoreResourceAnswer(&cores, answer, &err), 0);
  EXPECT_EQ(err, kErrNetDataNoTarget);
  std::snprintf(answer.remoteCore, sizeof answer.remoteCore, "PC-A");
  // The error the core reported is handed on unchanged as 7, so the caller can tell a refusal from
  // the session's own error codes. The payload is whole here and must still be ignored.
  answer.error = 7;
  EXPECT_EQ(TakeCoreResourceAnswer(&cores, answer, &err), 0);
  EXPECT_EQ(err, 7) << "a refusal is the core's";
  EXPECT_EQ(ActiveResourceIds(cores[0]), std::vector<int32_t>{5}) << "the list stays";
  answer.error = 0;
  answer.command = 20;
  EXPECT_EQ(TakeCoreResourceAnswer(&cores, answer, &err), 0) << "another request's answer";
  answer.command = 21;
  // The error pointer may be null. Pipe 11 now replaces pipe 5, it is not added to it.
  EXPECT_EQ(TakeCoreResourceAnswer(&cores, answer, nullptr), 1);
  EXPECT_EQ(ActiveResourceIds(cores[0]), std::vector<int32_t>{11});
  answer.Release();
}

// A started core's presenters (agents of type 12): each stores its description when the core
// is asked for them (message 33), the second one's starting its output.
class ResourcesThroughController : public controller_test::ControllerCore {
 protected:
  // The loopback address: the test's core connects to itself over the network path. The same text
  // is the connection target and the node's name, and answers find their node by that name.
  static constexpr const char* kCore = "127.0.0.1";

  // Creates, registers and activates one agent in that order, and returns its entity id. The tests
  // compare that id with the pipe ids in the core's answer, since Describe files the id as
  // uidPipe.
  int32_t StartPresenter(int32_t startsOutput) {
    using testing_support::TestAgent;
    auto agent = std::make_unique<TestAgent>(kRoleScheduler, 12);
    CLWAgentCreateParam param;
    // The flag becomes part of the name, so the two presenters of one test get different names.
    // Two with the same flag would share one.
    const std::string name = "SA_PRESENTER_" + std::to_string(startsOutput);
    EXPECT_TRUE(testing_support::PrepareParam(&param, runtime, name.c_str(), kWait));
    EXPECT_EQ(agent->Create(&param), 1);
    // Keeps a plain pointer for the handler and for the return value, because the unique_ptr is
    // null after release below. The handler may use it as it belongs to that same agent.
    TestAgent* self = agent.get();
    // Only code 33 does any work, and the result of the write becomes the message's result. Other
    // codes report 1, so activation and the like pass without further handling.
    agent->handler = [self, startsOutput](int*, int32_t* result, int32_t code, intptr_t) {
      *result = code == 33 ? Describe(self, startsOutput) : 1;
      return 1;
    };
    int err = 0;
    EXPECT_EQ(runtime->agentRegistry.Add(agent.get(), 0, kWait, &err), 1) << err;
    lw::SLWCompletion activated;
    EXPECT_EQ(activated.Create(nullptr), 1);
    activated.timeout = kWait;
    EXPECT_EQ(CLWAgent::PostMessage(agent.get(), AM_ACTIVATE_WAIT,
                                    reinterpret_cast<intptr_t>(&activated), nullptr, kWait),
              1);
    agent.release();  // the registry's from here
    return self->entityId;
  }

  // Runs when the presenter is asked to describe itself. If the data set is not found it still
  // reports 1, so the missing entry shows later in the core's answer and not as a failed message.
  static int Describe(CLWAgent* agent, int32_t startsOutput) {
    CLWDataSet* descriptions = nullptr;
    if (lw::GlobalCoreRuntime->dataSetRegistry.FindByName(kDataSetNameInternProcDesc,
                                                          &descriptions, kWait, nullptr) != 1) {
      return 1;
    }
    // The hold lasts until the function returns, so it covers WriteLocked in the return statement.
    // Narrowing its scope would leave that write without it.
    SLWDataSetHold hold(descriptions, true, agent, kWait);
    lw::SLWResourceParam description;
    description.fixed.bUsed = 1;
    description.fixed.uidPipe = agent->entityId;
    description.fixed.bStartOutput = startsOutput;
    return descriptions->WriteLocked(agent, kChannelRegisteredProcDesc, &description);
  }

  static constexpr uint32_t kWait = controller_test::kControllerWaitMs;
};

// The core answers request 21 with its presenters' descriptions: the run keeps them as the core's
// resource list, whose active pipe the session tells its id; a core without presenters answers
// none, which empties a list kept from before.
TEST_F(ResourcesThroughController, TheCoresPresentersBecomeItsResourceList) {
  // The requests below go over this connection, so the rest of the test makes no sense if it fails
  // and the test stops.
  ASSERT_EQ(Error(&user, kNetCtrlConnect, kCore), 0);
  std::vector<SLWNetCalibCoreNode> cores(1);
  cores[0].name = kCore;
  cores[0].bConnected = 1;
  // Pipe 5 was never on this core. It is there so that the empty answer has something to remove.
  cores[0].resourceList = PipeForm({{5, 1}});
  const std::vector<uint8_t> clear(12, 0);  // the record that clears the core's descriptions
  // Asked before any presenter is started, so the core has nothing to describe. The answer is
  // still a success, not a refusal.
  auto none = Ask(&user, kNetCtrlProcessDescriptions, kCore, clear);
  ASSERT_NE(none, nullptr);
  int err = -1;
  EXPECT_EQ(TakeCoreResourceAnswer(&cores, *none, &err), 1) << err;
  EXPECT_TRUE(cores[0].resourceList.empty());
  // The silent presenter is started as well, but its id is not kept: the check below expects just
  // the active one, which shows that the flag travels through the core and back.
  StartPresenter(0);
  const int32_t active = StartPresenter(1);
  auto listed = Ask(&user, kNetCtrlProcessDescriptions, kCore, clear);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->error, 0);
  ASSERT_EQ(TakeCoreResourceAnswer(&cores, *listed, &err), 1) << err;
  EXPECT_EQ(ActiveResourceIds(cores[0]), std::vector<int32_t>{active});
  // The session names the active pipe's process to the core and, letting the core go, hands the
  // pipe back: the core takes both.
  std::vector<SLWNetCoreDescriptor> descriptors(1);
  // The descriptor has to be in use and carry the same name as the node, as this is how the
  // session's table and the run's list refer to one core.
  descriptors[0].inUse = 1;
  std::snprintf(descriptors[0].coreName, sizeof descriptors[0].coreName, "%s", kCore);
  int32_t served = -1;
  // Keeps two results apart: the return value says whether a reply came, and served holds the
  // error inside that reply. With no reply served goes back to -1, so a success from an earlier
  // request cannot be mistaken for this one.
  const SLWNetRequestSender send = [&](int32_t request, const char* to,
                                       const std::vector<uint8_t>& payload) {
    auto reply = Ask(&user, request, to, payload);
    served = reply != nullptr ? reply->error : -1;
    return reply != nullptr ? 1 : 0;
  };
  ASSERT_EQ(SendCoreResourceIds(descriptors, 0, cores, send, &err), 0) << err;
  EXPECT_EQ(served, 0) << "the core told its presenter";
  // Packing takes the node by a pointer it may change, and cores[0] is needed again further down,
  // so it works on a copy.
  SLWNetCalibCoreNode handedBack = cores[0];
  std::vector<uint8_t> pipes;
  ASSERT_EQ(PackResourceList(&handedBack, nullptr, &pipes), 1);
  ASSERT_FALSE(pipes.empty()) << "the active pipe goes back";
  // Sends the packed list under the request that fetched the descriptions. There the payload was
  // the 12-byte clearing record, here it carries the pipes being returned.
  ASSERT_EQ(send(21, kCore, pipes), 1);
  EXPECT_EQ(served, 0) << "its presenter takes its description back";
  // The same answer for a core that is not in the run, and cut short.
  cores[0].name = "127.0.0.2";
  const std::vector<uint8_t> kept = cores[0].resourceList;
  EXPECT_EQ(TakeCoreResourceAnswer(&cores, *listed, &err), 0);
  EXPECT_EQ(err, kErrNetDataNoTarget);
  EXPECT_EQ(cores[0].resourceList, kept);
  cores[0].name = kCore;
  // Lowers the count and leaves the memory alone, so the last byte is missing as far as the reader
  // is concerned. The result is -1 and not 0: the head is good, its list is not.
  listed->payload.count -= 1;
  EXPECT_EQ(TakeCoreResourceAnswer(&cores, *listed, &err), -1);
  EXPECT_EQ(err, kErrNetDataMalformed);
  EXPECT_TRUE(cores[0].resourceList.empty()) << "a list that does not read is none";
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, kCore), 0);
}

// A core without a front end window cannot hide it: its refusal leaves the core noted as
// showing its front end (nothing to show again when it is let go).
TEST_F(ResourcesThroughController, ACoreThatCannotHideItsFrontEndIsNotNotedHidden) {
  ASSERT_EQ(Error(&user, kNetCtrlConnect, kCore), 0);
  std::vector<SLWNetCalibCoreNode> cores(1);
  cores[0].name = kCore;
  // Seven words, 28 bytes. The tests vary the second word, the message, and the fourth: 0 there
  // hides the front end and 1 shows it.
  const int32_t hide[7] = {0, 1062, 0, 0, 0, 0, 0};
  const auto* at = reinterpret_cast<const uint8_t*>(hide);
  auto answer = Ask(&user, kNetCtrlShowFrontend, kCore, std::vector<uint8_t>(at, at + sizeof hide));
  ASSERT_NE(answer, nullptr);
  EXPECT_NE(answer->error, 0) << "the test core has no front end window";
  int err = -1;
  // The hidden flag follows the core's confirmation, not the request that was sent. Setting it at
  // sending time would later ask the core to show a window that it never hid.
  EXPECT_EQ(TakeFrontendAnswer(&cores, *answer, &err), 0);
  EXPECT_EQ(err, 11) << "the core's refusal";
  EXPECT_EQ(cores[0].bFrontendHidden, 0);
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, kCore), 0);
}

// An answer of the controller (its payload freed with it).
std::unique_ptr<lw::SLWNetCtrlRequest> AnswerOf(const char* core, int32_t command,
                                                const std::vector<uint8_t>& bytes,
                                                int32_t error = 0) {
  // Returned by pointer, so a test can pass the dereferenced temporary to a call: it lives to the
  // end of that full expression, payload included. Nothing may keep a pointer to it beyond that.
  auto answer = std::make_unique<lw::SLWNetCtrlRequest>();
  answer->command = command;
  answer->error = error;
  std::snprintf(answer->remoteCore, sizeof answer->remoteCore, "%s", core);
  EXPECT_EQ(answer->payload.Resize(static_cast<int32_t>(bytes.size())), 1);
  // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(answer->payload.data, bytes.data(), bytes.size());
  return answer;
}

// Takes the value by reference, so an int32_t[7] stays an array and gives 28 bytes. By value it
// would turn into a pointer and give the pointer's bytes. Meant for plain data, since it copies
// the object as it lies in memory.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
  const auto* at = reinterpret_cast<const uint8_t*>(&value);
  return {at, at + sizeof value};
}

TEST(NetCalibOtherAnswers, ACoresNewCompoundBecomesItsRemoteIndexAndItsFrontEndAnswerIsNoted) {
  std::vector<SLWNetCalibCoreNode> cores(1);
  cores[0].name = "PC-A";
  SLWRemoteEntry filed;
  filed.tAddressing = 3;
  filed.iCompound = 12;
  int err = -1;
  // The compound number in the returned header is the id under which the core filed the compound.
  // It is appended to the node's received ids, so 12 becomes the first entry.
  ASSERT_EQ(TakeRemoteIndexAnswer(&cores, *AnswerOf("PC-A", 14, BytesOf(filed)), &err), 1) << err;
  EXPECT_EQ(cores[0].receivedIds, std::vector<int32_t>{12});
  SLWRemoteEntry byDisplay = filed;
  byDisplay.tAddressing = 0;
  SLWRemoteEntry noCompound = filed;
  noCompound.iCompound = -1;
  struct Case {
    const char* name;
    const char* core;
    std::vector<uint8_t> bytes;
    int32_t error;
    int expected;
  };
  const std::vector<uint8_t> whole = BytesOf(filed);
  // The two errors mark how far the answer got. 11 covers an unknown core, a refusal and a header
  // one byte short; 13 means a whole header that does not name a compound. The core's own 74 is
  // not passed on here, unlike in the resource answer.
  const Case cases[] = {
      {"a core not in the run", "PC-B", whole, 0, 11},
      {"the core's refusal", "PC-A", whole, 74, 11},
      {"shorter than a header", "PC-A", std::vector<uint8_t>(whole.begin(), whole.end() - 1), 0,
       11},
      {"addressed by display", "PC-A", BytesOf(byDisplay), 0, 13},
      {"no compound", "PC-A", BytesOf(noCompound), 0, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TakeRemoteIndexAnswer(&cores, *AnswerOf(c.core, 14, c.bytes, c.error), &err), 0)
        << c.name;
    EXPECT_EQ(err, c.expected) << c.name;
  }
  EXPECT_EQ(cores[0].receivedIds.size(), 1u) << "nothing appended";

  const int32_t hidden[7] = {0, 1062, 0, 0, 0, 0, 0};
  const int32_t shown[7] = {0, 1062, 0, 1, 0, 0, 0};
  const int32_t other[7] = {0, 1063, 0, 0, 0, 0, 0};
  const auto hide = AnswerOf("PC-A", 22, BytesOf(hidden));
  ASSERT_EQ(TakeFrontendAnswer(&cores, *hide, &err), 1);
  EXPECT_EQ(cores[0].bFrontendHidden, 1);
  const auto show = AnswerOf("PC-A", 22, BytesOf(shown));
  ASSERT_EQ(TakeFrontendAnswer(&cores, *show, &err), 1);
  EXPECT_EQ(cores[0].bFrontendHidden, 0);
  const auto another = AnswerOf("PC-A", 22, BytesOf(other));
  EXPECT_EQ(TakeFrontendAnswer(&cores, *another, &err), 0);
  EXPECT_EQ(err, 13) << "another message";
  // One byte off the 28 gives 13. The same cut in the remote index answer gives 11, so the two
  // functions cannot share one check for a short payload without changing an error.
  std::vector<uint8_t> cut = BytesOf(hidden);
  cut.pop_back();
  const auto shortAnswer = AnswerOf("PC-A", 22, cut);
  EXPECT_EQ(TakeFrontendAnswer(&cores, *shortAnswer, &err), 0);
  EXPECT_EQ(err, 13) << "a record cut short";
  const auto stranger = AnswerOf("PC-B", 22, BytesOf(hidden));
  EXPECT_EQ(TakeFrontendAnswer(&cores, *stranger, &err), 0);
  EXPECT_EQ(err, 11);
  // The three refused records all carry a 0 in the fourth word. Had one of them been applied, the
  // flag would now be 1.
  EXPECT_EQ(cores[0].bFrontendHidden, 0) << "refused answers change nothing";
}

// The flag on the node is what remembers the debt. It is cleared when the request was handed over
// and not before, so a failed attempt can be repeated and a successful one is not.
TEST(NetCalibOtherAnswers, ACoreWhoseFrontEndWasHiddenIsAskedToShowItAgainOnce) {
  SLWNetCalibCoreNode node;
  node.name = "PC-A";
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> sent;
  bool handed = false;
  // Records the request before it reports the outcome, so failed attempts count too. The switch is
  // captured by reference, which lets the test turn failure into success without a new sender.
  const SLWNetRequestSender send = [&](int32_t request, const char* to,
                                       const std::vector<uint8_t>& payload) {
    EXPECT_STREQ(to, "PC-A");
    sent.emplace_back(request, payload);
    return handed ? 1 : 0;
  };
  // Nothing to do counts as success: the call returns 1 without using the sender.
  EXPECT_EQ(ShowCoreFrontendAgain(&node, send), 1);
  EXPECT_TRUE(sent.empty()) << "a front end never hidden";
  node.bFrontendHidden = 1;
  EXPECT_EQ(ShowCoreFrontendAgain(&node, send), 0);
  EXPECT_EQ(node.bFrontendHidden, 1) << "not handed over: still to be shown";
  handed = true;
  EXPECT_EQ(ShowCoreFrontendAgain(&node, send), 1);
  EXPECT_EQ(node.bFrontendHidden, 0);
  // One request from the attempt that failed and one from the attempt that worked. The second is
  // the one examined below.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].first, 22);
  const int32_t show[7] = {0, 1062, 0, 1, 0, 0, 0};
  EXPECT_EQ(sent[1].second, BytesOf(show));
  EXPECT_EQ(ShowCoreFrontendAgain(&node, send), 1);
  EXPECT_EQ(sent.size(), 2u) << "asked once";
}

// --- the data a core answers ---------------------------------------------------------------------

// One received compound (id 6) of two displays (20, 21) on the run's camera of 64 x 32; the
// current display's parts are both.
struct DataFixture {
  // The nodes refer to each other by address: displays to their compound, the working set to the
  // displays, the target to both containers. A list keeps its elements in place. A copied fixture
  // would still point into the original, so helpers take it by reference.
  std::list<SLWNetCompoundNode> received;
  SLWNetWorkingSet set;
  SLWNetDataTarget target;
  DataFixture() {
    SLWNetCompoundNode& compound = received.emplace_back();
    compound.compound.compoundID = 6;
    // 64 by 32 gives the ratio 2 that the grid rendering test expects.
    compound.compound.CamBmp.Width = 64;
    compound.compound.CamBmp.Height = 32;
    std::snprintf(compound.coreName, sizeof compound.coreName, "PC-A");
    for (int32_t d : {20, 21}) {
      SLWNetDisplayNode& display = compound.displays.emplace_back();
      display.compound = &compound;
      display.displayIndex = d;
      display.calibrationStamp = 1;
      // Both vectors hold the same two nodes in the same order, index 0 for display 20 and 1 for
      // 21. A change made through one is seen through the other, so a test tells them apart by
      // setting different indices.
      set.vCompounds.push_back(&display);
      set.vSuperParts.push_back(&display);
    }
    target.set = &set;
    target.receivedSets = &received;
    target.step = 55;
  }
};

// Fills the four fields that address the data and leaves the others at their defaults. The tests
// pass -1 for the display or compound that the addressing does not use.
SLWRemoteEntry Header(int32_t addressing, int32_t display, int32_t compound, int32_t kind) {
  SLWRemoteEntry entry;
  entry.tAddressing = addressing;
  entry.iDisplay = display;
  entry.iCompound = compound;
  entry.iKind = kind;
  return entry;
}

// Data the session refuses: the header they came with, their bytes and the error they earn.
struct RefusedData {
  const char* name;
  SLWRemoteEntry header;
  std::vector<uint8_t> data;
  int error;
};

// The data are refused with their error.
void ExpectRefused(DataFixture& f, const RefusedData& c) {
  int err = 0;
  // The source core is fixed to the fixture's one, so a refusal comes from the header or the bytes
  // and not from an unknown sender.
  EXPECT_EQ(StoreRemoteData(f.target, "PC-A", c.header, c.data.data(),
                            static_cast<uint32_t>(c.data.size()), &err),
            0)
      << c.name;
  EXPECT_EQ(err, c.error) << c.name;
}

// An image's head and planes planes, each pixel of plane p the value p + 0.25.
std::vector<uint8_t> ImageBytes(int32_t w, int32_t h, int32_t format, int32_t planes) {
  // Lets the library work out line and plane sizes, so the head always agrees with itself. Tests
  // that need a false head change a finished copy.
  lw::SLWImageDesc head;
  EXPECT_EQ(lw::SLWImageDesc::Set(&head, "sent", w, h, format, planes, 0, 0, 0), 1);
  std::vector<uint8_t> bytes(sizeof head);
  std::memcpy(bytes.data(), &head, sizeof head);
  for (int32_t p = 0; p < planes; ++p) {
    // The plane is filled as floats whatever the format is. BytPerBm has to be a multiple of 4,
    // since the division rounds down and the insert below reads the full BytPerBm bytes.
    std::vector<float> plane(static_cast<size_t>(head.BytPerBm) / sizeof(float),
                             static_cast<float>(p) + 0.25f);
    const auto* at = reinterpret_cast<const uint8_t*>(plane.data());
    bytes.insert(bytes.end(), at, at + head.BytPerBm);
  }
  return bytes;
}

// Reads the first float of a plane, enough to tell planes apart because ImageBytes gives each one
// a single value. The plane must exist, as the index is not checked.
float FirstValue(const lw::SLWImage& image, int32_t plane) {
  float value = -1;
  std::memcpy(&value, image.planes[plane]->data, sizeof value);
  return value;
}

TEST(NetCalibDataAnswer, BlendDataAndImagesGoToTheirDisplayNodes) {
  DataFixture f;
  int err = -1;
  const std::vector<uint8_t> one = ImageBytes(8, 4, lw::LW_PF_FLOAT_RGB, 1);
  // The part index picks the node and the header's display number has to agree with it: position 1
  // is display 21. The number alone is not used to search for another part.
  f.target.qPartIndex = 1;
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 21, -1, kNetDataBlend), one.data(),
                            static_cast<uint32_t>(one.size()), &err),
            1)
      << err;
  EXPECT_EQ(f.set.vSuperParts[1]->blendData.desc.Width, 8);
  EXPECT_FLOAT_EQ(FirstValue(f.set.vSuperParts[1]->blendData, 0), 0.25f);
  EXPECT_EQ(f.set.vSuperParts[0]->blendData.planes.count, 0) << "only the addressed part";
  // The same bytes under the other kind go to the image beside the blend data, so the kind chooses
  // the member within the node.
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 21, -1, kNetDataBlendImage), one.data(),
                            static_cast<uint32_t>(one.size()), &err),
            1);
  EXPECT_EQ(f.set.vSuperParts[1]->blendImage.desc.Height, 4);
  // At the display's own blend the node is among all displays, at the core's position.
  f.target.step = kNetStepDisplayBlend;
  // The part index stays at 1 on purpose. If it still chose the node at this step, the header's
  // display 20 would meet display 21 and the call would fail.
  f.target.qCoreIndex = 0;
  f.target.qPartIndex = 1;
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataBlend), one.data(),
                            static_cast<uint32_t>(one.size()), &err),
            1);
  EXPECT_EQ(f.set.vCompounds[0]->blendData.desc.Width, 8);
  // A part's blend data before the merge: every plane of it.
  f.target.step = 61;
  // Two grey planes with the values 0.25 and 1.25. Reading 1.25 back from plane 1 shows that the
  // second plane was stored and not the first one twice.
  const std::vector<uint8_t> two = ImageBytes(8, 4, lw::LW_PF_FLOAT_GREY, 2);
  f.target.qPartIndex = 0;
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(3, 20, 6, kNetDataPartBlend), two.data(),
                            static_cast<uint32_t>(two.size()), &err),
            1);
  ASSERT_EQ(f.set.vSuperParts[0]->blendData.planes.count, 2);
  EXPECT_FLOAT_EQ(FirstValue(f.set.vSuperParts[0]->blendData, 1), 1.25f);
}

TEST(NetCalibDataAnswer, DataThatDoNotHoldWhatTheyClaimOrAddressNoNodeAreRefused) {
  const std::vector<uint8_t> one = ImageBytes(8, 4, lw::LW_PF_FLOAT_RGB, 1);
  const std::vector<uint8_t> two = ImageBytes(8, 4, lw::LW_PF_FLOAT_GREY, 2);
  std::vector<uint8_t> lying = one;
  lw::SLWImageDesc head;
  std::memcpy(&head, lying.data(), sizeof head);
  // Bytes and height are doubled together, so the head is sound in itself and describes an image
  // of 8 x 8. It is only the payload, still 4 rows long, that gives it away.
  head.BytPerBm *= 2;
  head.Height *= 2;
  std::memcpy(lying.data(), &head, sizeof head);
  std::vector<uint8_t> bytesLine = one;
  std::memcpy(&head, one.data(), sizeof head);
  // Here the payload has the right length, but 4 more bytes per line no longer fit the width and
  // the plane size. The head has to be checked against itself as well as against the data.
  head.BytPerLn += 4;
  std::memcpy(bytesLine.data(), &head, sizeof head);
  const std::vector<uint8_t> bytes8 = ImageBytes(8, 4, lw::LW_PF_GREY8, 1);
  // Addressing, target and bytes are each broken in turn. For the plane case, one float grey plane
  // of 8 x 4 takes 8 * 4 * 4 = 128 bytes, so dropping 128 removes exactly the second plane while
  // the head still announces two.
  const RefusedData cases[] = {
      {"a kind the session does not store", Header(0, 20, -1, 7), one, kErrNetDataMalformed},
      {"blend data addressed to a compound", Header(3, 20, 6, kNetDataBlend), one,
       kErrNetDataMalformed},
      {"a part's blend data by display", Header(0, 20, -1, kNetDataPartBlend), two,
       kErrNetDataMalformed},
      {"a display that is not the addressed part", Header(0, 21, -1, kNetDataBlend), one,
       kErrNetDataNoTarget},
      {"a display of another core", Header(0, 99, -1, kNetDataBlend), one, kErrNetDataNoTarget},
      {"an image cut short", Header(0, 20, -1, kNetDataBlend),
       std::vector<uint8_t>(one.begin(), one.end() - 1), kErrNetDataMalformed},
      {"a head alone", Header(0, 20, -1, kNetDataBlend),
       std::vector<uint8_t>(one.begin(), one.begin() + 128), kErrNetDataMalformed},
      {"less than a head", Header(0, 20, -1, kNetDataBlend),
       std::vector<uint8_t>(one.begin(), one.begin() + 100), kErrNetDataMalformed},
      {"a head larger than its image", Header(0, 20, -1, kNetDataBlend), lying,
       kErrNetDataMalformed},
      {"a head whose lines are not its own", Header(0, 20, -1, kNetDataBlend), bytesLine,
       kErrNetDataMalformed},
      {"bytes instead of float RGB", Header(0, 20, -1, kNetDataBlend), bytes8,
       kErrNetDataMalformed},
      {"two planes announced, one sent", Header(3, 20, 6, kNetDataPartBlend),
       std::vector<uint8_t>(two.begin(), two.end() - 128), kErrNetDataMalformed},
      {"a planar image of bytes", Header(3, 20, 6, kNetDataPartBlend), bytes8,
       kErrNetDataMalformed},
  };
  for (const RefusedData& c : cases) {
    // A new fixture for each case, filled by a good answer first. The case then runs against a
    // node that already holds an image, which a refusal has to leave in place.
    DataFixture f;
    int err = 0;
    ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataBlend), one.data(),
                              static_cast<uint32_t>(one.size()), &err),
              1);
    ExpectRefused(f, c);
    EXPECT_FLOAT_EQ(FirstValue(f.set.vSuperParts[0]->blendData, 0), 0.25f)
        << c.name << ": what the node held stays";
  }
  DataFixture f;
  f.target.set = nullptr;
  int err = 0;
  EXPECT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataBlend), one.data(),
                            static_cast<uint32_t>(one.size()), &err),
            0);
  EXPECT_EQ(err, kErrNetDataNoTarget) << "no working set yet";
}

// The image format selects this path: cells of a warp grid are not stored as they are but passed
// to the renderCells callback, and the image it makes becomes the blend data.
TEST(NetCalibDataAnswer, AGridOfCellsIsRenderedWithTheCameraRatio) {
  DataFixture f;
  const std::vector<uint8_t> cells = ImageBytes(3, 3, lw::LW_PF_WARP_GRID, 1);
  float seen = 0;
  int result = 1;
  // The result is captured by reference, so the loop below changes what the callback returns. The
  // image is created each time, which shows that the return value decides and not whether an image
  // is there.
  f.target.renderCells = [&](const lw::SLWImage& grid, float ratio, lw::SLWImage* image) {
    seen = ratio;
    EXPECT_EQ(grid.desc.Width, 3);
    lw::SLWImageDesc desc;
    EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "r", 16, 8, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
    EXPECT_EQ(lw::SLWImage::Create(image, &desc, 1), 1);
    return result;
  };
  int err = -1;
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataBlend), cells.data(),
                            static_cast<uint32_t>(cells.size()), &err),
            1)
      << err;
  EXPECT_FLOAT_EQ(seen, 2.0f) << "the compound's camera image is 64 x 32";
  // 16 is the width the callback gave its image. The grid's own width is 3, so this is the
  // rendered image and not the cells.
  EXPECT_EQ(f.set.vSuperParts[0]->blendData.desc.Width, 16);
  struct Case {
    int rendered;
    int error;
  };
  // The callback's 0 and -1 lead to different errors: 0 says the rendering failed, -1 that there
  // was no grid to render.
  for (const Case c : {Case{0, kErrNetDataNotRendered}, Case{-1, kErrNetDataNoGrid}}) {
    result = c.rendered;
    EXPECT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataBlend), cells.data(),
                              static_cast<uint32_t>(cells.size()), &err),
              0);
    EXPECT_EQ(err, c.error);
  }
  f.target.renderCells = nullptr;
  EXPECT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataBlend), cells.data(),
                            static_cast<uint32_t>(cells.size()), &err),
            0);
  EXPECT_EQ(err, kErrNetDataNotRendered) << "no display agent to render it";
}

std::vector<uint8_t> BoundsItems(const std::vector<std::pair<int32_t, float>>& items) {
  std::vector<uint8_t> bytes;
  for (const auto& [display, left] : items) {
    uint8_t item[20];
    // Derives a valid rectangle from its left edge, 10 wide and 10 high. A left of 40 gives a
    // right of 50, which the test reads back as bounds[2].
    const float box[4] = {left, 1, left + 10, 11};
    std::memcpy(item, &display, 4);
    std::memcpy(item + 4, box, 16);
    bytes.insert(bytes.end(), item, item + 20);
  }
  return bytes;
}

// The displays are looked up for the whole answer before a rectangle is changed. Otherwise an
// unknown display late in the list would leave the earlier ones moved and the rest not.
TEST(NetCalibDataAnswer, BoundsReplaceThoseOfTheReceivedCompoundsDisplaysOnlyWhenAllAreFound) {
  DataFixture f;
  int err = -1;
  // Sent in the reverse order of the fixture's displays, so the right values can only arrive by
  // matching the display number and not the position.
  const std::vector<uint8_t> both = BoundsItems({{21, 40}, {20, 5}});
  // As a core answers: the request's header back, whole items behind it.
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(3, -1, 6, kNetDataBounds), both.data(),
                            static_cast<uint32_t>(both.size()), &err),
            1)
      << err;
  EXPECT_FLOAT_EQ(f.set.vCompounds[0]->bounds[0], 5.0f);
  EXPECT_FLOAT_EQ(f.set.vCompounds[1]->bounds[2], 50.0f);
  SLWRemoteEntry counted = Header(3, -1, 6, kNetDataBounds);
  counted.bPayload = 1;
  // A payload size of 20 covers one item although 40 bytes follow. Display 20 moves to 7, and the
  // item that would put display 21 at 70 is ignored.
  counted.qPayloadSize = 20;
  const std::vector<uint8_t> moved = BoundsItems({{20, 7}, {21, 70}});
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", counted, moved.data(),
                            static_cast<uint32_t>(moved.size()), &err),
            1);
  EXPECT_FLOAT_EQ(f.set.vCompounds[0]->bounds[0], 7.0f);
  EXPECT_FLOAT_EQ(f.set.vCompounds[1]->bounds[0], 40.0f) << "only the items the header counts";
  // In the second case display 20 is known and comes first, with a left of 1, and the unknown 22
  // follows. That display 20 still reads 7 afterwards shows that nothing is applied ahead of the
  // full check.
  const RefusedData cases[] = {
      {"another compound", Header(3, -1, 7, kNetDataBounds), both, kErrNetDataNoTarget},
      {"a display the compound lacks", Header(3, -1, 6, kNetDataBounds),
       BoundsItems({{20, 1}, {22, 1}}), kErrNetDataNoTarget},
      {"a part of an item", Header(3, -1, 6, kNetDataBounds),
       std::vector<uint8_t>(both.begin(), both.end() - 1), kErrNetDataMalformed},
      {"addressed by display", Header(0, 20, -1, kNetDataBounds), both, kErrNetDataMalformed},
  };
  for (const RefusedData& c : cases) {
    ExpectRefused(f, c);
    EXPECT_FLOAT_EQ(f.set.vCompounds[0]->bounds[0], 7.0f) << c.name << ": no display changed";
  }
  // One compound was received, so position 1 lies past the end. The compound id in the header is
  // right, but it does not replace the lookup by position.
  f.target.qCoreIndex = 1;
  EXPECT_EQ(StoreRemoteData(f.target, "PC-A", Header(3, -1, 6, kNetDataBounds), both.data(),
                            static_cast<uint32_t>(both.size()), &err),
            0);
  EXPECT_EQ(err, kErrNetDataNoTarget) << "no received compound at that position";
}

// A pose record of display 20 (valid unless said), with an image of w x h float RGB behind it.
std::vector<uint8_t> PoseBytes(bool valid, int32_t w = 0, int32_t h = 0) {
  lw::SLWDisplayPoseRecord record;
  record.pose.bValid = valid ? 1 : 0;
  record.pose.width = 640;
  record.pose.height = 480;
  record.pose.vViewSize[0] = 1;
  record.pose.vViewSize[1] = 0.75;
  record.device.resID = 20;
  std::u16string(u"wall").copy(record.device.uidStr, 4);
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  if (w > 0) {
    lw::SLWImageDesc head;
    EXPECT_EQ(lw::SLWImageDesc::Set(&head, "pose", w, h, lw::LW_PF_FLOAT_RGB, 1, 77, 0, 0), 1);
    // The image's head sits inside the record at a fixed offset, while its pixels follow behind
    // the whole record. A reader must take the head from the record to know where the next pose
    // starts.
    std::memcpy(bytes.data() + kPoseRecordImage1At, &head, sizeof head);
    bytes.resize(bytes.size() + static_cast<size_t>(head.BytPerBm), 0x11);
  }
  return bytes;
}

TEST(NetCalibDataAnswer, OnlyValidPosesWithTheirImagesAreKeptStampedWithTheRunsStart) {
  DataFixture f;
  f.target.startStamp = 123456789;
  f.target.qCoreIndex = 0;
  f.target.qPartIndex = 1;  // poses address the displays of all compounds
  // Nine old bytes that must disappear: the size check below would be off by 9 if the new poses
  // were added to the buffer.
  f.set.vCompounds[0]->poseBuffer.assign(9, 1);
  std::vector<uint8_t> data = PoseBytes(true, 4, 2);
  const size_t first = data.size();
  const std::vector<uint8_t> invalid = PoseBytes(false, 4, 2);
  const std::vector<uint8_t> plain = PoseBytes(true);
  // The invalid pose has pixels behind it. They must be stepped over together with its record, or
  // the plain pose that follows would be read from the middle of an image.
  data.insert(data.end(), invalid.begin(), invalid.end());
  data.insert(data.end(), plain.begin(), plain.end());
  std::vector<uint8_t> cut = PoseBytes(true, 4, 2);
  // The pose cut short has to be last, since the reader cannot find a start after it. It is
  // dropped without failing the poses before it.
  data.insert(data.end(), cut.begin(), cut.end() - 1);
  int err = -1;
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataPose), data.data(),
                            static_cast<uint32_t>(data.size()), &err),
            1)
      << err;
  // A reference, so the checks at the end see the buffer as later calls leave it.
  const std::vector<uint8_t>& kept = f.set.vCompounds[0]->poseBuffer;
  ASSERT_EQ(kept.size(), first + plain.size()) << "the invalid pose and the one cut short dropped";
  lw::SLWImageDesc head;
  std::memcpy(&head, kept.data() + kPoseRecordImage1At, sizeof head);
  // The time stamp in the stored head is the run's start, written over whatever the sending core
  // had put there.
  EXPECT_EQ(head.TmPerBm, 123456789u);
  // The last byte of the first pose, which is its last pixel byte. It shows that the pixels were
  // stored directly behind the record and before the next one.
  EXPECT_EQ(kept[first - 1], 0x11) << "the image's bytes follow its record";
  // A pose answer addressed to a compound, or with nothing to keep.
  EXPECT_EQ(StoreRemoteData(f.target, "PC-A", Header(3, 20, 6, kNetDataModelPose), data.data(),
                            static_cast<uint32_t>(data.size()), &err),
            0);
  EXPECT_EQ(err, kErrNetDataMalformed);
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataModelPose),
                            invalid.data(), static_cast<uint32_t>(invalid.size()), &err),
            1);
  EXPECT_TRUE(kept.empty()) << "no valid pose: the buffer is emptied";
}

// The memory form of a mask, with a bitmap (mapping data) or without.
std::vector<uint8_t> MaskBytes(bool mapped) {
  lw::SLWMask mask;
  // The flag is the one difference between the two forms. Both are whole masks that can be read,
  // so the test can tell "no mapping data" from "not readable".
  EXPECT_EQ(lw::SLWMask::Init(&mask, 8, 4, 1, mapped ? 1 : 0), 1);
  std::vector<uint8_t> bytes(static_cast<size_t>(lw::SLWMask::MemorySize(&mask)));
  uint8_t* cursor = bytes.data();
  EXPECT_EQ(lw::SLWMask::WriteToMemory(&mask, &cursor, bytes.data() + bytes.size()), 1);
  return bytes;
}

// The display-correction record with PC-A's displays 20 and 21 and PC-B's display 20.
void CorrectionOf(lw::SLWDisplayCorrection* record) {
  for (const char* name : {"PC-A", "PC-B"}) {
    auto* core = new lw::SLWRemoteCoreDisplays();
    std::snprintf(core->coreName, sizeof core->coreName, "%s", name);
    for (int32_t d : {20, 21}) {
      // Leaves PC-B without display 21, so there is a core that is known but lacks the display
      // asked for.
      if (d == 21 && std::string(name) == "PC-B") continue;
      lw::SLWRemoteDisplayEntry entry;
      entry.resID = d;
      EXPECT_EQ(core->displays.PushBack(entry), 1);
    }
    // The list takes the pointer, so the entry is complete with its displays before it is linked
    // in.
    record->remoteCores.PushBack(core);
  }
}

int32_t Marks(const lw::SLWDisplayCorrection& record, size_t core, int32_t i) {
  // Walks the linked list in the order CorrectionOf added the cores: 0 is PC-A, 1 is PC-B. Neither
  // the core nor the display position is checked, so they must lie within what was added. The
  // result is the masked bit, zero or not.
  const lw::SLWRemoteCoreDisplays* entry = record.remoteCores.head;
  for (size_t k = 0; k < core; ++k) entry = entry->next;
  return entry->displays.data[i].iFurther & kCorrectionEntryMapped;
}

TEST(NetCalibDataAnswer, AMaskWithMappingDataMarksItsCoresDisplayAtTheStepThatCollectsThem) {
  DataFixture f;
  lw::SLWDisplayCorrection record;
  CorrectionOf(&record);
  bool held = true;
  // The record is lent to the work instead of being returned, so it is touched only while the
  // callback has it. If it cannot be held, the callback sets the error itself and the work does
  // not run.
  f.target.correction = [&](const std::function<int(lw::SLWDisplayCorrection*, int*)>& work,
                            int* err) {
    if (!held) {
      *err = kErrNetDataOwnSetNotHeld;
      return 0;
    }
    return work(&record, err);
  };
  const std::vector<uint8_t> mapped = MaskBytes(true);
  const std::vector<uint8_t> empty = MaskBytes(false);
  int err = -1;
  // At a step that does not collect masks the answer is accepted and has no effect. Treating it as
  // an error would turn a harmless answer into a failure.
  f.target.step = 30;
  EXPECT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 21, -1, kNetDataMask), mapped.data(),
                            static_cast<uint32_t>(mapped.size()), &err),
            1)
      << "let be at another step";
  EXPECT_EQ(Marks(record, 0, 1), 0);
  f.target.step = kNetStepCorrectionMasks;
  ASSERT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 21, -1, kNetDataMask), mapped.data(),
                            static_cast<uint32_t>(mapped.size()), &err),
            1)
      << err;
  EXPECT_NE(Marks(record, 0, 1), 0);
  EXPECT_EQ(Marks(record, 0, 0), 0) << "only that display";
  ASSERT_EQ(StoreRemoteData(f.target, "PC-B", Header(0, 20, -1, kNetDataMask), empty.data(),
                            static_cast<uint32_t>(empty.size()), &err),
            1);
  EXPECT_EQ(Marks(record, 1, 0), 0) << "a mask without mapping data marks nothing";
  struct Case {
    const char* name;
    const char* core;
    int32_t display;
    std::vector<uint8_t> data;
    int error;
  };
  // The first two cases fail in the lookup and the last two in the reading. The unreadable masks
  // are addressed to PC-B's display 20, which exists, so the lookup cannot be what stops them.
  const Case cases[] = {
      {"a display the core's entry lacks", "PC-B", 21, mapped, kErrNetDataNoEntry},
      {"a core not in the record", "PC-C", 20, mapped, kErrNetDataNoEntry},
      {"a mask cut short", "PC-B", 20, std::vector<uint8_t>(mapped.begin(), mapped.end() - 1),
       kErrNetDataNotRead},
      {"bytes over behind the mask", "PC-B", 20,
       [&] {
         // The mask itself is whole here. Reading must end exactly at the end of the payload, so
         // one byte left over is refused like one byte missing.
         std::vector<uint8_t> more = mapped;
         more.push_back(0);
         return more;
       }(),
       kErrNetDataNotRead},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoreRemoteData(f.target, c.core, Header(0, c.display, -1, kNetDataMask),
                              c.data.data(), static_cast<uint32_t>(c.data.size()), &err),
              0)
        << c.name;
    EXPECT_EQ(err, c.error) << c.name;
  }
  EXPECT_EQ(Marks(record, 1, 0), 0) << "no refused mask marks";
  held = false;
  EXPECT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataMask), mapped.data(),
                            static_cast<uint32_t>(mapped.size()), &err),
            0);
  EXPECT_EQ(err, kErrNetDataOwnSetNotHeld);
  // No callback at all gives the same error as a record that could not be held, so a caller has
  // one case to handle.
  f.target.correction = nullptr;
  EXPECT_EQ(StoreRemoteData(f.target, "PC-A", Header(0, 20, -1, kNetDataMask), mapped.data(),
                            static_cast<uint32_t>(mapped.size()), &err),
            0);
  EXPECT_EQ(err, kErrNetDataOwnSetNotHeld);
}

// A core's manual displays as the core gives its compound's displays: a count word, then the
// transfer records of devices 40, 41, ... of compound 6, each placed on a rectangle of the layout
// (its grid image) or, in rectangle mode, showing its part of the content (its part rectangle).
struct ManualDisplays {
  std::vector<std::unique_ptr<lw::SLWTransferCalib>> records;
  // Kept apart from the number of records, so that a test can announce more displays than it
  // sends. Bytes writes this value as it stands.
  uint32_t count = 0;
  ManualDisplays(int32_t displays, bool rectangles) : count(static_cast<uint32_t>(displays)) {
    for (int32_t i = 0; i < displays; ++i) {
      auto display = std::make_unique<lw::SLWTransferCalib>();
      display->compound.compoundID = 6;
      display->compound.PrjInfo.resID = 40 + i;
      display->compound.PrjInfo.rDimW = 1920;
      display->compound.PrjInfo.rDimH = 1080;
      EXPECT_EQ(lw::SLWWarpGrid::InitRegular(&display->grid, 1.6f, lw::kGridTopoRegular, 0, 3, 3),
                1);
      if (rectangles) {
        // Each display shows one half of the content's width: 0 to 0.5 for the first and 0.5 to 1
        // for the second. These displays get no grid image, and that difference is what sets the
        // two modes apart.
        display->compound.PartCntInfo = lw::SLWPartCntInfo{
            1, 0.5f * static_cast<float>(i), 0.0f, 0.5f * static_cast<float>(i) + 0.5f, 1.0f};
      } else {
        EXPECT_EQ(WarpGridToGridImage(display->grid, 7, &display->image1), 1);
      }
      records.push_back(std::move(display));
    }
  }
  std::vector<uint8_t> Bytes() const {
    // Sizes are added up first and the records then written through one cursor behind the count.
    // Changes made to the records before the call are therefore included in both passes.
    uint64_t size = sizeof count;
    for (const auto& r : records) size += lw::SLWTransferCalib::GetBinarySize(r.get());
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::memcpy(bytes.data(), &count, sizeof count);
    uint8_t* cursor = bytes.data() + sizeof count;
    for (const auto& r : records) {
      EXPECT_EQ(lw::SLWTransferCalib::WriteToMemory(r.get(), &cursor, bytes.data() + bytes.size()),
                1);
    }
    return bytes;
  }
};

// The state as the session makes it ready for the cores' displays: the layout's canvas and its
// common grid, no display yet.
void ReadyForDisplays(lw::SLWManualMPState* state, int32_t width = 1920, int32_t height = 1200) {
  // The canvas and the grid must both be there before displays are stored. A 3 x 3 grid has 9
  // points, the number the test looks for to see that a core's display did not replace it.
  state->canvasW = width;
  state->canvasH = height;
  EXPECT_EQ(lw::SLWWarpGrid::InitRegular(&state->grid, 1.6f, lw::kGridTopoRegular, 0, 3, 3), 1);
}

TEST(NetCalibDataAnswer, ACoresManualDisplaysJoinTheAdjustmentOnTheLayoutsCanvas) {
  // Every rule is checked in both modes, since the answer's mode decides which grids are kept
  // while joining and refusing work the same way.
  for (const bool rectangles : {false, true}) {
    SCOPED_TRACE(rectangles ? "rectangle mode" : "content grids");
    DataFixture f;
    std::vector<SLWNetCalibCoreNode> cores(2);
    cores[0].name = "PC-A";
    cores[1].name = "PC-B";
    f.target.cores = &cores;
    lw::SLWManualMPState state;
    ReadyForDisplays(&state);
    // Like the correction record, the state is reached only through a callback that runs the work
    // on it. Later the callback is exchanged to offer a state that is not ready.
    f.target.manualState = [&state](
                               const std::function<int(lw::SLWManualMPState*, int*)>& work,
                               int* err) { return work(&state, err); };
    const auto store = [&](const char* core, const std::vector<uint8_t>& data, int* err) {
      return StoreRemoteData(f.target, core, Header(3, 0, 6, kNetDataManualDisplays), data.data(),
                             static_cast<uint32_t>(data.size()), err);
    };
    int err = -1;
    ASSERT_EQ(store("PC-A", ManualDisplays(2, rectangles).Bytes(), &err), 1) << err;
    EXPECT_EQ(state.bValid, 1);
    EXPECT_EQ(state.canvasW, 1920) << "the layout's canvas stays";
    EXPECT_EQ(state.canvasH, 1200);
    EXPECT_EQ(state.bRectMode, rectangles ? 1 : 0);
    EXPECT_EQ(state.grid.points.count, 9) << "the layout's common grid stays";
    ASSERT_EQ(state.names.count, 2) << "each display";
    EXPECT_STREQ(state.names.data[1].szName, "PC-A");
    // Devices are numbered from 40, so index 1 is 41: the order of the records in the answer is
    // kept.
    EXPECT_EQ(state.devices.data[1].resID, 41);
    EXPECT_EQ(state.contentGrids.count, 2);
    EXPECT_EQ(state.warpGrids.count, rectangles ? 2 : 0) << "its own grid kept in rectangle mode";
    // A second core's displays of the same mode join.
    const std::vector<uint8_t> second = ManualDisplays(1, rectangles).Bytes();
    ASSERT_EQ(store("PC-B", second, &err), 1);
    EXPECT_EQ(state.names.count, 3);
    struct Case {
      const char* name;
      const char* core;
      std::vector<uint8_t> data;
      int error;
    };
    ManualDisplays otherCompound(1, rectangles);
    // The header still says compound 6. The number in each record has to agree with it, so this
    // one display spoils the answer.
    otherCompound.records[0]->compound.compoundID = 7;
    ManualDisplays countOver(1, rectangles);
    countOver.count = 2;
    ManualDisplays mixed(2, rectangles);
    ManualDisplays otherForm(1, !rectangles);
    // Puts a record of the other mode in second place, so the first sets the mode and the second
    // contradicts it. The whole answer is refused, including the first display.
    mixed.records[1] = std::move(otherForm.records[0]);
    std::vector<uint8_t> over = second;
    over.push_back(0);
    const std::vector<uint8_t> two = ManualDisplays(2, rectangles).Bytes();
    // The error depends on whether a display was read before the bytes ran out. With one whole
    // record and a second one missing or cut, the answer is malformed. If the only record is cut,
    // the count is 0 or there are no bytes, there is no entry at all.
    const Case cases[] = {
        {"a core not in the run", "PC-C", second, kErrNetDataNoTarget},
        {"another mode", "PC-B", ManualDisplays(1, !rectangles).Bytes(), kErrNetDataMalformed},
        {"two modes in one answer", "PC-B", mixed.Bytes(), kErrNetDataMalformed},
        {"a display of another compound", "PC-B", otherCompound.Bytes(), kErrNetDataMalformed},
        {"a count over the displays", "PC-B", countOver.Bytes(), kErrNetDataMalformed},
        {"a later record cut short", "PC-B", std::vector<uint8_t>(two.begin(), two.end() - 1),
         kErrNetDataMalformed},
        {"bytes over", "PC-B", over, kErrNetDataMalformed},
        {"the one record cut short", "PC-B",
         std::vector<uint8_t>(second.begin(), second.end() - 1), kErrNetDataNoEntry},
        {"a count alone", "PC-B", ManualDisplays(0, rectangles).Bytes(), kErrNetDataNoEntry},
        {"nothing", "PC-B", {}, kErrNetDataNoEntry},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(store(c.core, c.data, &err), 0) << c.name;
      EXPECT_EQ(err, c.error) << c.name;
      // Three is the sum of the two good answers, 2 from PC-A and 1 from PC-B. Records that were
      // readable in a refused answer must not be left behind.
      EXPECT_EQ(state.names.count, 3) << c.name << ": nothing joined";
    }
    // Displays that come before the session laid out a canvas have nowhere to go.
    lw::SLWManualMPState unready;
    f.target.manualState = [&unready](
                               const std::function<int(lw::SLWManualMPState*, int*)>& work,
                               int* workErr) { return work(&unready, workErr); };
    EXPECT_EQ(store("PC-B", second, &err), 0);
    EXPECT_EQ(err, kErrNetDataMalformed);
    EXPECT_EQ(unready.bValid, 0);
    EXPECT_EQ(unready.names.count, 0);
    f.target.manualState = nullptr;
    EXPECT_EQ(store("PC-B", second, &err), 0);
    EXPECT_EQ(err, kErrNetDataOwnSetNotHeld);
  }
}

// --- the front end's answer ---------------------------------------------------------------------

// The state member as the front end hands it back: the options it asks for and those granted.
struct StateMember {
  lw::SLWUMA_GUICtrlData block;
  StateMember(int32_t options, int32_t requested, int32_t permitted) {
    lw::SLWSessionStart record;
    EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&block, 37, nullptr, 0), 1);
    // Writes a default session start into the block first, so the block has a valid content before
    // three of its fields are changed below.
    EXPECT_EQ(lw::SessionStartToCtrlData(&block, &record), 1);
    lw::SLWUMA_SessionStartInit init{};
    // Copies the block's start out, changes the three fields and copies it back. The other fields
    // keep what the conversion above wrote.
    std::memcpy(&init, block.initBuffer, sizeof init);
    init.fOptions = options;
    init.requestedMask = requested;
    init.permittedMask = permitted;
    std::memcpy(block.initBuffer, &init, sizeof init);
  }
  ~StateMember() { block.Free(); }
};

TEST(NetCalibGuiAnswer, TheFrontEndsChoiceSetsTheRunFlagsAndItsBackMakesAFollowedRunInteractive) {
  struct Case {
    const char* name;
    int32_t flags;         // before
    int32_t options;       // asked for (-1: the state member did not change)
    int32_t requested, permitted;
    int32_t decision;
    int32_t after;
    bool publish;
    ENetGuiDecision result;
  };
  // Options count when they are requested, permitted and new to the flags; they are then added and
  // the run is marked as followed. The case with both at once fixes the order: from flags 0, the
  // options first set kRunFrontend, and only then can going back add kRunInteractive. The other
  // way round it would add nothing.
  const Case cases[] = {
      {"new options granted", 0x40, 0x4, 0x1, 0x1, -1, 0x40 | 0x4 | kRunFrontend, true,
       ENetGuiDecision::kNone},
      {"new options not permitted", 0x40, 0x4, 0x1, 0x0, -1, 0x40, false, ENetGuiDecision::kNone},
      {"the same options", 0x2, 0x2, 0x1, 0x1, -1, 0x2, false, ENetGuiDecision::kNone},
      {"back in a followed run without dialogs", kRunFrontend, -1, 0, 0, LW_NOTIFY_BACK,
       kRunFrontend | kRunInteractive, true, ENetGuiDecision::kBack},
      {"back in a run that has dialogs", kRunFrontend | kRunManualFine, -1, 0, 0, LW_NOTIFY_BACK,
       kRunFrontend | kRunManualFine, false, ENetGuiDecision::kBack},
      {"back in a run the front end does not follow", 0, -1, 0, 0, LW_NOTIFY_BACK, 0, false,
       ENetGuiDecision::kBack},
      {"finish", kRunFrontend, -1, 0, 0, LW_NOTIFY_NEXT, kRunFrontend, false,
       ENetGuiDecision::kFinish},
      {"options and back at once", 0, 0x8, 0x1, 0x1, LW_NOTIFY_BACK,
       0x8 | kRunFrontend | kRunInteractive, true, ENetGuiDecision::kBack},
      {"another decision", kRunFrontend, -1, 0, 0, LW_NOTIFY_ABORT, kRunFrontend, false,
       ENetGuiDecision::kNone},
  };
  for (const Case& c : cases) {
    SLWNetCalibState state;
    state.fRunFlags = c.flags;
    std::unique_ptr<StateMember> member;
    // With options of -1 no member is built and the call below gets null, which means the front
    // end left its state as it was. The decision is still handled.
    if (c.options >= 0) member = std::make_unique<StateMember>(c.options, c.requested, c.permitted);
    const SLWNetGuiAnswer answer =
        ApplyNetGuiAnswer(member ? &member->block : nullptr, c.decision, &state);
    EXPECT_EQ(state.fRunFlags, c.after) << c.name;
    EXPECT_EQ(answer.publish, c.publish) << c.name;
    EXPECT_EQ(answer.decision, c.result) << c.name;
  }
  lw::SLWUMA_GUICtrlData other;
  // Type 22 instead of the 37 that StateMember uses. The type is checked before the contents are
  // read as a session start, so the flags stay at 0.
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&other, 22, nullptr, 0), 1);
  SLWNetCalibState state;
  EXPECT_FALSE(ApplyNetGuiAnswer(&other, -1, &state).publish) << "a member of another type";
  EXPECT_EQ(state.fRunFlags, 0);
  other.Free();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
