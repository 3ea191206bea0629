#pragma once
// The video player CLWOSS_VLC_Video (player type 2): libvlc decodes a file into buffers the
// player lends it through its video callbacks, and the player publishes each finished buffer to
// the loader's image target: into the own image data set by exchanging planes (the data set's
// previous plane is lent again), or into the content cache. Nothing is shown in a libvlc window.
//
// LockFrame and UnlockFrame run on libvlc's threads; the frame lock serialises them against each
// other and against SetFrameIndex and CloseMedia on the loader's thread. Stopping the media
// player (CloseMedia) returns once libvlc's threads have let go of every buffer.
#include <cstdint>
#include <string>

#include "core/input/stream_player.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/events.h"

typedef struct libvlc_instance_t libvlc_instance_t;
typedef struct libvlc_media_player_t libvlc_media_player_t;
typedef struct libvlc_event_manager_t libvlc_event_manager_t;
typedef struct libvlc_media_t libvlc_media_t;

namespace LWRunTimeEnvironement {

struct SLWVlcVideoTrack {
  int32_t id = -1;
  int32_t index = -1;
  int32_t codec = 0;
  char language[32] = {};
  int32_t width = 0;
  int32_t height = 0;
  int64_t frameTime = 0;  // 100 ns
};

struct SLWVlcAudioTrack {
  int32_t id = -1;
  int32_t index = -1;
  int32_t codec = 0;
  char language[32] = {};
  int32_t channels = 0;
  int32_t rate = 0;
};

struct SLWVlcTextTrack {
  int32_t id = -1;
  int32_t index = -1;
  int32_t codec = 0;
  char language[32] = {};
  char encoding[32] = {};
};

class CLWOSS_VLC_Video;

// Handed to libvlc as the opaque pointer of every callback.
struct SLWVlcCallbackRecord {
  lw::SLWImage* freePool = nullptr;
  lw::SLWImage* lentPool = nullptr;
  lw::SLWWaitEvent* frameLock = nullptr;
  CLWOSS_VLC_Video* player = nullptr;
  uint32_t lockTimeout = 0xFFFFFFFFu;
};

// The frame time (100 ns) of a rate num/den: exact in integers for the denominators 10^7 and
// 1000 and the numerator 1, else 10^7 x den / num; 0 for a numerator of 0.
int64_t VlcFrameTime(uint32_t numerator, uint32_t denominator);
// The chroma and pixel format an iVideoFormat value asks for.
void VlcVideoFormat(int32_t option, char chroma[5], int32_t* pixelFormat);
// The argument line of the libvlc instance: the fixed arguments and the extra option text.
std::string VlcArgumentLine(const char* extra);

class CLWOSS_VLC_Video : public CLWOSS_ImgStreamRenderer_Super {
 public:
  lw::SLWWaitEvent frameLock;
  SLWVlcCallbackRecord callbacks;
  bool instanceCreated = false;
  libvlc_instance_t* instance = nullptr;
  libvlc_media_player_t* mediaPlayer = nullptr;
  libvlc_event_manager_t* eventManager = nullptr;
  libvlc_media_t* media = nullptr;
  char16_t path[260] = {};
  lw::SLWArray<SLWVlcVideoTrack> videoTracks;
  lw::SLWArray<SLWVlcAudioTrack> audioTracks;
  lw::SLWArray<SLWVlcTextTrack> textTracks;
  lw::SLWImage freePool;
  lw::SLWImage lentPool;
  // The number of libvlc instances this process made (one per player, kept across Opens).
  static int32_t instancesMade;

  CLWOSS_VLC_Video();
  ~CLWOSS_VLC_Video() override;

  void Reset() override;
  // path: the file's wide text. Errors 5, 7, 9, 13, 20, 37, 40, 75, 104.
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
  int SetVolume(double volume) override;
  int SetAudioTrack(int32_t index) override;
  int32_t GetVideoTrackCount() override;
  int32_t GetAudioTrackCount() override;
  int32_t GetTextTrackCount() override;
  void ReadFrameState(int32_t* width, int32_t* height, int64_t* index) override;

  // The frame index of the relative position x under the frame lock (position-set flag). 0 with
  // error 13 for x outside [0, 1] or no frame time; else 1, err 0, 104 (lock timed out) or 20.
  int SetFrameIndex(double x, int* err = nullptr);

  // libvlc's callbacks (opaque: the callback record).
  static void* LockFrame(void* opaque, void** planes);
  static void UnlockFrame(void* opaque, void* picture, void* const* planes);
  static void DisplayFrame(void* opaque, void* picture);

 private:
  int CreateInstance();
  // The media of the path, parsed, its duration and tracks: error number, 0.
  int OpenMedia(const char* utf8Path, int64_t* milliseconds);
  void ReadTracks();
  // Frame descriptor and pools for the first video track: error number, 0.
  int PrepareFrames(char chroma[5]);
  void Publish(lw::SLWImageBuffer* buffer);
  // A buffer back into the first empty place of the free pool (freed when there is no room).
  void GiveBack(lw::SLWImageBuffer* buffer);
  void FreePools();
  // The scratch plane libvlc decodes into when no buffer can be lent (its picture is dropped).
  lw::SLWImageBuffer* scratch_ = nullptr;
  lw::SLWImage exchange_;  // plane 0 of a frame on its way into the data set
};

}  // namespace LWRunTimeEnvironement
