/*
 * Plays a video file through libvlc and publishes its decoded pictures into the image data set or
 * the content cache. Open creates the libvlc instance when there is none, parses the media, reads
 * its tracks, makes the buffers and registers the frame callbacks. For each picture LockFrame
 * moves a buffer from the free pool to the lent pool, libvlc decodes into it, and UnlockFrame
 * takes it out again for Publish, which puts a buffer back into the free pool. The frame lock
 * guards the pools and the frame index; the state lock may be taken inside it, not the other way
 * round.
 */
#include "core/input/vlc_video_player.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/formats/command_line.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

// The fixed arguments: no window, no interface, no sound output, decoding in software.
constexpr const char* kFixedArguments = "--no-xlib --intf=dummy --no-audio --avcodec-hw=none";
constexpr size_t kMaxExtraArguments = 2048;
constexpr size_t kMaxArgumentLine = 3072;
constexpr size_t kMaxUtf8Path = 260;
constexpr uint32_t kCacheTimeout = 2;  // ms; the decoding thread never waits long for a reader
// Publishing into the own data set gives the hold no time to wait; a picture whose hold is refused
// is dropped and its buffer reused.
constexpr uint32_t kOwnSetTimeout = 0;
constexpr uint32_t kPoolFreeTimeout = 1000;
// Limits libvlc's own parse; OpenMedia waits one second longer so that the event of a timed-out
// parse can still arrive.
constexpr int kParseTimeout = 10000;  // ms

// Also used for success, with number 0, so that err is written on each way out that goes through
// here.
int Fail(int* err, int number, int result) {
  if (err != nullptr) *err = number;
  return result;
}

// At most 31 bytes are copied into the cleared field, so the last one stays 0 and longer text is
// cut. Null gives an empty field.
void CopyLanguage(char (&field)[32], const char* text) {
  std::memset(field, 0, sizeof field);
  if (text != nullptr) std::strncpy(field, text, sizeof field - 1);
}

// Waits for the end of a media's parse, which libvlc reports on a thread of its own.
struct ParseWait {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;

  static void OnParsed(const libvlc_event_t*, void* opaque) {
    auto* wait = static_cast<ParseWait*>(opaque);
    {
      // The flag is set under the mutex so that the waiter cannot miss it between testing it and
      // going to sleep.
      std::lock_guard<std::mutex> lock(wait->mutex);
      wait->finished = true;
    }
    wait->done.notify_all();
  }
};

// Serves both the end and an error of playback, so a failed item ends like a finished one. It runs
// inside a libvlc event, from which libvlc must not be called back, and therefore only posts a
// message.
void OnPlayerEvent(const libvlc_event_t*, void* opaque) {
  auto* player = static_cast<CLWOSS_VLC_Video*>(opaque);
  player->PostToAgent(kMsgEndOfItem, player->itemId);
}

// The first empty place of a pool's list, or a new one at its end: 1, 0 without room.
int PutIntoPool(lw::SLWImage* pool, lw::SLWImageBuffer* buffer) {
  // Empty places are filled first, so the list grows only when each place is taken and not with
  // each picture.
  for (int32_t i = 0; i < pool->planes.count; ++i) {
    if (pool->planes.data[i] == nullptr) {
      pool->planes.data[i] = buffer;
      return 1;
    }
  }
  return pool->planes.PushBack(buffer);
}

// Leaves an empty place and hands the buffer to the caller without freeing it. False means that
// the pool does not hold this buffer.
bool TakeFromPool(lw::SLWImage* pool, lw::SLWImageBuffer* buffer) {
  for (int32_t i = 0; i < pool->planes.count; ++i) {
    if (pool->planes.data[i] == buffer) {
      pool->planes.data[i] = nullptr;
      return true;
    }
  }
  return false;
}

lw::SLWImageBuffer* TakeFirst(lw::SLWImage* pool) {
  for (int32_t i = 0; i < pool->planes.count; ++i) {
    if (pool->planes.data[i] != nullptr) {
      lw::SLWImageBuffer* buffer = pool->planes.data[i];
      pool->planes.data[i] = nullptr;
      return buffer;
    }
  }
  return nullptr;
}

