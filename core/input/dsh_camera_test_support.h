#pragma once
// What the camera's capture tests share: a camera over a graph record on the device of a path,
// torn down with the graph and its capture back-end, and the small rig they capture from.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/input/dsh_camera.h"
#include "platform/rig/virtual_rig.h"

namespace LWRunTimeEnvironement::testing {

// The default rig with a 160 x 120 camera at 60 frames per second.
inline lwos::rig::RigModel SmallRig() {
  lwos::rig::RigModel model = lwos::rig::DefaultRig();
  model.camera.intrinsics.width = 160;
  model.camera.intrinsics.height = 120;
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 140;
  model.camera.fps = 60;
  return model;
}

template <typename Base = ::testing::Test>
class CameraOnDevice : public Base {
 protected:
  // The graph record and the description of the device at path, with kind and bus.
  void Prepare(const std::u16string& path, std::shared_ptr<lwos::capture::CaptureBackend> backend) {
    backend_ = std::move(backend);
    lwos::capture::RegisterCaptureBackend(backend_);
    ASSERT_EQ(CreateGraph(&graph, nullptr), 1);
    std::copy(path.begin(), path.end(), desc.path);
    lw::ParseDevicePath(desc.path, &desc.kind, &desc.bus);
  }
  void TearDown() override {
    camera.Teardown();
    UnrefGraph(&graph);
    if (backend_) lwos::capture::UnregisterCaptureBackend(backend_.get());
    Base::TearDown();
  }
  // BuildGraph with these options for that agent; a success leaves no error.
  int Build(lw::SLWExtDSHInputDevInitParam options = {}) {
    int err = -1;
    const int built = camera.BuildGraph(&desc, &err, &graph, &options, owner);
    if (built == 1) {
      EXPECT_EQ(err, 0);
    }
    return built;
  }

  SLWDSHGraph graph;
  lw::SLWCameraDeviceDesc desc;
  CLWHWS_DSH_Camera camera;
  CLWAgent* owner = nullptr;  // the agent the camera posts to

 private:
  std::shared_ptr<lwos::capture::CaptureBackend> backend_;
};

}  // namespace LWRunTimeEnvironement::testing
