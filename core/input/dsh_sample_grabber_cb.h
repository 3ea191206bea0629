#pragma once
// The grabber's callback object: the COM object through which every frame of the video player's
// pipeline reaches the player. The grabber (the pipeline's application sink) holds a reference
// for as long as it stands and hands each sample to SampleCB on the streaming thread; the object
// ends with the sink's release of that reference, when the pipeline is taken down.
#include <atomic>
#include <cstdint>

#include "platform/os/com.h"

typedef struct _GstSample GstSample;

namespace LWRunTimeEnvironement {

class CLWOSS_DSH_Video;

inline constexpr lwos::IID IID_ISampleGrabberCB = {
    0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};

// What a grabber calls: SampleCB with each sample (sample mode), BufferCB with a copy of its
// bytes (buffer mode, which the player does not use).
struct ISampleGrabberCB : lwos::IUnknown {
  virtual lwos::HRESULT SampleCB(double sampleTime, GstSample* sample) = 0;
  virtual lwos::HRESULT BufferCB(double sampleTime, uint8_t* buffer, int32_t length) = 0;

 protected:
  ~ISampleGrabberCB() = default;
};

class ILWOSS_DSH_SampleGrabberCB final : public ISampleGrabberCB {
 public:
  // The new object with one reference, the caller's: E_INVALIDARG without a player or a result
  // pointer, E_OUTOFMEMORY when no memory is left (the result then null).
  static lwos::HRESULT Create(CLWOSS_DSH_Video* player, ILWOSS_DSH_SampleGrabberCB** result);

  // Itself with a reference for IUnknown and ISampleGrabberCB; E_NOINTERFACE (null) for any
  // other id, E_INVALIDARG for a null result pointer.
  lwos::HRESULT QueryInterface(lwos::REFIID id, void** object) override;
  // The count left; the object deletes itself when it reaches 0.
  uint32_t AddRef() override;
  uint32_t Release() override;
  // One frame (sample time in seconds, on the streaming thread) converted into the player's
  // image target or handed to the content cache: S_OK after a published frame, S_FALSE
  // otherwise. A frame that cannot be handed over ends the item (message 52).
  lwos::HRESULT SampleCB(double sampleTime, GstSample* sample) override;
  lwos::HRESULT BufferCB(double sampleTime, uint8_t* buffer, int32_t length) override;

 private:
  explicit ILWOSS_DSH_SampleGrabberCB(CLWOSS_DSH_Video* owner) : player(owner) {}
  virtual ~ILWOSS_DSH_SampleGrabberCB() = default;

  CLWOSS_DSH_Video* player;
  std::atomic<int32_t> refs{0};
};

}  // namespace LWRunTimeEnvironement