// Deletes the buffers themselves, so libvlc must no longer be decoding into one of them.
void EmptyPool(lw::SLWImage* pool) {
  for (int32_t i = 0; i < pool->planes.count; ++i) {
    lw::SLWImageBuffer::Delete(pool->planes.data[i]);
    pool->planes.data[i] = nullptr;
  }
  pool->planes.Reserve(0, false);
}

// Gives null on failure instead of throwing. LockFrame calls this from a libvlc callback, and an
// exception must not pass through C code.
lw::SLWImageBuffer* NewBuffer(const lw::SLWImageDesc& desc) {
  auto* buffer = new (std::nothrow) lw::SLWImageBuffer();
  if (buffer == nullptr) return nullptr;
  if (lw::SLWImageBuffer::Alloc(buffer, static_cast<uint32_t>(desc.BytPerBm), desc.Height, 1) !=
      1) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

}  // namespace

// Counts the instances created so far; releasing one does not lower it.
int32_t CLWOSS_VLC_Video::instancesMade = 0;

// Turns a frame rate given as a fraction into 100 ns per frame. The first cases stay in whole
// numbers: 25/1 gives 400000 and 1000/40 gives 400000 as well. The general case cuts the fraction
// off: 30000/1001 gives 333666. A result of 0 makes Open refuse the video.
int64_t VlcFrameTime(uint32_t numerator, uint32_t denominator) {
  if (numerator == 0) return 0;
  if (numerator == 10000000u) return denominator;
  if (numerator == 1000u) return int64_t{denominator} * 10000;
  if (denominator == 1u) return 10000000 / int64_t{numerator};
  return static_cast<int64_t>(1e7 * denominator / numerator);
}

// The two names must describe the same layout: libvlc writes pictures in chroma, while the buffers
// and their line length are sized from pixelFormat. Options other than 1 to 3 give 32-bit colour.
void VlcVideoFormat(int32_t option, char chroma[5], int32_t* pixelFormat) {
  const char* name = "RV32";
  *pixelFormat = lw::LW_PF_BGRA32;
  if (option == 1) {
    name = "RV16";
    *pixelFormat = lw::LW_PF_RGB565;
  } else if (option == 2) {
    name = "GREY";
    *pixelFormat = lw::LW_PF_GREY8;
  } else if (option == 3) {
    name = "UYVY";
    *pixelFormat = lw::LW_PF_UYVY;
  }
  // Five bytes take the terminating zero along.
  std::memcpy(chroma, name, 5);
}

std::string VlcArgumentLine(const char* extra) {
  std::string line = kFixedArguments;
  // The bounded length keeps the read within the limit even when the text has no terminator there.
  const size_t extraLength = extra != nullptr ? strnlen(extra, kMaxExtraArguments) : 0;
  if (extraLength > 0) {
    line.push_back(' ');
    line.append(extra, extraLength);
  }
  if (line.size() > kMaxArgumentLine) line.resize(kMaxArgumentLine);
  return line;
}

// The callback record holds pointers into this object, and libvlc later gets the record's address,
// so the object must stay in place while it plays.
CLWOSS_VLC_Video::CLWOSS_VLC_Video() : CLWOSS_ImgStreamRenderer_Super(kPlayerVlc) {
  CLWOSS_VLC_Video::Reset();
  frameLock.Init(nullptr);
  videoTracks.Init();
  audioTracks.Init();
  textTracks.Init();
  callbacks.freePool = &freePool;
  callbacks.lentPool = &lentPool;
  callbacks.frameLock = &frameLock;
  callbacks.player = this;
}

CLWOSS_VLC_Video::~CLWOSS_VLC_Video() {
  CLWOSS_VLC_Video::Close();
  // CloseMedia skips the pools when it does not get the frame lock in time, so they are freed here
  // once more. The lock is closed last because Close still waits for it.
  FreePools();
  frameLock.Close();
}

