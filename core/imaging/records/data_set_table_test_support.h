#pragma once
// Shared fixture of the presenter, export and 3D-model data-set tests: an owner and another
// agent, re-creating a data set after its release, a control-data block with a work buffer, and
// the check that a class serves exactly its channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace LWRunTimeEnvironement::testing {

class OwnedDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("SA_OWNER");
  std::unique_ptr<TestAgent> other = MakeAgent("SA_GUI");

  // Released and created again under name: the values of a fresh data set.
  void Recreate(CLWDataSet* ds, const char* name) {
    ASSERT_EQ(ds->Release(), 1);
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), name);
    ASSERT_EQ(ds->Create(&param), 1);
  }
};

// A block of that type with its init buffer and a work buffer of n bytes of value v.
inline void FillCtrlBlock(lw::SLWUMA_GUICtrlData* block, int32_t type, uint8_t v, uint32_t n) {
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(block, type, nullptr, 0), 1);
  std::vector<uint8_t> work(n, v);
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(block, n, work.data()), 1);
}

// The class's catalogue line names className; every channel 0..255 it does not read answers -1,
// every one it does not write answers unservedWrite, and every read without a destination -1.
inline void ExpectServedChannels(CLWDataSet* dataSet, const char* className, CLWAgent* agent,
                                 const std::set<LWDataSetChannel>& read,
                                 const std::set<LWDataSetChannel>& written,
                                 int unservedWrite = -1) {
  const SLWDataSetClassInfo* info = FindDataSetClass(dataSet->type);
  ASSERT_NE(info, nullptr) << className;
  EXPECT_STREQ(info->className, className);
  alignas(16) uint8_t buffer[4096] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (read.count(channel) == 0) {
      EXPECT_EQ(dataSet->ReadChannel(channel, buffer, agent), -1)
          << className << " read " << channel;
    }
    if (written.count(channel) == 0) {
      EXPECT_EQ(dataSet->WriteChannel(channel, buffer, agent), unservedWrite)
          << className << " write " << channel;
    }
  }
  for (LWDataSetChannel channel : read) {
    EXPECT_EQ(dataSet->ReadChannel(channel, nullptr, agent), -1)
        << className << " read " << channel << " without destination";
  }
}

}  // namespace LWRunTimeEnvironement::testing
