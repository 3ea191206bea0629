// The presenter request by which a remote core presents the new super compound's warp/blend
// files, as the core reads it off the wire.
#include "core/sessions/network/network_calib_saving.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/agents/data_sets/behaviour_request_wire.h"

namespace LWRunTimeEnvironement {
namespace {

int32_t WireWord(const uint8_t* wire, size_t at) {
  int32_t word = 0;
  std::memcpy(&word, wire + at, sizeof word);
  return word;
}

TEST(NetCalibPresentRequest, ThePresenterRequestNamesTheFilesTheStampedEntryAndTheSession) {
  for (const bool ext : {false, true}) {
    SCOPED_TRACE(ext);
    SLWUMA_BehaviourRequest request;
    request.result = 7;  // whatever the record held before is cleared
    ASSERT_EQ(BuildPresentWarpFilesRequest("hall.lbx", 5, 812, ext, &request), 1);
    uint8_t wire[kWireRequestSize];
    BehaviourRequestToWire(request, wire);
    EXPECT_EQ(WireWord(wire, 0), 20);
    EXPECT_EQ(WireWord(wire, 4), 26);
    EXPECT_EQ(WireWord(wire, 8), -1);
    EXPECT_EQ(WireWord(wire, 16), 1);
    EXPECT_EQ(WireWord(wire, 40), 0);
    EXPECT_EQ(WireWord(wire, 44), ext ? 0x8101 : 0x101);
    EXPECT_EQ(WireWord(wire, 48), 2);
    EXPECT_EQ(WireWord(wire, 52), 4);
    EXPECT_EQ(WireWord(wire, 56), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(wire + 60), "hall.lbx");
    EXPECT_EQ(WireWord(wire, 396), 812);
  }
  SLWUMA_BehaviourRequest request;
  EXPECT_EQ(BuildPresentWarpFilesRequest("", 5, 812, false, &request), 0);
  // A name the path cannot hold with its terminator would present other files.
  EXPECT_EQ(BuildPresentWarpFilesRequest(std::string(259, 'a'), 0, 1, false, &request), 1);
  EXPECT_EQ(BuildPresentWarpFilesRequest(std::string(260, 'a'), 0, 1, false, &request), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