// Only forgets the libvlc handles. Close has to release them first, or they would be lost.
void CLWOSS_VLC_Video::Reset() {
  CLWOSS_ImgStreamRenderer_Super::Reset();
  instanceCreated = false;
  instance = nullptr;
  mediaPlayer = nullptr;
  eventManager = nullptr;
  media = nullptr;
  std::memset(path, 0, sizeof path);
}

int CLWOSS_VLC_Video::CreateInstance() {
  std::vector<std::string> arguments;
  lw::SplitCommandLine(VlcArgumentLine(lw::GlobalVlcExtraArgs), &arguments);
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  // The pointers refer to the strings in arguments, which must not change or go away before
  // libvlc_new returns.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
  if (instance == nullptr) return 37;
  // Set at once, so that Close releases the instance even when one of the following steps fails.
  instanceCreated = true;
  ++instancesMade;
  mediaPlayer = libvlc_media_player_new(instance);
  if (mediaPlayer == nullptr) return 37;
  eventManager = libvlc_media_player_event_manager(mediaPlayer);
  if (eventManager == nullptr ||
      libvlc_event_attach(eventManager, libvlc_MediaPlayerEndReached, &OnPlayerEvent, this) != 0 ||
      libvlc_event_attach(eventManager, libvlc_MediaPlayerEncounteredError, &OnPlayerEvent, this) !=
          0) {
    return 37;
  }
  return 0;
}

// Makes libvlc's asynchronous parse look synchronous: it attaches an event, starts the parse and
// waits for the signal. A parse that fails or takes too long is not reported here; Open notices it
// when the duration is not above 0.
int CLWOSS_VLC_Video::OpenMedia(const char* utf8Path, int64_t* milliseconds) {
  media = libvlc_media_new_path(instance, utf8Path);
  if (media == nullptr) return 37;
  if (libvlc_media_get_parsed_status(media) != libvlc_media_parsed_status_done) {
    ParseWait wait;
    libvlc_event_manager_t* mediaEvents = libvlc_media_event_manager(media);
    if (mediaEvents != nullptr && libvlc_event_attach(mediaEvents, libvlc_MediaParsedChanged,
                                                      &ParseWait::OnParsed, &wait) == 0) {
      if (libvlc_media_parse_with_options(media, libvlc_media_parse_local, kParseTimeout) == 0) {
        std::unique_lock<std::mutex> lock(wait.mutex);
        // Testing the flag covers a parse that ended before the wait began, as well as a spurious
        // wake-up.
        wait.done.wait_for(lock, std::chrono::milliseconds(kParseTimeout + 1000),
                           [&] { return wait.finished; });
      }
      libvlc_event_detach(mediaEvents, libvlc_MediaParsedChanged, &ParseWait::OnParsed, &wait);
      // A parse that outlived the wait must not signal the waiter after it is gone.
      libvlc_media_parse_stop(media);
    }
  }
  *milliseconds = libvlc_media_get_duration(media);
  return 0;
}

