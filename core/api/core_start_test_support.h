#pragma once
// What a test of the statically linked core prepares before LWInit: the classes the shared
// library's entry registers, a folder of its own and a start record that uses it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/api/core_runtime.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/messages.h"

namespace lw::testing_support {

// Registers the classes, makes a folder below /tmp (its path into *base) and fills *data with
// the module, no servers and that folder's "data/" as data folder.
inline void PrepareStaticCoreStart(const char* prefix, std::string* base,
                                   LWRunTimeEnvironement::SLWAppFrontendData* data) {
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  InitLibraryState();
  ASSERT_EQ(RegisterOutputDataSetClasses(), 1);
  ASSERT_EQ(RegisterContentCacheStore(), 1);
  ASSERT_EQ(LWRunTimeEnvironement::RegisterDxDisplayAgent(nullptr), 1);
  ASSERT_NE(GlobalCoreRuntime, nullptr);
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  *base = pattern;
  std::memset(data, 0, sizeof *data);
  data->bUseWebCtrl = data->bUseUdpCtrl = data->bUseNci = data->qNciRecvBuffer = -1;
  data->hInstance = lwos::GetModuleHandle(nullptr);
  std::snprintf(data->strDataPath, sizeof data->strDataPath, "%s/data/", base->c_str());
}

// The first start of the process leaves its process-wide helpers (threads, descriptors) behind:
// a test that compares counts before and after its own start counts from after this one.
inline void WarmUpCoreOnce(LWRunTimeEnvironement::SLWAppFrontendData* data) {
  static bool warm = false;
  if (warm) return;
  ASSERT_EQ(LWInit(data), 0);
  LWTerminate(0xFFFFFFFFu);
  warm = true;
}

}  // namespace lw::testing_support
