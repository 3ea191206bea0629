// A video file as the file loader's players open it: the pipeline player (type 1) and the libvlc
// player (type 2) each open the input as a playlist item's file and close it again. Opening
// builds the decoder for the file and reads its tracks, sizes and rates; a file that does not
// play is refused with an error, never a crash, a hang or a frame beyond the bounds the players
// set. The owner is a test agent with the loader's own image data set, as in the players' tests.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/agents/agent_test_support.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/dsh_video_player.h"
#include "core/input/vlc_video_player.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace rte = LWRunTimeEnvironement;

struct Owner {
  lw::SLWCoreRuntime runtime;
  std::unique_ptr<rte::testing_support::TestAgent> agent;
  rte::CLWDS_FileLoader* images = nullptr;

  Owner() {
    agent = std::make_unique<rte::testing_support::TestAgent>(rte::kRoleInterfaceAgent, 8);
    rte::CLWAgentCreateParam param;
    if (!rte::testing_support::PrepareParam(&param, &runtime, "IA_FILE_LOADER_0") ||
        agent->Create(&param) != 1) {
      std::abort();
    }
    images = new rte::CLWDS_FileLoader();
    rte::CLWDataSetCreateParam dsParam;
    if (rte::CLWAgent::InitDataSetParam("IA_FILE_LOADER_0", &dsParam, agent.get()) != 1 ||
        images->Create(&dsParam) != 1) {
      std::abort();
    }
  }
};

// The path as the players take it: wide text in a 260-unit field.
struct WidePath {
  char16_t text[260] = {};
  explicit WidePath(const std::string& path) {
    for (size_t i = 0; i < path.size() && i < 259; ++i) text[i] = static_cast<char16_t>(path[i]);
  }
};

template <typename Player>
void OpenAndClose(Player* player, Owner* owner, const WidePath& path) {
  int error = 0;
  const int opened =
      player->Open(path.text, reinterpret_cast<lwos::HINSTANCE>(1), owner->agent.get(),
                   owner->images, 7, &owner->runtime, nullptr, &error);
  if (opened == 1) {
    // What an opened item promises the loader: a frame of a size an image takes.
    if (player->frameDesc.Width <= 0 || player->frameDesc.Height <= 0 ||
        player->frameDesc.Width > 16384 || player->frameDesc.Height > 16384) {
      std::abort();
    }
  } else if (error == 0) {
    std::abort();  // a refusal names its cause
  }
  player->CloseMedia();
}

}  // namespace

// The media frameworks load plugins for a file and unload some of them again, with allocations
// of theirs still held: once a plugin is gone the leak check cannot tell those from the players'
// own, so this target checks crashes, hangs and bounds only. The players' own leaks are checked
// by their tests in the sanitizer build.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the process's life: the libvlc instance stays loaded (its release unloads plugins
  // whose allocations the leak check could no longer place), as a file loader keeps it.
  static Owner* const owner = new Owner();
  static rte::CLWOSS_DSH_Video* const pipelinePlayer = new rte::CLWOSS_DSH_Video();
  static rte::CLWOSS_VLC_Video* const vlcPlayer = new rte::CLWOSS_VLC_Video();
  const WidePath path(lw::fuzz::InputFilePath(data, size));
  OpenAndClose(pipelinePlayer, owner, path);
  OpenAndClose(vlcPlayer, owner, path);
  return 0;
}