// Sorts libvlc's tracks into three lists. The index counts tracks of all types together, whereas
// id is what libvlc expects when a track is selected. Texts are copied because the track array is
// released at the end.
void CLWOSS_VLC_Video::ReadTracks() {
  libvlc_media_track_t** tracks = nullptr;
  const unsigned count = libvlc_media_tracks_get(media, &tracks);
  for (unsigned i = 0; i < count; ++i) {
    const libvlc_media_track_t* t = tracks[i];
    const auto index = static_cast<int32_t>(i);
    const auto codec = static_cast<int32_t>(t->i_codec);
    // A video track without a frame rate is left out, since neither frame count nor frame index
    // could be computed for it.
    if (t->i_type == libvlc_track_video && t->video != nullptr && t->video->i_frame_rate_num != 0) {
      SLWVlcVideoTrack v;
      v.id = t->i_id;
      v.index = index;
      v.codec = codec;
      CopyLanguage(v.language, t->psz_language);
      v.width = static_cast<int32_t>(t->video->i_width);
      v.height = static_cast<int32_t>(t->video->i_height);
      v.frameTime = VlcFrameTime(t->video->i_frame_rate_num, t->video->i_frame_rate_den);
      videoTracks.PushBack(v);
    } else if (t->i_type == libvlc_track_audio && t->audio != nullptr) {
      SLWVlcAudioTrack a;
      a.id = t->i_id;
      a.index = index;
      a.codec = codec;
      CopyLanguage(a.language, t->psz_language);
      a.channels = static_cast<int32_t>(t->audio->i_channels);
      a.rate = static_cast<int32_t>(t->audio->i_rate);
      audioTracks.PushBack(a);
    } else if (t->i_type == libvlc_track_text && t->subtitle != nullptr) {
      SLWVlcTextTrack s;
      s.id = t->i_id;
      s.index = index;
      s.codec = codec;
      CopyLanguage(s.language, t->psz_language);
      CopyLanguage(s.encoding, t->subtitle->psz_encoding);
      textTracks.PushBack(s);
    }
  }
  if (tracks != nullptr) libvlc_media_tracks_release(tracks, count);
}

int CLWOSS_VLC_Video::PrepareFrames(char chroma[5]) {
  const SLWVlcVideoTrack& track = videoTracks.data[0];
  const lw::SLWPresenterTransportOptions& options = lw::GlobalRuntimeOptions.presenterTransport;
  int32_t pixelFormat = 0;
  VlcVideoFormat(options.iVideoFormat, chroma, &pixelFormat);
  // Each side is decided by itself and used as the exact size: with options of 1280 and 0, a 1920
  // x 1080 video is delivered as 1280 x 1080.
  const int32_t width = options.maxVideoImgWidth >= 1 ? options.maxVideoImgWidth : track.width;
  const int32_t height = options.maxVideoImgHeight >= 1 ? options.maxVideoImgHeight : track.height;
  if (width <= 0 || height <= 0) return 13;
  if (lw::SLWImageDesc::Set(&frameDesc, nullptr, width, height, pixelFormat, 1,
                            static_cast<uint64_t>(track.frameTime), 0, 0) != 1) {
    return 40;
  }
  // The lock is needed because the pools, the scratch buffer and their descriptors change
  // together. No wait result but 1 grants it; 0 becomes error 104, the others 20.
  const int locked = frameLock.Wait(callbacks.lockTimeout);
  if (locked != 1) return locked == 0 ? 104 : 20;
  EmptyPool(&freePool);
  EmptyPool(&lentPool);
  lentPool.desc = frameDesc;
  freePool.desc = frameDesc;
  exchange_.desc = frameDesc;
  lw::SLWImageBuffer::Delete(scratch_);
  scratch_ = NewBuffer(frameDesc);
  // One buffer is made in advance, so a lack of memory for this frame size already shows when the
  // item is opened.
  lw::SLWImageBuffer* first = NewBuffer(frameDesc);
  const bool made = scratch_ != nullptr && first != nullptr && PutIntoPool(&freePool, first) == 1;
  // A first buffer that did not get into the pool still belongs to this method and is deleted
  // here.
  if (!made && first != nullptr && !TakeFromPool(&freePool, first)) {
    lw::SLWImageBuffer::Delete(first);
  }
  frameLock.Set();
  return made ? 0 : 40;
}

