/*
 * Fills a request block with junk, resets it and checks the size, index, code, results and
 * remaining body words.
 */
#include "core/runtime/base/request_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

TEST(AgentRequest, ResetClearsBodyAndResultsAndMarksNoIndex) {
  SLWAgentRequest request;
  // Without this fill the constructor's own Reset would already satisfy the checks below.
  std::memset(static_cast<void*>(&request), 0x5A, sizeof(request));
  SLWAgentRequest::Reset(&request);
  EXPECT_EQ(request.size, 504);
  EXPECT_EQ(request.Index(), -1);
  EXPECT_EQ(request.Code(), 0);
  EXPECT_EQ(request.result[0], 0);
  EXPECT_EQ(request.result[1], 0);
  for (int i = 0; i < SLWAgentRequest::kBodyBytes / 4; ++i) {
    if (i != SLWAgentRequest::kIndexWord) {
      EXPECT_EQ(request.body[i], 0u) << "word " << i;
    }
  }
  SLWAgentRequest::Reset(nullptr);  // ignored
}

}  // namespace
}  // namespace lw
