// A save of the calibration set that fails part way, wherever it fails: memory runs out at one
// allocation after another of a real save by path (in the record writers among them, while the
// live records are held; where the DOM reports it, a DomError ends the save), the request answers
// -1 without anything thrown out of the dispatcher, and after each failed save every data set is
// free again and the next save writes the same file.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_hold.h"
#include "core/api/calibset/calib_content_test_support.h"
#include "core/runtime/base/error_numbers.h"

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

// A save that fails because the disk is full answers -1 with a failed write as its cause, by path
// and into a stream the caller opened, for the content file and the set file alike; a save by
// path leaves nothing in the full folder but what was there.
TEST_F(CalibSetSaveFailure, ASaveToAFullDiskNamesAFailedWrite) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  ASSERT_NO_FATAL_FAILURE(PlantDisplays());
  const struct {
    int32_t category;
    const char* what;
  } saves[] = {{9, "content file"}, {11, "set file"}};
  // Into an opened stream that takes no byte.
  for (const auto& save : saves) {
    std::unique_ptr<FILE, int (*)(FILE*)> full(std::fopen("/dev/full", "wb"), &std::fclose);
    ASSERT_NE(full, nullptr);
    SLWUMA_BehaviourRequest request = ContentRequest(save.category, kContentRecords);
    request.pWidePath = full.get();
    EXPECT_EQ(idle->DispatchRequest(&request), -1) << save.what;
    EXPECT_EQ(idle->RequestError(), lw::kErrFileWriteFailed) << save.what << " into /dev/full";
  }
  // By path onto a file system filled to its last byte: a small one mounted for this thread
  // alone, in a mount namespace of its own.
  const std::filesystem::path mountPoint = folder / "full";
  std::filesystem::create_directories(mountPoint);
  std::string skipped;
  std::thread saver([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("lwfull", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
      skipped =
          std::string("no file system of its own can be mounted here: ") + std::strerror(errno);
      return;
    }
    {
      std::unique_ptr<FILE, int (*)(FILE*)> filler(
          std::fopen((mountPoint / "filler").c_str(), "wb"), &std::fclose);
      const std::string block(4096, 'x');
      while (filler != nullptr &&
             std::fwrite(block.data(), 1, block.size(), filler.get()) == block.size() &&
             std::fflush(filler.get()) == 0) {
      }
    }
    for (const auto& save : saves) {
      const std::string path = (mountPoint / "hall.lws").string();
      SLWUMA_BehaviourRequest request = ContentRequest(save.category, kContentRecords, path);
      EXPECT_EQ(idle->DispatchRequest(&request), -1) << save.what;
      EXPECT_EQ(idle->RequestError(), lw::kErrFileWriteFailed) << save.what << " onto a full disk";
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint), {}), 1)
          << save.what << ": only the filler stays";
    }
    umount2(mountPoint.c_str(), MNT_DETACH);
  });
  saver.join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace LWRunTimeEnvironement