// Returns 1 when opened, 0 for missing arguments and -1 for later failures. The fields that allow
// playing, above all the state, are set only after each libvlc step has succeeded.
int CLWOSS_VLC_Video::Open(const void* pathArg, lwos::HINSTANCE, CLWAgent* owner,
                           CLWDataSet* targetDataSet, int32_t item, lw::SLWCoreRuntime* coreObject,
                           const lw::SLWPlayParams* params, int* err) {
  const std::u16string_view wide = PlayerPathOf(pathArg);
  const size_t length = wide.size();
  if (length == 0 || owner == nullptr || targetDataSet == nullptr) return Fail(err, 5, 0);
  if (!frameLock.IsValid()) return Fail(err, 9, -1);
  std::string utf8;
  // The limit is in UTF-8 bytes, not characters: 130 characters of two bytes each make 260 and are
  // refused.
  if (!lwos::Utf16ToUtf8Strict(wide, &utf8) || utf8.size() >= kMaxUtf8Path) {
    return Fail(err, 75, -1);
  }
  // Closes the previous item but keeps the libvlc instance, which the new item uses again.
  if (media != nullptr || state > kPlayerClosed) CloseMedia();
  statusBits = 0;
  pendingChanges = 0;
  if (!instanceCreated && CreateInstance() != 0) {
    Close();
    return Fail(err, 37, -1);
  }
  int64_t milliseconds = 0;
  if (OpenMedia(utf8.c_str(), &milliseconds) != 0) {
    CloseMedia();
    return Fail(err, 37, -1);
  }
  // Without a positive duration the item is refused just below, so its tracks are not read.
  if (milliseconds > 0) ReadTracks();
  if (milliseconds <= 0 || videoTracks.count == 0 || videoTracks.data[0].index < 0 ||
      videoTracks.data[0].width <= 0 || videoTracks.data[0].height <= 0 ||
      videoTracks.data[0].frameTime <= 0) {
    Close();
    return Fail(err, 7, -1);
  }
  char chroma[5] = {};
  const int prepared = PrepareFrames(chroma);
  if (prepared != 0) {
    Close();
    return Fail(err, prepared, -1);
  }
  // Milliseconds become units of 100 ns: 10000 ms give 100000000, which at a frame time of 400000
  // makes 251 frames.
  SetVideoTiming(static_cast<double>(videoTracks.data[0].frameTime), milliseconds * 10000);
  libvlc_media_player_set_media(mediaPlayer, media);
  libvlc_video_set_callbacks(mediaPlayer, &LockFrame, &UnlockFrame, &DisplayFrame, &callbacks);
  // The line length must be that of the buffers, because libvlc steps through them with it.
  // Callbacks and format have to be set before playback starts.
  libvlc_video_set_format(mediaPlayer, chroma, static_cast<unsigned>(frameDesc.Width),
                          static_cast<unsigned>(frameDesc.Height),
                          static_cast<unsigned>(frameDesc.BytPerLn));
  statusBits = kPlayerHasVideo;
  playParams = params != nullptr ? *params : lw::SLWPlayParams{};
  // The list's own count is used because GetAudioTrackCount reports 0 until the state leaves
  // closed.
  ClampPlayParams(&playParams, audioTracks.count);
  if (audioTracks.count > 0) {
    statusBits |= kPlayerHasAudio;
    // Only marked here; Play applies the marks once playback has been started. Track 0 gets no
    // mark, which leaves the first choice to libvlc.
    pendingChanges |= kPendingVolume;
    if (playParams.iCurrAudioStream > 0) pendingChanges |= kPendingAudioTrack;
  }
  core = coreObject;
  target = targetDataSet;
  agent = owner;
  std::memcpy(path, wide.data(), std::min<size_t>(length, 259) * sizeof(char16_t));
  position = 0.0;
  // Sets index 0 together with the position-set flag, so the first picture keeps index 0 instead
  // of becoming 1.
  if (SetFrameIndex(0.0) != 1) {
    Close();
    return Fail(err, 13, -1);
  }
  firstFramePending = true;
  // AfterPublish only raises this value, so the reported start-up latency is at least 1000 ms.
  startupLatency = 1000;
  state = kPlayerStopped;
  itemId = item;
  targetIsCache = targetDataSet->type == kDataSetTypeContentCache;
  return Fail(err, 0, 1);
}

// Call with the frame lock held or when no decoding can run any more. The exchange image owns no
// buffer between publications, so only its list is released.
void CLWOSS_VLC_Video::FreePools() {
  EmptyPool(&freePool);
  EmptyPool(&lentPool);
  exchange_.planes.Reserve(0, false);
  lw::SLWImageBuffer::Delete(scratch_);
  scratch_ = nullptr;
}

