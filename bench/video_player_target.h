#pragma once
// The image data set a video player writes into in the benchmarks, owned by a thread-less agent:
// the player's messages wait in the owner's queue, nobody reads them.
#include "core/agents/agent.h"
#include "core/agents/create_params.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/image_source_data_sets.h"

namespace lwbench {

class PlayerOwner : public LWRunTimeEnvironement::CLWAgent {
 public:
  PlayerOwner() {
    role = LWRunTimeEnvironement::kRoleInterfaceAgent;
    type = 8;
  }
};

struct PlayerTarget {
  lw::SLWCoreRuntime core;
  PlayerOwner owner;
  // The owner's link keeps it.
  LWRunTimeEnvironement::CLWDS_FileLoader* images = new LWRunTimeEnvironement::CLWDS_FileLoader();
  bool Build() {
    using namespace LWRunTimeEnvironement;
    CLWAgentCreateParam param;
    param.core = &core;
    param.timeout = 5000;
    param.SetName("IA_FILE_LOADER_0");
    core.frontend.NewEntityId(&param.entityId, 5000);
    if (owner.Create(&param) != 1) return false;
    CLWDataSetCreateParam dsParam;
    int error = 0;
    if (CLWAgent::InitDataSetParam("IA_FILE_LOADER_0", &dsParam, &owner) != 1 ||
        images->Create(&dsParam) != 1 ||
        owner.links.Connect(&error, images, nullptr, kLinkPlain) != 1) {
      return false;
    }
    owner.lifeState = kLifeCreated;
    if (owner.Start(&error) != 1) return false;
    owner.lifeState = kLifeStarted;
    return owner.links.ActivateLinks(&error) == 1;
  }
  // The player opened on the file at path (a wide path of 260 characters) into the images, and
  // started.
  template <class Player>
  bool Play(Player* player, char16_t* path) {
    int error = 0;
    return player->Open(path, reinterpret_cast<lwos::HINSTANCE>(1), &owner, images, 1, &core,
                        nullptr, &error) == 1 &&
           player->Play() == 1;
  }
};

}  // namespace lwbench
