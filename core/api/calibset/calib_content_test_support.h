#pragma once
// The fixtures of the calibration-content tests: a running root scheduler with the stand-ins of
// its tests (the operations run from the test thread while the root scheduler waits), records
// and displays made to measure, and the calibration-set file's save and load by path.
#include "core/api/calibset/calib_content_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/agents/registry_test_support.h"
#include "core/api/calibset/calib_set_file_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/display_compounds.h"
#include "core/api/requests/display_setup.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/requests/idle_scheduler_test_support.h"
#include "core/calibset_xml/fixed_text_test_support.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/base/gui_ctrl_data.h"

// Unnamed, as the root scheduler's test support it builds on.
namespace LWRunTimeEnvironement {
namespace {

using lw::testing::FileBytes;
using lw::testing::FirstDifference;
using lw::testing::SetText;
using lw::testing::Wide;
using lw::testing::WriteFileBytes;
using registry_testing::kWait;
using testing_support::TestAgent;

constexpr uint32_t kMember = lw::kExtCalibCompoundMember;
constexpr uint32_t kCompound = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;

// A file request (code 15) of the given category for the given content, with its path if any.
inline SLWUMA_BehaviourRequest ContentRequest(int32_t category, uint32_t flags,
                                              const std::string& path = {}) {
  SLWUMA_BehaviourRequest request;
  request.category = category;
  request.code = 15;
  request.fFlags = flags;
  std::strncpy(request.path, path.c_str(), sizeof(request.path) - 1);
  return request;
}

inline void SetDisplay(lw::SLWDeviceInfo* info, int32_t resID, const std::u16string& uid) {
  info->resID = resID;
  std::copy(uid.begin(), uid.end(), info->uidStr);
  info->rDimW = 640;
  info->rDimH = 480;
}

// A single-display record that counts as complete: a geometric correction of four points.
inline std::unique_ptr<lw::SLWCalibData> SingleRecord(uint32_t flags, int32_t compoundID,
                                                      int32_t resID, const std::u16string& uid) {
  auto record = std::make_unique<lw::SLWCalibData>();
  record->MethDesc.fExtCalib = flags;
  record->MethDesc.tCorrColor = 3;
  record->compoundID = compoundID;
  SetDisplay(&record->PrjInfo, resID, uid);
  const std::u16string name = u"Display " + uid.substr(uid.size() - 1);
  std::copy(name.begin(), name.end(), record->name);
  for (int i = 0; i < 4; ++i) {
    lw::SLWGridEntry point{};
    point.Position.X = static_cast<float>(i);
    EXPECT_EQ(record->VCDef.points.PushBack(point), 1);
  }
  return record;
}

class CalibContentTest : public RootSchedulerTest {
 protected:
  void Plant(std::unique_ptr<lw::SLWCalibData> record) {
    ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
    record->index = abs->calibs.count;
    abs->calibs.PushBack(record.release());
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  }

  // Two member displays and their display compound number 3.
  void PlantCompound() {
    const std::u16string a = u"MONITOR\\ABC\\{g}\\0001";
    const std::u16string b = u"MONITOR\\ABC\\{g}\\0002";
    ASSERT_NO_FATAL_FAILURE(Plant(SingleRecord(kMember, 3, 10, a)));
    ASSERT_NO_FATAL_FAILURE(Plant(SingleRecord(kMember, 3, 11, b)));
    auto compound = std::make_unique<lw::SLWCalibData>();
    compound->MethDesc.fExtCalib = kCompound;
    compound->compoundID = 3;
    std::u16string name = u"Wall";
    std::copy(name.begin(), name.end(), compound->name);
    for (const auto& [display, uid] : {std::pair{10, a}, std::pair{11, b}}) {
      auto* node = new lw::SLWCalibDisplayNode();
      SetDisplay(&node->srcPrjInfo, display, uid);
      compound->ScatterCalib.PushBack(node);
    }
    ASSERT_NO_FATAL_FAILURE(Plant(std::move(compound)));
  }

  struct Seen {
    uint32_t flags;
    int32_t compoundID;
    int32_t display;
  };
  std::vector<Seen> Records() {
    std::vector<Seen> seen;
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      seen.push_back({n->MethDesc.fExtCalib, n->compoundID, n->PrjInfo.resID});
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    return seen;
  }

  // The front-end object's reduced calibration feature word; -1 when it cannot be read.
  int32_t FeatureWord() {
    int32_t feature = -1;
    int err = 0;
    EXPECT_EQ(runtime.frontend.GetReducedCalibFeatureFlag(&feature, &err, kWait), 1);
    return feature;
  }

  std::vector<uint8_t> SaveToMemory(uint32_t flags) {
    int32_t size = 0;
    EXPECT_EQ(idle->GetCalibContentSize(&size, flags, nullptr), 1);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    EXPECT_EQ(idle->WriteCalibContentMemory(block.data(), size, flags, nullptr), 1);
    return block;
  }