void CLWOSS_VLC_Video::CloseMedia() {
  // Decoding has to end before media and pools go away, since libvlc's threads write into the lent
  // buffers.
  Stop();
  if (media != nullptr) {
    // Stopping joined libvlc's decoding threads; detaching the media lets go of its pictures.
    libvlc_media_player_set_media(mediaPlayer, nullptr);
    libvlc_media_release(media);
    media = nullptr;
  }
  std::memset(path, 0, sizeof path);
  videoTracks.Resize(0);
  audioTracks.Resize(0);
  textTracks.Resize(0);
  if (frameLock.Wait(kPoolFreeTimeout) == 1) {
    FreePools();
    frameLock.Set();
  }
  // The base's Reset is named explicitly: the own one would also forget the instance and the media
  // player, which are kept for the next item.
  CLWOSS_ImgStreamRenderer_Super::Reset();
}

void CLWOSS_VLC_Video::Close() {
  CloseMedia();
  if (instanceCreated) {
    // The media player goes before the instance it was made from.
    if (mediaPlayer != nullptr) libvlc_media_player_release(mediaPlayer);
    if (instance != nullptr) libvlc_release(instance);
  }
  videoTracks.Reserve(0, false);
  audioTracks.Reserve(0, false);
  textTracks.Reserve(0, false);
  Reset();
}

// Starts a stopped player and resumes a paused one. The frame index is set from libvlc's position
// before playback starts, so the first new picture already finds it.
int CLWOSS_VLC_Video::Play() {
  if (media == nullptr || state >= kPlayerPlaying) return 0;
  BeginPlay();
  const float at = libvlc_media_player_get_position(mediaPlayer);
  // A negative value means that libvlc has no position to give; playback then counts from the
  // beginning.
  position = at < 0.0f ? 0.0 : static_cast<double>(at);
  if (SetFrameIndex(position) != 1) return 0;
  if (libvlc_media_player_play(mediaPlayer) != 0) return 0;
  // Stop and Pause silence libvlc and clear this mark, so the stored volume must be marked again
  // on each start. If libvlc refuses it now, AfterPublish tries again.
  pendingChanges |= kPendingVolume;
  state = kPlayerPlaying;
  ApplyPendingChanges(this);
  return 1;
}

// Do not call this with the frame lock held or from a libvlc callback: libvlc waits here for its
// decoding threads, which may themselves be waiting for that lock.
int CLWOSS_VLC_Video::Stop() {
  if (media == nullptr || state < kPlayerPaused) return 0;
  MuteKeepVolume(this);
  libvlc_media_player_stop(mediaPlayer);
  state = kPlayerStopped;
  // The index is not recomputed, so the last one shown can still be read; Play sets it anew.
  SetPosition(0.0, false);
  return 1;
}

int CLWOSS_VLC_Video::Pause() {
  // Of the state values only playing, 4, passes this test.
  if (media == nullptr || state < 3) return 0;
  MuteKeepVolume(this);
  libvlc_media_player_set_pause(mediaPlayer, 1);
  state = kPlayerPaused;
  return 1;
}

// libvlc is asked only while playing or paused. Otherwise, or when it gives a negative value, the
// last known position is returned.
double CLWOSS_VLC_Video::GetPosition() {
  if (media != nullptr && state > kPlayerStopped) {
    const float at = libvlc_media_player_get_position(mediaPlayer);
    if (at >= 0.0f) position = at;
  }
  return position;
}

int CLWOSS_VLC_Video::SetPosition(double x, bool recompute) {
  // x is a fraction of the duration. The negated range test also refuses NaN.
  if (media == nullptr || !(x >= 0.0 && x <= 1.0)) return 0;
  libvlc_media_player_set_position(mediaPlayer, static_cast<float>(x));
  position = x;
  if (recompute) SetFrameIndex(x);
  return 1;
}

