// A save of the calibration set that fails part way, wherever it fails: memory runs out at one
// allocation after another of a real save by path (in the record writers among them, while the
// live records are held; where the DOM reports it, a DomError ends the save), the request answers
// -1 without anything thrown out of the dispatcher, and after each failed save every data set is
// free again and the next save writes the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_hold.h"
#include "core/api/calib_content_test_support.h"
#include "core/runtime/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ScopedAllocationFailure;
using lw::testing_support::ThreadAllocationCount;

// Every started data set of the registry can be had exclusively by its owner: nothing a save
// took is still held (a share a notified agent holds is given back while the lock waits).
void ExpectEveryDataSetFree(lw::SLWCoreRuntime& runtime, uint64_t allowed) {
  for (auto* d = runtime.dataSetRegistry.dataSets.head; d != nullptr;
       d = static_cast<CLWDataSet*>(d->next)) {
    if (!d->IsStarted()) continue;
    SLWDataSetHold hold(d, true, d->pOwner, kWait);
    EXPECT_TRUE(hold.IsHeld()) << d->name << " still held after a save that failed at allocation "
                               << allowed;
  }
}

using CalibSetSaveFailure = CalibSetFileTest;

TEST_F(CalibSetSaveFailure, ASaveThatRunsOutOfMemoryAnywhereLeavesEveryDataSetFree) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const std::string path = (folder / "hall.lws").string();
  SLWUMA_BehaviourRequest save = ContentRequest(11, kContentRecords, path);
  const uint64_t before = ThreadAllocationCount();
  ASSERT_EQ(idle->DispatchRequest(&save), 1);
  const uint64_t needed = ThreadAllocationCount() - before;
  const std::string saved = FileBytes(path);
  ASSERT_GT(needed, 0u);

  int failed = 0;
  int thrown = 0;
  for (uint64_t allowed = 0; allowed < needed; ++allowed) {
    int result = 0;
    {
      // Nothing leaves the dispatcher: an exception fails the request with its error number.
      ScopedAllocationFailure failing(allowed);
      result = idle->DispatchRequest(&save);
    }
    if (result != 1) {
      ++failed;
      EXPECT_EQ(result, -1) << "allocation " << allowed;
    }
    thrown += idle->RequestError() == lw::kErrExceptionCaught ? 1 : 0;
    ExpectEveryDataSetFree(runtime, allowed);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(failed, 0) << "no failure point made the save fail";
  EXPECT_GT(thrown, 0) << "no failure point threw a DOM error out of the record writers";
  ASSERT_EQ(idle->DispatchRequest(&save), 1);
  EXPECT_TRUE(FileBytes(path) == saved) << "the save after the failed ones writes the same file";
}

// A save into a stream the caller opened: whatever allocation fails, the stream keeps the old
// set byte for byte (the file is written only once the whole set is ready); a save that works
// leaves exactly the new set, nothing of a longer old content behind it.
TEST_F(CalibSetSaveFailure, ASaveIntoAnOpenedFileThatFailsLeavesItAsItWas) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const std::string path = (folder / "opened.lws").string();
  SLWUMA_BehaviourRequest save = ContentRequest(11, kContentRecords, path);
  ASSERT_EQ(idle->DispatchRequest(&save), 1);
  const std::string saved = FileBytes(path);
  const std::string old = saved + std::string(4096, 'x');
  WriteFileBytes(path, old);

  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  save = ContentRequest(11, kContentRecords);
  save.pWidePath = file;
  const uint64_t before = ThreadAllocationCount();
  ASSERT_EQ(idle->DispatchRequest(&save), 1);
  const uint64_t needed = ThreadAllocationCount() - before;
  std::fflush(file);
  EXPECT_TRUE(FileBytes(path) == saved) << "the stream holds more than the new set";

  WriteFileBytes(path, old);
  int failed = 0;
  for (uint64_t allowed = 0; allowed < needed; ++allowed) {
    std::rewind(file);
    int result = 0;
    {
      ScopedAllocationFailure failing(allowed);
      result = idle->DispatchRequest(&save);
    }
    if (result == 1) continue;
    ++failed;
    std::fflush(file);
    ASSERT_TRUE(FileBytes(path) == old)
        << "a save that failed at allocation " << allowed << " changed the opened file";
  }
  std::fclose(file);
  EXPECT_GT(failed, 0) << "no failure point made the save fail";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
