// A remote core's resource entries in the network calibration: the ids of its active pipes, and
// the pipes that go back to it mended when it is let go.
#include "core/sessions/network/network_core_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/sessions/network/network_remote_commands.h"

namespace LWRunTimeEnvironement {
namespace {

lw::ResourceParam Resource(int32_t type, int32_t device, int32_t uid) {
  lw::ResourceParam resource;
  lw::InitResourceParamEntry(&resource);
  resource.bUsed = 1;
  resource.tResource = type;
  resource.tDevice = device;
  resource.uid = uid;
  // A non-empty name on every resource lets the tests see whether a redirect cleared it.
  resource.uidStr[0] = u'x';
  return resource;
}

lw::SLWResourceParam* Pipe(lw::SLWPresentStartList* list, int32_t id, int32_t used,
                           int32_t starts, const std::vector<lw::ResourceParam>& resources) {
  // The list takes the pipe over; Core() releases it through list.Free(), so callers must not
  // delete the returned pointer.
  auto* pipe = new lw::SLWResourceParam();
  lw::InitResourceRecord(pipe);
  pipe->fixed.bUsed = used;
  pipe->fixed.uidPipe = id;
  pipe->fixed.bStartOutput = starts;
  for (const lw::ResourceParam& r : resources) EXPECT_EQ(pipe->entries.PushBack(r), 1);
  list->nodes.PushBack(pipe);
  return pipe;
}

constexpr int32_t kDisplayCompound = lw::kResourceDeviceDisplayCompound;
constexpr int32_t kSuperCompound = lw::kResourceDeviceSuperCompound;

// PC-A holds display compound 7 and super compound 30. Pipe 11 starts its output; pipe 12 shows
// super compound 20 and display compound 8, which the core no longer holds, beside a camera;
// pipe 13 shows compound 7; pipe 14 is not in use.
SLWNetCalibCoreNode Core() {
  SLWNetCalibCoreNode core;
  core.name = "PC-A";
  core.bConnected = 1;
  lw::SLWCalibCompound compounds[2];
  compounds[0].MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  compounds[0].compoundID = 7;
  compounds[1].MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  compounds[1].superCompoundID = 30;
  const auto* at = reinterpret_cast<const uint8_t*>(compounds);
  // The compounds are stored as raw bytes back to back, the layout CoreHolds steps through.
  core.compounds.assign(at, at + sizeof compounds);
  lw::SLWPresentStartList list;
  Pipe(&list, 11, 1, 1, {Resource(lw::kResourceOutput, kDisplayCompound, 7)});
  Pipe(&list, 12, 1, 0,
       {Resource(lw::kResourceOutput, kSuperCompound, 20),
        Resource(lw::kResourceOutput, kDisplayCompound, 8),
        Resource(lw::kResourceInput, lw::kResourceDeviceCapture, 2)});
  Pipe(&list, 13, 1, 0, {Resource(lw::kResourceOutput, kDisplayCompound, 7)});
  Pipe(&list, 14, 0, 1, {});
  // The buffer is sized first because WriteResourceList gets a cursor and an end and writes into
  // existing room.
  core.resourceList.assign(static_cast<size_t>(lw::GetResourceListSize(&list)), 0);
  uint8_t* cursor = core.resourceList.data();
  EXPECT_EQ(lw::WriteResourceList(&list, &cursor, core.resourceList.data() +
                                                     core.resourceList.size()),
            1);
  list.Free();
  return core;
}

// The pipes of a memory form: id, and per resource {device, uid, named}.
struct PipeSeen {
  int32_t id;
  std::vector<std::vector<int32_t>> resources;
  // Lets EXPECT_EQ compare whole vectors of pipes, so order, ids and resources are checked in one
  // go.
  bool operator==(const PipeSeen&) const = default;
};
std::vector<PipeSeen> PipesOf(const uint8_t* begin, const uint8_t* end) {
  lw::SLWPresentStartList list;
  const uint8_t* cursor = begin;
  EXPECT_EQ(lw::ReadResourceList(&list, &cursor, end), 1);
  std::vector<PipeSeen> pipes;
  for (const lw::SLWResourceParam* p = list.nodes.head; p != nullptr; p = p->next) {
    PipeSeen seen{p->fixed.uidPipe, {}};
    for (int32_t i = 0; i < p->entries.count; ++i) {
      const lw::ResourceParam& r = p->entries.data[i];
      // The name is reduced to 1 or 0, as only its presence matters here: a redirected reference
      // shows 0, an untouched one 1.
      seen.resources.push_back({r.tDevice, r.uid, r.uidStr[0] != 0 ? 1 : 0});
    }
    pipes.push_back(seen);
  }
  list.Free();
  return pipes;
}

TEST(NetCoreResources, TheProcessesOfTheActivePipesAreNamedToTheCore) {
  const SLWNetCalibCoreNode core = Core();
  // Only pipe 11 passes both conditions: 12 and 13 do not start their outputs, and 14 starts its
  // output but is not in use.
  EXPECT_EQ(ActiveResourceIds(core), (std::vector<int32_t>{11}));
  std::vector<SLWNetCoreDescriptor> descriptors(1);
  std::strcpy(descriptors[0].coreName, "PC-A");
  std::vector<uint8_t> sent;
  int32_t code = -1;
  // Stands in for the connection: it records the request number and payload and reports success,
  // so the test can inspect what would have gone out.
  const SLWNetRequestSender send = [&](int32_t request, const char*,
                                       const std::vector<uint8_t>& payload) {
    code = request;
    sent = payload;
    return 1;
  };
  int err = -1;
  ASSERT_EQ(SendCoreResourceIds(descriptors, 0, {core}, send, &err), 0);
  EXPECT_EQ(code, 21);
  // Sixteen bytes are four int32 words, and the last of them is the id of pipe 11.
  ASSERT_EQ(sent.size(), 16u);
  std::vector<int32_t> words(4);
  std::memcpy(words.data(), sent.data(), sent.size());
  EXPECT_EQ(words, (std::vector<int32_t>{2, 1, 4, 11}));
  SLWNetCalibCoreNode none = Core();
  none.resourceList.clear();
  // Cleared so that bytes left from the first send cannot hide an unwanted second one.
  sent.clear();
  EXPECT_EQ(SendCoreResourceIds(descriptors, 0, {none}, send, &err), 1) << "nothing to send";
  EXPECT_TRUE(sent.empty());
  // There is one descriptor, so index 1 is just beyond the end; the result is the same 1 as for a
  // core with nothing to send.
  EXPECT_EQ(SendCoreResourceIds(descriptors, 1, {core}, send, &err), 1) << "past the last";
}

TEST(NetCoreResources, ThePipesOfCompoundsTheCoreLostGoBackMendedWithTheActiveOnes) {
  // Both outcomes of the redirect are run on a fresh core, because packing changes the core's
  // list.
  for (const bool redirected : {true, false}) {
    SCOPED_TRACE(redirected ? "the previous super compound's entry" : "no previous one");
    SLWNetCalibCoreNode core = Core();
    // Records each number the redirect is asked about. Display compound 8 is lost as well but must
    // not appear, since only super compounds are offered for redirection.
    std::vector<int32_t> asked;
    const SLWResourceRedirect redirect = [&](int32_t number) {
      asked.push_back(number);
      return redirected ? 4 : -1;
    };
    std::vector<uint8_t> out;
    ASSERT_EQ(PackResourceList(&core, redirect, &out), 1);
    ASSERT_GE(out.size(), 12u);
    std::vector<int32_t> header(3);
    std::memcpy(header.data(), out.data(), 12);
    EXPECT_EQ(header, (std::vector<int32_t>{1, 1, static_cast<int32_t>(out.size() - 12)}));
    EXPECT_EQ(asked, (std::vector<int32_t>{20})) << "only the lost super compound";
    std::vector<std::vector<int32_t>> twelve;
    // Super compound 20 becomes entry 4 without a name when redirected and disappears otherwise.
    // Display compound 8 goes in both cases, and the camera keeps its uid and name because it is
    // no compound reference.
    if (redirected) twelve.push_back({kSuperCompound, 4, 0});
    twelve.push_back({lw::kResourceDeviceCapture, 2, 1});
    // Pipe 11 goes back because it is active, although its reference to compound 7 is still held;
    // pipe 12 is inactive and goes back only because it was mended.
    EXPECT_EQ(PipesOf(out.data() + 12, out.data() + out.size()),
              (std::vector<PipeSeen>{{11, {{kDisplayCompound, 7, 1}}}, {12, twelve}}));
    const std::vector<PipeSeen> left =
        PipesOf(core.resourceList.data(), core.resourceList.data() + core.resourceList.size());
    // Pipe 13 stays, being inactive with a reference the core still holds. Pipe 14 is not taken by
    // the packing either, yet it is not expected after the list has been written and read again.
    EXPECT_EQ(left, (std::vector<PipeSeen>{{13, {{kDisplayCompound, 7, 1}}}}))
        << "the pipes that stay are the core's";
    out.clear();
    // The second call works on the list the first one left behind: pipe 13 needs no mending and is
    // not active, so the call succeeds with no output.
    ASSERT_EQ(PackResourceList(&core, redirect, &out), 1);
    EXPECT_TRUE(out.empty()) << "nothing is left to go back";
  }
  SLWNetCalibCoreNode gone = Core();
  gone.bConnected = 0;
  // Starts with one byte so the check shows that a core that is not connected still gets its
  // output cleared.
  std::vector<uint8_t> out{1};
  EXPECT_EQ(PackResourceList(&gone, nullptr, &out), 1);
  EXPECT_TRUE(out.empty());
  SLWNetCalibCoreNode broken = Core();
  // Cutting off the last five bytes makes the form end too early, so reading it fails before any
  // pipe is moved.
  broken.resourceList.resize(broken.resourceList.size() - 5);
  EXPECT_EQ(PackResourceList(&broken, nullptr, &out), 0) << "a list that does not read";
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
