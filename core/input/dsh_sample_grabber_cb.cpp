#include "core/input/dsh_sample_grabber_cb.h"

#include <gst/gst.h>

#include <new>

#include "core/input/dsh_video_player.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kFrameLockTimeout = 2;  // ms, the target's hold on the streaming thread
constexpr double kLastFrameMargin = 0.04;  // s

}  // namespace

lwos::HRESULT ILWOSS_DSH_SampleGrabberCB::Create(CLWOSS_DSH_Video* player,
                                                 ILWOSS_DSH_SampleGrabberCB** result) {
  if (result == nullptr) return lwos::E_INVALIDARG;
  *result = nullptr;
  if (player == nullptr) return lwos::E_INVALIDARG;
  auto* made = new (std::nothrow) ILWOSS_DSH_SampleGrabberCB(player);
  if (made == nullptr) return lwos::E_OUTOFMEMORY;
  made->AddRef();
  *result = made;
  return lwos::S_OK;
}

lwos::HRESULT ILWOSS_DSH_SampleGrabberCB::QueryInterface(lwos::REFIID id, void** object) {
  if (object == nullptr) return lwos::E_INVALIDARG;
  if (lwos::IsEqualGUID(id, lwos::IID_IUnknown) || lwos::IsEqualGUID(id, IID_ISampleGrabberCB)) {
    *object = static_cast<ISampleGrabberCB*>(this);
    AddRef();
    return lwos::S_OK;
  }
  *object = nullptr;
  return lwos::E_NOINTERFACE;
}

uint32_t ILWOSS_DSH_SampleGrabberCB::AddRef() {
  return static_cast<uint32_t>(refs.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t ILWOSS_DSH_SampleGrabberCB::Release() {
  const int32_t left = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return static_cast<uint32_t>(left);
}

lwos::HRESULT ILWOSS_DSH_SampleGrabberCB::SampleCB(double sampleTime, GstSample* sample) {
  CLWOSS_DSH_Video& video = *player;
  // The whole publication is one hand-over: the loader's thread sees the frame, its index and
  // timing together or not at all.
  CLWOSS_DSH_Video::StateHold hold(video.stateLock);
  int64_t arrival = 0;
  video.stopwatch.Read(&arrival);
  video.AdvanceFrameIndex();
  if (video.agent == nullptr) return lwos::S_FALSE;
  const bool last = video.durationSeconds - sampleTime - video.frameTimeSeconds < kLastFrameMargin;
  GstBuffer* buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
  GstMapInfo map;
  if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    video.PostEnd();
    return lwos::S_FALSE;
  }
  int code = 1;
  if (map.size >= static_cast<gsize>(video.frameDesc.BytPerBm)) {
    code = video.targetIsCache
               ? video.PublishToCache(&video.frameDesc, map.data, arrival, kFrameLockTimeout)
               : video.PublishByConversion(&video.frameDesc, map.data, kFrameLockTimeout);
  }
  gst_buffer_unmap(buffer, &map);
  // A reader (the presenter's correction) may hold the data set through the moment a frame
  // arrives: that frame is dropped and the video goes on, so only a frame that cannot be
  // written at all ends the item.
  if (code == kPublishHoldRefused) {
    if (last) video.PostEnd();
    return lwos::S_OK;
  }
  if (code != 0) {
    video.PostEnd();
    return lwos::S_FALSE;
  }
  video.AfterPublish(!last);
  if (last) video.PostEnd();
  int64_t now = 0;
  video.stopwatch.Read(&now);
  video.decodeTime = now - arrival;
  return lwos::S_OK;
}

lwos::HRESULT ILWOSS_DSH_SampleGrabberCB::BufferCB(double, uint8_t*, int32_t) {
  return lwos::S_OK;
}

}  // namespace LWRunTimeEnvironement
