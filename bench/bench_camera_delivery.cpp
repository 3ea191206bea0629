// One 1920 x 1080 camera frame delivered by the grabber's callback into the camera agent's own
// image (the data set taken exclusively, the bottom-up frame turned top-down into the current
// plane, released with notification), against a plain copy of the frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_agent.h"
#include "bench/bench_ratio.h"
#include "core/agents/agent.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/dsh_camera.h"
#include "platform/rig/rig_camera.h"
#include "platform/rig/virtual_rig.h"

namespace {

using namespace LWRunTimeEnvironement;

constexpr uint32_t kTimeout = 10000;

using lwbench::BenchAgent;

// The camera built on the rig's 1920 x 1080 camera, its stream stopped, so that the benchmark
// alone calls the grabber's callback.
struct Delivery {
  lw::SLWCoreRuntime core;
  std::shared_ptr<lwos::rig::VirtualRig> rig;
  std::shared_ptr<lwos::rig::RigCameraBackend> backend;
  BenchAgent owner;
  CLWDS_DSHCamera image;
  SLWDSHGraph graph;
  lw::SLWCameraDeviceDesc desc;
  CLWHWS_DSH_Camera camera;
  std::vector<uint8_t> frame;

  ~Delivery() {
    camera.Teardown();
    UnrefGraph(&graph);
    if (backend) lwos::capture::UnregisterCaptureBackend(backend.get());
  }

  bool Build() {
    lwos::rig::RigModel model = lwos::rig::DefaultRig();
    model.camera.intrinsics.width = 1920;
    model.camera.intrinsics.height = 1080;
    std::string error;
    rig = lwos::rig::VirtualRig::Create(model, &error);
    if (rig == nullptr) return false;
    backend = std::make_shared<lwos::rig::RigCameraBackend>(rig);
    lwos::capture::RegisterCaptureBackend(backend);
    CLWAgentCreateParam agentParam;
    agentParam.SetName("CAMERA");
    agentParam.entityId = 1;
    agentParam.core = &core;
    agentParam.timeout = kTimeout;
    owner.role = kRoleInterfaceAgent;
    if (owner.Create(&agentParam) != 1 || owner.Start(nullptr) != 1) return false;
    CLWDataSetCreateParam param;
    param.SetName("CAMERA");
    param.entityId = 2;
    param.core = &core;
    param.timeout = kTimeout;
    param.pOwner = &owner;
    if (image.Create(&param) != 1 || image.Start(nullptr) != 1) return false;
    if (CreateGraph(&graph, nullptr) != 1) return false;
    const std::u16string path = lwos::rig::RigCameraPath();
    std::copy(path.begin(), path.end(), desc.path);
    lw::ParseDevicePath(desc.path, &desc.kind, &desc.bus);
    desc.index = 0;
    int err = 0;
    lw::SLWExtDSHInputDevInitParam options;
    if (camera.BuildGraph(&desc, &err, &graph, &options, &owner) != 1) return false;
    // The agent's own image: top-down, one plane.
    lw::SLWImageDesc target = camera.sourceDesc;
    target.tOrientate = 0;
    target.tDesired = 1;
    {
      SLWDataSetHold hold(&image, true, &owner, kTimeout);
      if (image.WriteLocked(&owner, kChannelImageDescriptor, &target) != 1) return false;
    }
    if (camera.StartCapture(&image, &image, kTimeout, 0) != 1) return false;
    camera.Stop();
    frame.assign(static_cast<size_t>(camera.sourceDesc.BytPerBm), 0);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    return true;
  }
};

void BM_CameraDelivery_ours(benchmark::State& state) {
  Delivery delivery;
  if (!delivery.Build()) {
    state.SkipWithError("camera not built");
    return;
  }
  for (auto _ : state) {
    // A one-plane burst ends with each frame: the next one starts it again.
    delivery.camera.capturing = 1;
    delivery.camera.SampleCB(0, delivery.frame.data(), delivery.frame.size());
  }
  if (delivery.camera.FrameCount() != static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("frames not delivered");
  }
}
BENCHMARK(BM_CameraDelivery_ours)->Name("CameraDelivery/ours")->Unit(benchmark::kMicrosecond);

void BM_CameraDelivery_ref(benchmark::State& state) {
  const size_t size = static_cast<size_t>(1920) * 3 * 1080;
  std::vector<uint8_t> frame(size, 7);
  std::vector<uint8_t> out(size);
  for (auto _ : state) {
    std::memcpy(out.data(), frame.data(), size);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CameraDelivery_ref)->Name("CameraDelivery/ref")->Unit(benchmark::kMicrosecond);

}  // namespace

LW_BENCHMARK_MAIN();