// The level is stored even when libvlc refuses it, and the mark follows the outcome, so direct
// callers and ApplyPendingChanges leave the same state. Levels of 0.5 and 0.5 give 25 percent.
int CLWOSS_VLC_Video::SetVolume(double volume) {
  playParams.currAudioLevel = std::clamp(volume, 0.0, 1.0);
  const auto percent =
      static_cast<int>(playParams.effectiveAudioLevel * 100.0 * playParams.currAudioLevel);
  if (mediaPlayer != nullptr && libvlc_audio_set_volume(mediaPlayer, percent) == 0) {
    pendingChanges &= ~kPendingVolume;
    return 1;
  }
  pendingChanges |= kPendingVolume;
  return 0;
}

// index counts audio tracks only; the list translates it into the libvlc id. Values outside the
// list go to its nearest end, so -1 selects track 0.
int CLWOSS_VLC_Video::SetAudioTrack(int32_t index) {
  if (audioTracks.count == 0) return 0;
  playParams.iCurrAudioStream = std::clamp(index, 0, audioTracks.count - 1);
  if (mediaPlayer != nullptr && (statusBits & kPlayerHasAudio) != 0 &&
      libvlc_audio_set_track(mediaPlayer, audioTracks.data[playParams.iCurrAudioStream].id) == 0) {
    pendingChanges &= ~kPendingAudioTrack;
    return 1;
  }
  pendingChanges |= kPendingAudioTrack;
  return 0;
}

int32_t CLWOSS_VLC_Video::GetVideoTrackCount() {
  return state > kPlayerClosed ? videoTracks.count : 0;
}

int32_t CLWOSS_VLC_Video::GetAudioTrackCount() {
  return state > kPlayerClosed ? audioTracks.count : 0;
}

int32_t CLWOSS_VLC_Video::GetTextTrackCount() {
  return state > kPlayerClosed ? textTracks.count : 0;
}

void CLWOSS_VLC_Video::ReadFrameState(int32_t* width, int32_t* height, int64_t* index) {
  *width = frameDesc.Width;
  *height = frameDesc.Height;
  // The decoding thread changes the index under this lock. If it is not had in time, 0 is reported
  // instead of a value that may be changing.
  if (frameLock.Wait(callbacks.lockTimeout) == 1) {
    *index = frameIndex;
    frameLock.Set();
  } else {
    *index = 0;
  }
}

int CLWOSS_VLC_Video::SetFrameIndex(double x, int* err) {
  if (!(frameTime > 0.0) || !(x >= 0.0 && x <= 1.0)) return Fail(err, 13, 0);
  const int locked = frameLock.Wait(callbacks.lockTimeout);
  if (locked != 1) return Fail(err, locked == 0 ? 104 : 20, 1);
  // At position 0.25 of a 10 s video with 25 frames per second the quotient is 62.5 and the index
  // 63. The flag makes the next picture keep it.
  frameIndex = FrameIndexOf(durationValue * x / frameTime);
  positionSet = true;
  frameLock.Set();
  return Fail(err, 0, 1);
}

// Called by libvlc before it decodes a picture. The returned buffer comes back to UnlockFrame as
// picture; null marks a picture decoded into the scratch plane, which is not published.
void* CLWOSS_VLC_Video::LockFrame(void* opaque, void** planes) {
  auto* record = static_cast<SLWVlcCallbackRecord*>(opaque);
  CLWOSS_VLC_Video* player = record->player;
  if (record->frameLock->Wait(record->lockTimeout) != 1) {
    planes[0] = player->scratch_ != nullptr ? player->scratch_->data : nullptr;
    return nullptr;
  }
  lw::SLWImageBuffer* buffer = TakeFirst(record->freePool);
  // libvlc may hold several pictures at once, so an empty pool is no error and simply gains a
  // buffer.
  if (buffer == nullptr) buffer = NewBuffer(player->frameDesc);
  // UnlockFrame accepts only buffers from the lent pool, so one that could not be entered there
  // must not be lent.
  if (buffer != nullptr && PutIntoPool(record->lentPool, buffer) != 1) {
    lw::SLWImageBuffer::Delete(buffer);
    buffer = nullptr;
  }
  if (buffer != nullptr) {
    // Notes when the picture was lent; Publish uses it as the arrival time and as the start of the
    // decode time.
    player->stopwatch.Read(&buffer->fillCounter);
    planes[0] = buffer->data;
  } else {
    // libvlc decodes into the scratch plane, and the picture is dropped.
    planes[0] = player->scratch_ != nullptr ? player->scratch_->data : nullptr;
  }
  record->frameLock->Set();
  return buffer;
}