  // The states and the error word of a load's change information.
  struct Changes {
    std::vector<int32_t> states;
    int32_t word = 0;
  };
  static Changes Read(lw::SLWUMA_GUICtrlData* block) {
    Changes changes;
    if (block->initBuffer != nullptr) {
      lw::SLWCalibSetChangeSummary summary{};
      std::memcpy(&summary, block->initBuffer, sizeof(summary));
      changes.word = summary.word;
    }
    const size_t count = block->workSize / sizeof(lw::SLWCalibSetChangeInfo);
    for (size_t i = 0; i < count; ++i) {
      lw::SLWCalibSetChangeInfo info{};
      std::memcpy(&info, block->workBuffer + i * sizeof(info), sizeof(info));
      changes.states.push_back(info.state);
    }
    block->Free();
    return changes;
  }
};

inline lw::SLWResourceParam* AddPipe(
    lw::SLWPresentStartList* list, int32_t presenter,
    std::initializer_list<std::pair<std::u16string, bool>> displays) {
  auto* node = new lw::SLWResourceParam();
  node->fixed.bUsed = 1;
  node->fixed.uidPipe = presenter;
  node->fixed.bStartOutput = 1;
  for (const auto& [uid, required] : displays) {
    lw::ResourceParam entry;
    entry.bUsed = required ? 1 : 0;
    entry.tResource = lw::kResourceOutput;
    entry.tDevice = lw::kResourceDeviceDisplay;
    std::copy(uid.begin(), uid.end(), entry.uidStr);
    EXPECT_EQ(node->entries.PushBack(entry), 1);
  }
  list->nodes.PushBack(node);
  return node;
}

class CalibSetFileTest : public CalibContentTest {
 protected:
  std::filesystem::path folder;

  void SetUp() override {
    CalibContentTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("lw_calibset_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    CalibContentTest::TearDown();
  }

  // Fractions come back from the file nudged: the fixture's are whole, so that saves compare.
  static std::unique_ptr<lw::SLWCalibData> Whole(std::unique_ptr<lw::SLWCalibData> record) {
    record->EdgeBlend.plateau = 1.0f;
    record->EdgeBlend.gradient = 0.0f;
    record->EdgeBlend.gamma = 2.0f;
    return record;
  }

  // A single display of its own and a display compound of three members, number 5.
  void PlantSet() {
    ASSERT_NO_FATAL_FAILURE(Plant(Whole(SingleRecord(0, -1, 20, u"MONITOR\\XYZ\\{g}\\0009"))));
    const std::u16string uids[] = {u"MONITOR\\ABC\\{g}\\0001", u"MONITOR\\ABC\\{g}\\0002",
                                   u"MONITOR\\ABC\\{g}\\0003"};
    auto compound = std::make_unique<lw::SLWCalibData>();
    compound->MethDesc.fExtCalib = kCompound;
    compound->compoundID = 5;
    const std::u16string name = u"Wall";
    std::copy(name.begin(), name.end(), compound->name);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NO_FATAL_FAILURE(Plant(Whole(SingleRecord(kMember, 5, 10 + i, uids[i]))));
      auto* node = new lw::SLWCalibDisplayNode();
      SetDisplay(&node->srcPrjInfo, 10 + i, uids[i]);
      compound->ScatterCalib.PushBack(node);
    }
    ASSERT_NO_FATAL_FAILURE(Plant(Whole(std::move(compound))));
  }

  // This PC's displays: the set's four, in MANAGE_RESOURCE as the root scheduler writes them;
  // described, each with a name of its own.
  void PlantDisplays(bool described = false) {
    auto* resources = dynamic_cast<CLWDS_LimitedResources*>(Find(kDataSetNameLimitedResources));
    ASSERT_NE(resources, nullptr);
    SLWDisplayResourceList list;
    for (const char16_t* uid : {u"MONITOR\\XYZ\\{g}\\0009", u"MONITOR\\ABC\\{g}\\0001",
                                u"MONITOR\\ABC\\{g}\\0002", u"MONITOR\\ABC\\{g}\\0003"}) {
      auto* node = new SLWOutputWindowDef();
      std::u16string(uid).copy(node->uidStr, std::size(node->uidStr) - 1);
      if (described) {
        (u"Screen " + std::u16string(uid).substr(std::u16string(uid).size() - 1))
            .copy(node->descStr, std::size(node->descStr) - 1);
      }
      node->rDimW = 640;
      node->rDimH = 480;
      node->bPresent = 1;
      list.PushBack(node);
    }
    ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
    EXPECT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &list), 1);
    CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  }

  int Save(const std::string& path, uint32_t flags = kContentRecords) {
    return idle->TransferCalibSetFile(path.c_str(), true, flags, nullptr, nullptr);
  }
  int Load(const std::string& path, Changes* seen = nullptr) {
    lw::SLWUMA_GUICtrlData changes;
    const int result =
        idle->TransferCalibSetFile(path.c_str(), false, kContentRecords, nullptr, &changes);
    const Changes read = Read(&changes);
    if (seen != nullptr) *seen = read;
    return result;
  }

  // The planted set and this PC's displays saved as whole.lws with the feature word saved, then
  // the records cleared and the feature word set to current; the file's bytes.
  void SaveWholeThenClear(int32_t saved, int32_t current, std::string* bytes) {
    ASSERT_NO_FATAL_FAILURE(PlantSet());
    ASSERT_NO_FATAL_FAILURE(PlantDisplays());
    int err = 0;
    ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(saved, &err, kWait), 1);
    ASSERT_EQ(Save(WholePath()), 1);
    *bytes = FileBytes(WholePath());
    EXPECT_EQ(idle->ClearCalibContent(kContentRecords, nullptr), 1);
    ASSERT_EQ(runtime.frontend.SetReducedCalibFeatureFlag(current, &err, kWait), 1);
  }
  std::string WholePath() const { return (folder / "whole.lws").string(); }

  // A load of path is refused as a bad stream and leaves the records and the feature word.
  void ExpectRefused(const std::string& path, size_t records, int32_t feature,
                     const std::string& what) {
    Changes seen;
    EXPECT_EQ(Load(path, &seen), -1) << what;
    EXPECT_EQ(seen.word & kContentErrorStream, kContentErrorStream) << what;
    EXPECT_EQ(Records().size(), records) << "nothing stored: " << what;
    EXPECT_EQ(FeatureWord(), feature) << "a refused set leaves the feature word: " << what;
  }
};

}  // namespace
}  // namespace LWRunTimeEnvironement
