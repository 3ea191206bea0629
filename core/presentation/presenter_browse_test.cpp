// The presenter's file browse: the block it prepares from the core's name, its own content
// folder's media listed into the block, another core's folder asked for through the network
// controller, and the requests it refuses (with the error in the block's status word).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/directory_listing.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::kTestTimeout;

constexpr int32_t kCtrlFileBrowse = 28;

// The block's init words: command, name (words 1-18), status, 14, list count.
struct BrowseInit {
  int32_t command;
  char coreName[72];
  int32_t status;
  int32_t value;
  int32_t listCount;
};
static_assert(sizeof(BrowseInit) == 88);

const BrowseInit& InitOf(const lw::SLWUMA_GUICtrlData& block) {
  return *reinterpret_cast<const BrowseInit*>(block.initBuffer);
}

// A block as the front end sends it back: command and core name.
void MakeRequest(lw::SLWUMA_GUICtrlData* block, int32_t command, const char* core) {
  BrowseInit init{};
  init.command = command;
  std::snprintf(init.coreName, sizeof init.coreName, "%s", core);
  init.value = 14;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(block, kCtrlFileBrowse, &init, sizeof init), 1);
}

class PresenterBrowse : public DataSetTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lw-presenter-browse-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::snprintf(presenter_.coreName, sizeof presenter_.coreName, "%s", "CORE_A");
    presenter_.bCoreName = 1;
    SetContentFolder(folder_);
  }
  void TearDown() override {
    request_.Free();
    std::filesystem::remove_all(folder_);
  }
  void SetContentFolder(const std::string& path) {
    const std::u16string wide(path.begin(), path.end());
    std::memset(presenter_.contentFolder, 0, sizeof presenter_.contentFolder);
    std::memcpy(presenter_.contentFolder, wide.data(), wide.size() * sizeof(char16_t));
    presenter_.bContentFolder = path.empty() ? 0 : 1;
  }
  void Touch(const char* name) { std::ofstream(folder_ + "/" + name) << "x"; }
  // The names a block lists (320-byte find records).
  std::set<std::string> Listed() const { return Listed(request_); }
  static std::set<std::string> Listed(const lw::SLWUMA_GUICtrlData& block) {
    std::set<std::string> names;
    const uint32_t size = sizeof(lwos::FindDataA);
    for (uint32_t at = 0; block.workBuffer != nullptr && at + size <= block.workSize; at += size) {
      lwos::FindDataA record;
      std::memcpy(&record, block.workBuffer + at, size);
      names.insert(record.cFileName);
    }
    return names;
  }

  std::string folder_;
  CLWSA_Presenter presenter_;
  lw::SLWUMA_GUICtrlData request_;
};

TEST_F(PresenterBrowse, TheOwnCoresContentFolderListsItsMedia) {
  static_assert(sizeof(lwos::FindDataA) == 320);
  for (const char* name : {"clip.avi", "still.png", "set.lws", "README", "notes.txt"}) Touch(name);
  std::filesystem::create_directory(folder_ + "/takes.avi");
  MakeRequest(&request_, 15, "CORE_A");
  int error = -1;
  EXPECT_EQ(presenter_.BrowseFiles(&request_, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(InitOf(request_).status, 0);
  // The system's own files, names without an extension and folders ("." and ".." too) are left
  // out; an extension the table does not know counts as a medium.
  EXPECT_EQ(Listed(), (std::set<std::string>{"clip.avi", "still.png", "notes.txt"}));
  EXPECT_EQ(InitOf(request_).listCount, 3);

  // A folder named with its closing separator lists the same.
  SetContentFolder(folder_ + "/");
  std::filesystem::remove(folder_ + "/clip.avi");
  EXPECT_EQ(presenter_.BrowseFiles(&request_, &error), 1);
  EXPECT_EQ(Listed(), (std::set<std::string>{"still.png", "notes.txt"}));
  EXPECT_EQ(InitOf(request_).listCount, 2);
}

TEST_F(PresenterBrowse, AFolderWithoutMediaLeavesTheListEmpty) {
  Touch("calibration.lws");
  MakeRequest(&request_, 15, "CORE_A");
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&request_, 640, nullptr), 1);  // a list from before
  int error = -1;
  EXPECT_EQ(presenter_.BrowseFiles(&request_, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(request_.workBuffer, nullptr);
  EXPECT_EQ(InitOf(request_).listCount, 0);
  std::filesystem::remove(folder_ + "/calibration.lws");
  EXPECT_EQ(presenter_.BrowseFiles(&request_, &error), 1) << "an empty folder";
  EXPECT_EQ(request_.workBuffer, nullptr);
}

// What is refused, and the error word and the block's status word each time.
TEST_F(PresenterBrowse, RequestsItCannotServeAreRefused) {
  struct Case {
    const char* what;
    int32_t command;
    const char* core;
    bool presenterNamed;
    bool folder;
    int expected;
  };
  const Case cases[] = {
      {"a presenter without a core name", 15, "CORE_A", false, true, lw::kErrBadRequest},
      {"a block without a core name", 15, "", true, true, lw::kErrBadArgument},
      {"another command for the own core", 10, "CORE_A", true, true, lw::kErrNotSupported},
      {"the own core without a content folder", 15, "CORE_A", true, false, lw::kErrBadArgument},
      {"another core without the network", 15, "CORE_B", true, true, kErrPresenterNoNetwork},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    presenter_.bCoreName = c.presenterNamed ? 1 : 0;
    SetContentFolder(c.folder ? folder_ : "");
    MakeRequest(&request_, c.command, c.core);
    int error = 0;
    EXPECT_EQ(presenter_.BrowseFiles(&request_, &error), 0);
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(InitOf(request_).status, c.expected);
  }
  // A block of another type, or one without its init buffer.
  lw::SLWUMA_GUICtrlData other;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&other, 10, nullptr, 0), 1);
  int error = 0;
  presenter_.bCoreName = 1;
  EXPECT_EQ(presenter_.BrowseFiles(&other, &error), 0);
  EXPECT_EQ(error, lw::kErrBadRequest);
  other.Free();
  error = 0;
  EXPECT_EQ(presenter_.BrowseFiles(&other, &error), 0);
  EXPECT_EQ(error, lw::kErrBadRequest);
}

