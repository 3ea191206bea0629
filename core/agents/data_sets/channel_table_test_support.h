#pragma once
// The table test every data-set class passes: its catalogue line names the class, and every
// channel 0..255 it does not serve answers -1 to a read and to a write.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"

namespace LWRunTimeEnvironement::testing {

inline void ExpectCatalogueClassServing(CLWDataSet* dataSet, const char* className,
                                        const std::set<LWDataSetChannel>& served, CLWAgent* agent) {
  const SLWDataSetClassInfo* info = FindDataSetClass(dataSet->type);
  ASSERT_NE(info, nullptr) << className;
  EXPECT_STREQ(info->className, className);
  alignas(16) static uint8_t buffer[16384];
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (served.count(channel) != 0) continue;
    EXPECT_EQ(dataSet->ReadChannel(channel, buffer, agent), -1) << className << " read " << channel;
    EXPECT_EQ(dataSet->WriteChannel(channel, buffer, agent), -1)
        << className << " write " << channel;
  }
}

}  // namespace LWRunTimeEnvironement::testing
