#include "platform/rig/rig_activation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "platform/capture/capture_device.h"
#include "platform/rig/rig_camera.h"
#include "platform/rig/rig_file.h"

namespace lwos::rig {
namespace {

struct Active {
  std::mutex mutex;
  std::shared_ptr<VirtualRig> rig;
  std::shared_ptr<RigCameraBackend> camera;
};

// Constant-initialised, so that no first use allocates: the core library's unload asks for it
// even when no rig was ever active, and what it allocated then would be left behind. Never
// destroyed: the unload's release (DeactivateRig) runs among the exit handlers in an order the
// library's files do not fix, and it must not find the rig's records already destroyed.
union ActiveStorage {
  Active value;
  constexpr ActiveStorage() : value() {}
  ~ActiveStorage() {}
};
constinit ActiveStorage theActive;

Active& TheActive() {
  return theActive.value;
}

}  // namespace

void ActivateRig(std::shared_ptr<VirtualRig> rig) {
  DeactivateRig();
  if (rig == nullptr) return;
  std::shared_ptr<RigCameraBackend> camera(new RigCameraBackend(rig));
  {
    Active& a = TheActive();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.rig = rig;
    a.camera = camera;
  }
  display::SetDisplayBackend(MakeRigDisplays(rig));
  capture::RegisterCaptureBackend(camera);
}

void DeactivateRig() {
  std::shared_ptr<RigCameraBackend> camera;
  {
    Active& a = TheActive();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (a.rig == nullptr) return;
    a.rig.reset();
    camera = std::move(a.camera);
  }
  display::SetDisplayBackend(nullptr);
  capture::UnregisterCaptureBackend(camera.get());
  camera->RemoveCamera();
}

std::shared_ptr<VirtualRig> ActiveRig() {
  Active& a = TheActive();
  std::lock_guard<std::mutex> lock(a.mutex);
  return a.rig;
}

bool RigModelOfSetting(const std::string& setting, RigModel* model, std::string* error) {
  if (setting == "default") {
    *model = DefaultRig();
    return true;
  }
  return LoadRigFile(setting, model, error);
}

bool RigShareOfSettings(const char* share, const char* serves, size_t count,
                        std::shared_ptr<RigFrameShare>* result, std::string* error) {
  result->reset();
  if (share == nullptr || *share == '\0') return true;
  struct stat st {};
  if (::stat(share, &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error != nullptr) *error = std::string("LW_RIG_SHARE: not a directory: ") + share;
    return false;
  }
  std::vector<bool> served(count, true);
  if (serves != nullptr && !ParseServedProjectors(serves, count, &served)) {
    if (error != nullptr) {
      *error = std::string("LW_RIG_SERVES: not a list of the rig's projectors: ") + serves;
    }
    return false;
  }
  *result = std::make_shared<RigFrameShare>(share, std::move(served));
  return true;
}

bool ActivateRigFromEnvironment(std::string* error) {
  const char* value = std::getenv("LW_RIG");
  if (value == nullptr || *value == '\0') return true;
  RigModel model;
  if (!RigModelOfSetting(value, &model, error)) return false;
  std::shared_ptr<RigFrameShare> share;
  if (!RigShareOfSettings(std::getenv("LW_RIG_SHARE"), std::getenv("LW_RIG_SERVES"),
                          model.projectors.size(), &share, error)) {
    return false;
  }
  std::shared_ptr<VirtualRig> rig = VirtualRig::Create(model, error);
  if (rig == nullptr) return false;
  rig->ShareFrames(std::move(share));
  ActivateRig(std::move(rig));
  return true;
}

}  // namespace lwos::rig
