#pragma once
// The video player CLWOSS_DSH_Video (player type 1): a media pipeline that the platform builds
// for the file (a playbin) with an application sink in the video path, which takes every frame
// as 24-bit BGR. The pipeline's clock paces the frames; each reaches the player on the
// pipeline's streaming thread through the sink's callback object (ILWOSS_DSH_SampleGrabberCB)
// and is converted into the loader's own image data set or handed to the content cache. No
// video window is shown. Positions are kept in 100 ns units.
//
// The callback object publishes under the base's state lock, which the loader's thread takes for
// the frame index, the pending changes, the play parameters and the timing; it never holds it while
// it waits for the pipeline (state changes, seeks and queries). Taking the pipeline down
// (CloseMedia) waits for the streaming threads, so no frame arrives after it.
#include <atomic>
#include <cstdint>

#include "core/input/stream_player.h"

typedef struct _GstElement GstElement;

namespace LWRunTimeEnvironement {

class ILWOSS_DSH_SampleGrabberCB;

// The audio path's values of the original interface: volume in hundredths of a decibel (0 full,
// -10000 silence) and balance in hundredths of a decibel of the other side (-10000..10000).
int32_t DshVolumeValue(double level);
int32_t DshBalanceValue(double balance);
// The linear volume and the panorama (-1..1) that stand for those values.
double DshLinearVolume(int32_t hundredthsDb);
double DshPanorama(int32_t hundredthsDb);

class CLWOSS_DSH_Video : public CLWOSS_ImgStreamRenderer_Super {
 public:
  bool comInitialised = false;        // the media framework is started (once per process)
  lwos::HWND notifyWindow = nullptr;  // no window is made: the end is found from sample times
  char16_t path[260] = {};
  GstElement* graph = nullptr;    // the playbin
  GstElement* grabber = nullptr;  // its video sink, owned by the graph
  // The sink's callback object, which the sink holds (and releases with the graph).
  ILWOSS_DSH_SampleGrabberCB* grabberCallback = nullptr;
  GstElement* panorama = nullptr;  // its audio filter, owned by the graph
  // The audio renderers: the pipeline's audio streams; the audio tracks index them.
  int32_t audioRenderers = 0;
  // The values last handed to the audio path.
  int32_t putVolume = 0;
  int32_t putBalance = 0;
  // Message 52 went out for the current run (the last sample, the end or an error of the
  // pipeline): each end of an item is told once.
  std::atomic<bool> endPosted{false};
  // The pipeline reported an error (a file that cannot be played ends the wait for its first
  // frame at once).
  std::atomic<bool> graphError{false};

  CLWOSS_DSH_Video();
  ~CLWOSS_DSH_Video() override;

  void Reset() override;
  // path: the file's wide text. Errors 5, 37, 48 (and 75 for a path without UTF-8 form).
  int Open(const void* path, lwos::HINSTANCE instance, CLWAgent* owner, CLWDataSet* targetDataSet,
           int32_t item, lw::SLWCoreRuntime* coreObject, const lw::SLWPlayParams* params,
           int* err) override;
  void Close() override;
  void CloseMedia() override;
  int Play() override;
  int Stop() override;
  int Pause() override;
  double GetPosition() override;
  int SetPosition(double x, bool recompute) override;
  double GetVolume() override { return playParams.currAudioLevel; }
  int SetVolume(double volume) override;
  double GetBalance() override;
  int SetBalance(double balance) override;
  int SetAudioTrack(int32_t index) override;
  int32_t GetAudioTrackCount() override;

 private:
  friend class ILWOSS_DSH_SampleGrabberCB;  // publishes the frames, ends the item

  // Builds the pipeline for the file and waits until it is ready: error number, 0.
  int BuildGraph(const char* utf8Path);
  // Frame descriptor and frame time from the grabber's negotiated format: error number, 0.
  int ReadConnectedFormat();
  // The pipeline's duration in 100 ns units (1 s when it cannot tell).
  int64_t ReadDuration();
  // Moves the pipeline to a state and waits for it as the original graph's polls did: 1 reached,
  // 0 refused, -1 still changing after the polls.
  int ChangeState(int target);
  void PostEnd();
  static void OnBusMessage(void* message, void* player);
};

}  // namespace LWRunTimeEnvironement
