// Memory that runs out anywhere under an export never leaves it: at every allocation of a real
// call, one after another, the export answers its failure with error 30 or does its work, and the
// next call without the failure works as before.
#include "core/api/startup/export_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/agents/allocation_failure_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/core_folders.h"
#include "core/runtime/base/error_numbers.h"

namespace {

using lw::testing_support::ScopedAllocationFailure;
using lw::testing_support::ThreadAllocationCount;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

// The process id in the folder name keeps test processes running side by side apart. The folder is
// made before the test and removed with its contents afterwards.
class ExportGuardTest : public ::testing::Test {
 protected:
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_export_guard_" + std::to_string(getpid()));

  void SetUp() override {
    // The runtime is made only when none exists, and TearDown leaves it in place, so later tests
    // in the same process share it.
    if (lw::GlobalCoreRuntime == nullptr) lw::CreateCoreRuntime();
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(ExportGuardTest, MemoryThatRunsOutUnderAnExportAnswersItsFailure) {
  const std::string made = (folder / "made" / "deeper").string();
  const std::string madeParent = (folder / "made").string();
  const std::string saved = (folder / "hall.lws").string();
  std::u16string wide(saved.begin(), saved.end());
  struct Case {
    const char* name;
    std::function<int(int*)> call;
  };
  // The lambdas capture the paths by reference, which holds because they are called only within
  // this test body. The first case creates the folder that the second passes to LWDeleteFiles.
  const Case cases[] = {
      {"LWCheckOrCreateDirectory",
       [&](int* err) { return LWCheckOrCreateDirectory(made.c_str(), 0, err); }},
      {"LWDeleteFiles", [&](int* err) { return LWDeleteFiles(madeParent.c_str(), "*.x", err); }},
      {"LWBehaviourRequest",
       [&](int* err) {
         SLWUMA_BehaviourRequest request;
         request.category = 11;
         request.code = 15;
         request.pWidePath = wide.data();
         return LWBehaviourRequest(request, err, 1, 1000);
       }},
  };
  for (const Case& c : cases) {
    int err = 0;
    // The first, unhindered call gives both the expected answer and the number of allocations to
    // try: with 3 counted, the loop runs with 0, 1 and 2 allowed.
    const uint64_t before = ThreadAllocationCount();
    const int expected = c.call(&err);
    const uint64_t needed = ThreadAllocationCount() - before;
    int caught = 0;
    for (uint64_t allowed = 0; allowed < needed; ++allowed) {
      int result = 0;
      err = 0;
      bool threw = false;
      {
        // The failure is confined to this inner scope, so the assertions below can allocate again
        // for their messages.
        ScopedAllocationFailure failing(allowed);
        try {
          result = c.call(&err);
        } catch (...) {
          threw = true;
        }
      }
      ASSERT_FALSE(threw) << c.name << " let an exception out at allocation " << allowed;
      // A run that ends without error 30 is not counted here; the check after the loop demands at
      // least one that was.
      if (err == lw::kErrAllocationFailed) {
        EXPECT_EQ(result, -1) << c.name << " at allocation " << allowed;
        ++caught;
      }
    }
    EXPECT_EQ(c.call(&err), expected) << c.name << " after the failures";
    EXPECT_GT(caught, 0) << c.name << ": no allocation failed under it";
  }
}

}  // namespace