// The caller holds the frame lock and gives up the buffer, which is deleted when the pool has no
// room.
void CLWOSS_VLC_Video::GiveBack(lw::SLWImageBuffer* buffer) {
  if (buffer != nullptr && PutIntoPool(&freePool, buffer) != 1) {
    lw::SLWImageBuffer::Delete(buffer);
  }
}

void CLWOSS_VLC_Video::UnlockFrame(void* opaque, void* picture, void* const*) {
  auto* record = static_cast<SLWVlcCallbackRecord*>(opaque);
  CLWOSS_VLC_Video* player = record->player;
  const libvlc_state_t decoder = player->mediaPlayer != nullptr
                                     ? libvlc_media_player_get_state(player->mediaPlayer)
                                     : libvlc_Error;
  if (picture == nullptr) return;
  auto* buffer = static_cast<lw::SLWImageBuffer*>(picture);
  if (record->frameLock->Wait(record->lockTimeout) != 1) {
    player->PostToAgent(kMsgEndOfItem, player->itemId);
    return;
  }
  // The pools may have been emptied since the buffer was lent. The pointer is therefore only
  // compared, and not used unless the lent pool still holds it.
  if (!TakeFromPool(record->lentPool, buffer)) {
    record->frameLock->Set();
    player->PostToAgent(kMsgEndOfItem, player->itemId);
    return;
  }
  buffer->state = 1;
  if (player->agent == nullptr || decoder == libvlc_Error) {
    player->GiveBack(buffer);
    record->frameLock->Set();
    // Posted after the lock is released, so that a slow agent does not keep the pools locked.
    player->PostToAgent(kMsgEndOfItem, player->itemId);
    return;
  }
  // Pictures that libvlc still delivers while paused are dropped without moving the frame index.
  if (decoder == libvlc_Paused) {
    player->GiveBack(buffer);
    record->frameLock->Set();
    return;
  }
  player->Publish(buffer);
  record->frameLock->Set();
}

// Runs with the frame lock held and owns the buffer until the GiveBack at the end. The index
// advances before the outcome is known, so it follows the decoded pictures even when one is
// dropped.
void CLWOSS_VLC_Video::Publish(lw::SLWImageBuffer* buffer) {
  AdvanceFrameIndex();
  const int64_t lockTime = buffer->fillCounter;
  int code = 0;
  if (targetIsCache) {
    code = PublishToCache(&frameDesc, buffer->data, lockTime, kCacheTimeout);
  } else {
    // The exchange needs a place for plane 0; the list is empty at first and after FreePools.
    if (exchange_.planes.count == 0 && exchange_.planes.PushBack(nullptr) != 1) {
      GiveBack(buffer);
      return;
    }
    exchange_.desc = frameDesc;
    exchange_.planes.data[0] = buffer;
    code = PublishByExchange(&exchange_, kOwnSetTimeout);
    buffer = exchange_.planes.data[0];  // the data set's previous plane after an exchange
    exchange_.planes.data[0] = nullptr;
  }
  if (code == 0) AfterPublish();
  int64_t now = 0;
  stopwatch.Read(&now);
  // Covers decoding and publishing of this picture. PublishToCache has already run, so a cache
  // request carries the time of the picture before.
  decodeTime = now - lockTime;
  GiveBack(buffer);
}

// Nothing is left to do at display time, because UnlockFrame has already published the picture.
void CLWOSS_VLC_Video::DisplayFrame(void*, void*) {}

}  // namespace LWRunTimeEnvironement