// Another core's folder: the request goes to the network controller with the block's command,
// an answer asked for and no payload; the block stays as it came until the answer.
TEST_F(PresenterBrowse, AnotherCoresFolderIsAskedForThroughTheNetworkController) {
  std::unique_ptr<testing::TestAgent> controller = MakeAgent("SA_NetworkController");
  auto config = MakeDataSet<CLWDS_NetworkConfig>(controller.get(), kDataSetNameNetworkConfig);
  int error = 0;
  ASSERT_EQ(config->Start(&error), 1) << error;
  presenter_.dsNetworkConfig = config.get();
  presenter_.timeout = kTestTimeout;
  MakeRequest(&request_, 15, "CORE_B");
  error = -1;
  EXPECT_EQ(presenter_.BrowseFiles(&request_, &error), 1);
  EXPECT_EQ(error, 0);
  lw::SLWNetCtrlRequest* node = nullptr;
  ASSERT_EQ(config->ReadChannel(kChannelNetRequest, &node, controller.get()), 1);
  ASSERT_NE(node, nullptr);
  std::unique_ptr<lw::SLWNetCtrlRequest> owned(node);
  EXPECT_EQ(node->command, 15);
  EXPECT_EQ(node->bWantsResult, 1);
  EXPECT_EQ(node->pRequester, &presenter_);
  EXPECT_STREQ(node->remoteCore, "CORE_B");
  EXPECT_EQ(node->payload.count, 0);
  EXPECT_EQ(InitOf(request_).command, 15);
  EXPECT_EQ(InitOf(request_).listCount, 0);
  presenter_.dsNetworkConfig = nullptr;
}

// The other core's answer (a count, then find records) fills the presenter's block as its own
// folder's listing does: the block names that core, folders and non-media are left out, a count
// past the records is cut to them, a short payload lists nothing and a failed listing is the
// block's status.
TEST_F(PresenterBrowse, AnotherCoresAnswerFillsTheBlockWithItsMedia) {
  MakeRequest(&presenter_.fileBrowse, 25, "CORE_A");
  auto record = [](const char* name, uint32_t attributes) {
    lwos::FindDataA r{};
    r.dwFileAttributes = attributes;
    std::snprintf(r.cFileName, sizeof r.cFileName, "%s", name);
    return r;
  };
  const lwos::FindDataA records[] = {record("clip.avi", 0x80), record("takes.avi", 0x10),
                                     record("set.lws", 0x80), record("still.png", 0x80)};
  std::vector<uint8_t> payload(4 + sizeof records);
  const uint32_t count = 9;  // more than are there
  std::memcpy(payload.data(), &count, 4);
  std::memcpy(payload.data() + 4, records, sizeof records);
  presenter_.OnBrowseReply(15, 0, "CORE_B", payload.data(), static_cast<uint32_t>(payload.size()));
  const lw::SLWUMA_GUICtrlData& block = presenter_.fileBrowse;
  EXPECT_EQ(InitOf(block).command, 15);
  EXPECT_STREQ(InitOf(block).coreName, "CORE_B");
  EXPECT_EQ(InitOf(block).value, 14);
  EXPECT_EQ(InitOf(block).status, 0);
  EXPECT_EQ(Listed(block), (std::set<std::string>{"clip.avi", "still.png"}));
  EXPECT_EQ(InitOf(block).listCount, 2);

  presenter_.OnBrowseReply(15, 0, "CORE_B", payload.data(), 3);
  EXPECT_EQ(InitOf(block).listCount, 0);
  EXPECT_TRUE(Listed(block).empty());

  presenter_.OnBrowseReply(15, 21, "CORE_C", nullptr, 0);
  EXPECT_EQ(InitOf(block).status, 21);
  EXPECT_STREQ(InitOf(block).coreName, "CORE_C");
  EXPECT_TRUE(Listed(block).empty());
  presenter_.fileBrowse.Free();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
