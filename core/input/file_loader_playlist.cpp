// The playing logic of the file loader: the playlist step, the end of an item, the commands of
// the media-control data set and the playlist notification. All on the loader's thread.
#include <cstdio>
#include <cstring>

#include "core/agents/runtime_services.h"
#include "core/imaging/images/image_files.h"
#include "core/input/file_loader_agent.h"
#include "core/network/transport/broadcast_sender.h"

namespace LWRunTimeEnvironement {
namespace {

// Values of the kind in the media-control header. ExecuteMediaCommand branches on them and answers
// error 79 for a kind that is neither.
constexpr int32_t kSourceMedia = 1;
constexpr int32_t kSourceControl = 5;
constexpr int32_t kSubKindImage = 1;

// Serves successful exits as well: Fail(error, 0, 1) clears the caller's number and returns 1.
int Fail(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

bool IsGoto(const CLWOSS_PlayListItem_Super* item) {
  return item->tClass == LW_PLI_CONTROL && item->tCategory == 0;
}

}  // namespace

// Either mute, the playlist's or the item's, wins over the global level. Otherwise the level is a
// fraction of 10000, so 2500 gives 0.25.
double CLWIA_FileLoader::ItemLevel(const CLWOSS_PlayListItem_Super* item) const {
  if ((playlist.state.fExtAttrib & kPlaylistOptionMute) != 0 ||
      (item->fExtAttrib & kItemMuted) != 0) {
    return 0.0;
  }
  return playlist.state.globalAudioLevel / 10000.0;
}

// Times are in units of 100 ns. Only a media file with a custom duration above 0 overrides the
// playlist default; 0 or a negative duration falls back to it. A result of -1 means no time limit,
// which the callers detect with time >= 0.
int64_t CLWIA_FileLoader::DisplayTime(const CLWOSS_PlayListItem_Super* item) const {
  const auto* media = dynamic_cast<const CLWOSS_PlayListItem_MediaFile*>(item);
  if (media != nullptr && media->customDuration > 0) return media->customDuration;
  return playlist.state.bInfiniteTmPerImgDefault != 0 ? -1 : playlist.state.tmPerImgDefault;
}

void CLWIA_FileLoader::ApplyItemParams(CLWOSS_PlayListItem_Super* item) {
  item->playParams.effectiveAudioLevel = ItemLevel(item);
  ApplyPlayParams(&item->playParams, player);
}

void CLWIA_FileLoader::ShowControlRecord(int32_t subKind, int32_t width, int32_t height,
                                         int32_t itemId, bool pause) {
  lw::FillControlItemMediaCtrl(&MediaCtrl().header, subKind, width, height, itemId, pause ? 2 : 1);
}

int CLWIA_FileLoader::ShowDefault(int* error) {
  return ShowImage(&defaultImage, nullptr, error);
}

// The file is loaded before any image is shown, so an unusable path or picture returns false and
// Step tries the next item. While the playlist is not running the idle image is shown instead, but
// the picture stays in loadedImage, where command 3 finds it later.
bool CLWIA_FileLoader::ShowStill(CLWOSS_PlayListItem_MediaFile* item, int* error) {
  char path[260];
  if (GetPathA(item, path) != 1 || lw::LoadImageFile(path, &loadedImage) != 1) return false;
  const bool start = (item->fExtAttrib & kItemStart) != 0;
  if (ShowImage(bRunning || start ? &loadedImage : &idleImage, error) != 1) return false;
  if (start) bRunning = true;
  if (bRunning && (item->fExtAttrib & kItemNoDisplayTime) == 0) {
    // A time of 50,000,000 becomes an interval of 5000. A negative time leaves the default
    // interval that Step restored before trying the item.
    const int64_t time = DisplayTime(item);
    if (time >= 0) idleInterval = static_cast<int32_t>(time / 10000);
  }
  lw::FillImageFileMediaCtrl(&MediaCtrl().header, bRunning ? 4 : 1, item->id,
                             loadedImage.desc.Width, loadedImage.desc.Height);
  return true;
}

bool CLWIA_FileLoader::OpenPlayer(CLWOSS_PlayListItem_Super* item, int32_t playerType,
                                  const void* path, const lw::SLWPlayParams* params, int* error) {
  if (SelectPlayer(&player, playerType) != 1) return false;
  // The level must be set before Open, because a media file passes this same playParams object as
  // params.
  item->playParams.effectiveAudioLevel = ItemLevel(item);
  if (player->Open(path, hInstance, this, Target(), item->id, core, params, error) != 1) {
    return false;
  }
  const bool start = (item->fExtAttrib & kItemStart) != 0;
  if (bRunning || start) {
    if (player->Play() != 1) return false;
  } else {
    // The player stays open but not started, and the idle image stands in until command 3 calls
    // Play.
    ShowImage(&idleImage, error);
  }
  if (start) bRunning = true;
  // The old record goes to slot 1 before the current one is overwritten with the new player's
  // data.
  loader.mediaCtrl[1].CopyFrom(MediaCtrl());
  FillMediaCtrl(&MediaCtrl(), player);
  RefreshMediaCtrl(player, &MediaCtrl());
  return true;
}

// Returns false when the item cannot be shown, which makes Step go on to the next one. On success
// the item becomes the selected one, and its pending parameter flags are cleared because it has
// just been opened with the current values.
bool CLWIA_FileLoader::TryItem(CLWOSS_PlayListItem_Super* item, int* error) {
  bool shown = false;
  bool pause = false;
  if (item->tClass == LW_PLI_CONTROL && item->tCategory == 1) {
    bRunning = true;
    loader.mediaCtrl[1].CopyFrom(MediaCtrl());
    // The pause item shows no image of its own, so its record takes over the size from the
    // previous one. The size is read from the copy in slot 1 while the current record is being
    // rewritten.
    const lw::SLWImgMediaCtrlHeader& previous = loader.mediaCtrl[1].header;
    ShowControlRecord(1, previous.width, previous.height, item->id, true);
    shown = pause = true;
  } else if (item->tClass == LW_PLI_CONTROL && item->tCategory == 2) {
    if (ShowImage(&idleImage, error) == 1) {
      // Cleared only once the idle image is shown; if that fails, the playlist keeps running and
      // Step tries the next item.
      bRunning = false;
      ShowControlRecord(2, 0, 0, item->id, false);
      shown = true;
    }
  } else if (item->tClass == LW_PLI_MEDIAFILE && item->IsValid() != 0) {
    auto* media = static_cast<CLWOSS_PlayListItem_MediaFile*>(item);
    if (media->tCategory == 1) {
      shown = ShowStill(media, error);
    } else if (media->tCategory == 2 && media->tPreferedVideoEngine >= 1 &&
               media->tPreferedVideoEngine <= 3) {
      // The image-sequence player takes a video item's path as its mask.
      SLWSequenceDesc asSequence{};
      // A local descriptor is enough because the sequence player's Open copies it. The sort order
      // stays 0, so the files play in the order of the listing.
      std::memcpy(asSequence.searchMask, media->filename, sizeof asSequence.searchMask);
      asSequence.tmPerImg = media->customDuration;
      const void* path = media->tPreferedVideoEngine == kPlayerImageSequence
                             ? static_cast<const void*>(&asSequence)
                             : static_cast<const void*>(media->filename);
      shown = OpenPlayer(item, media->tPreferedVideoEngine, path, &item->playParams, error);
    }
  } else if (item->tClass == LW_PLI_IMGSEQUENCE && item->IsValid() != 0) {
    auto* sequence = static_cast<CLWOSS_PlayListItem_ImgSequence*>(item);
    shown = OpenPlayer(item, kPlayerImageSequence, &sequence->sequence, nullptr, error);
  }
  if (!shown) return false;
  WriteMediaCtrl();
  if (!pause) {
    lastTick = 0;
    decodeTime = 0;
  }
  playlist.state.SelectID = item->id;
  item->fParamUpdate = 0;
  return true;
}

void CLWIA_FileLoader::StopPlaying() {
  if (player != nullptr) player->CloseMedia();
}

// An itemId of -1 is the regular step, which acts on the current item only if something changed;
// another id selects that item directly. The result is 1 unless showing the default image gives
// something else.
int CLWIA_FileLoader::Step(int32_t itemId, int* error) {
  if (LoadStep() > 1) {
    StoreStep(1);
    AgentRegistryOf(core).ReportStep(1, entityId, timeout);
  }
  const int32_t atEntry = CurrentItem();
  CLWOSS_PlayListItem_Super* first = nullptr;
  if (itemId == -1) {
    first = playlist.FindById(CurrentItem());
    if (first != nullptr && first->fParamUpdate != 0 && PlayerPlays(first->id)) {
      const int32_t changes = first->fParamUpdate;
      first->fParamUpdate = 0;
      if ((changes & 2) != 0) {
        // Sets the bit that is read just below, so an update with bit 2 restarts the item within
        // this same call, while bit 1 alone only reapplies the parameters to the running player.
        playlist.state.fChanged |= 1;
      } else if ((changes & 1) != 0) {
        ApplyItemParams(first);
      }
    }
    uint32_t flags = playlist.state.fChanged;
    // Cleared as soon as they are taken, so each change is acted on once.
    playlist.state.fChanged = 0;
    if ((flags & 2) != 0) {
      if ((playlist.state.fExtAttrib & kPlaylistOptionRun) != 0) bRunning = true;
      if (player != nullptr) flags |= 8;
    }
    if ((flags & 8) != 0 && player != nullptr && first != nullptr) ApplyItemParams(first);
    // Without bit 1 nothing is selected anew: the player and the interval are left as they are.
    if ((flags & 1) == 0) return Fail(error, 1, 1);
  } else {
    first = playlist.FindById(itemId);
  }
  idleInterval = defaultIdleInterval;
  StopPlaying();

  // Every item examined counts once, a goto too; after the last comes the first.
  const int32_t count = playlist.items.count;
  // An unknown id, or no current item, starts the search at the head. With an empty playlist the
  // loop does not run and the default image is shown.
  CLWOSS_PlayListItem_Super* item = first != nullptr ? first : playlist.items.head;
  bool shown = false;
  // Example with A, a disabled B and a goto C, starting at B: B is skipped, C leads to the head,
  // and A is the third and last item tried. The count also ends a playlist of nothing but gotos.
  for (int32_t tried = 0; tried < count && item != nullptr && !shown; ++tried) {
    if ((item->fExtAttrib & kItemDisabled) == 0) {
      if (IsGoto(item)) {
        if (count < 2) break;
        // A goto at the head leads to the second item, since leading to the head would mean
        // itself. The check for two items guarantees that next exists here.
        item = item == playlist.items.head ? item->next : playlist.items.head;
        continue;
      }
      shown = TryItem(item, error);
    }
    if (!shown) item = item->next != nullptr ? item->next : playlist.items.head;
  }
  int result = 1;
  if (shown) {
    Fail(error, 0, 1);
  } else {
    StopPlaying();
    playlist.state.SelectID = -1;
    result = ShowDefault(error);
  }
  SendPlaylistNotify();
  // The selection is written back only if it differs from the one at entry, so restarting the same
  // item causes no write.
  if (CurrentItem() != atEntry) {
    writeBack.fMask |= 1;
    writeBack.SelectID = CurrentItem();
    WritePlaylistState(false);
  }
  return result;
}

// The parameter is the id of the item that ended, or -1 for the current item. The order matters:
// first the player is stopped or replayed, then ends of items no longer current are dropped, and
// only then does the playlist move on.
int CLWIA_FileLoader::EndOfItem(intptr_t parameter, int* error) {
  const auto id = static_cast<int32_t>(parameter);
  const int32_t considered = id == -1 ? CurrentItem() : id;
  CLWOSS_PlayListItem_Super* item = playlist.FindById(considered);
  if (id != -1 && PlayerPlays(id)) {
    // An end reported by a player that a command stopped meanwhile is stale: replaying it or
    // moving on would undo the stop.
    if (player->state <= kPlayerStopped) return Fail(error, 0, 1);
    // Stop has to come before the replay: the sequence player refuses Play while its state is
    // still playing, and Stop also rewinds it.
    player->Stop();
    const bool replayed =
        item != nullptr && (item->fExtAttrib & kItemLoop) != 0 && player->Play() == 1;
    if (MediaCtrl().header.itemId == id) {
      RefreshMediaCtrl(player, &MediaCtrl());
      WriteMediaCtrl();
    }
    if (replayed) return Fail(error, 0, 1);
  }
  if (considered != CurrentItem()) return Fail(error, 0, 1);
  if (bRunning && item != nullptr) {
    // The search does not wrap, so the playlist ends after its last enabled item. To repeat, it
    // needs a goto there, which Step follows back to the head.
    for (CLWOSS_PlayListItem_Super* next = item->next; next != nullptr; next = next->next) {
      if ((next->fExtAttrib & kItemDisabled) == 0) return Step(next->id, error);
    }
  }
  bRunning = false;
  idleInterval = defaultIdleInterval;
  const int result = ShowDefault(error);
  if (PlayerPlays(MediaCtrl().header.itemId)) {
    RefreshMediaCtrl(player, &MediaCtrl());
  } else {
    MediaCtrl().header.stateA = 1;
    MediaCtrl().header.stateB = 4;
  }
  WriteMediaCtrl();
  return result;
}

int CLWIA_FileLoader::ExecuteMediaCommand(const lw::SLWCameraCtrlParam& command, int* error) {
  const int32_t current = CurrentItem();
  lw::SLWImgMediaCtrlHeader& header = MediaCtrl().header;
  // The playlist, the record and the command must all name the same item; a command meant for an
  // earlier one gets error 9 and result 0.
  if (current < 0 || current != header.itemId || current != command.targetId) {
    return Fail(error, 9, 0);
  }
  const bool plays = PlayerPlays(current);
  lw::SLWImage* idleOrDefault = playlist.items.count > 0 ? &idleImage : &defaultImage;
  if (header.kind == kSourceMedia) {
    switch (command.code) {
      case 1:
        idleInterval = defaultIdleInterval;
        // With bRunning cleared, an end of item arriving later shows the default image instead of
        // starting the next item. Command 2 leaves bRunning as it is.
        bRunning = false;
        if (plays) player->Stop();
        ShowImage(idleOrDefault, error);
        break;
      case 2:
        idleInterval = defaultIdleInterval;
        if (plays) player->Pause();
        break;
      case 3:
        bRunning = true;
        if (plays) player->Play();
        // A still has no player to resume, so its display time is set again and the picture kept
        // by ShowStill replaces the idle image.
        if (header.subKind == kSubKindImage) {
          CLWOSS_PlayListItem_Super* item = playlist.FindById(current);
          const int64_t time = item != nullptr ? DisplayTime(item) : -1;
          if (item != nullptr && (item->fExtAttrib & kItemNoDisplayTime) == 0 && time >= 0) {
            idleInterval = static_cast<int32_t>(time / 10000);
          }
          ShowImage(
              lw::SLWImage::GetPlane(&loadedImage, 0) != nullptr ? &loadedImage : &defaultImage,
              error);
        }
        break;
      case 4:
        if (plays) player->SetPosition(command.value1, true);
        break;
      case 6:
        if (plays) player->SetVolume(command.value2);
        break;
      case 7:
        if (plays) player->SetBalance(command.value3);
        break;
      default:
        break;
    }
    loader.mediaCtrl[1].CopyFrom(MediaCtrl());
    if (plays) {
      RefreshMediaCtrl(player, &MediaCtrl());
    } else if (header.subKind == kSubKindImage) {
      header.stateA = command.code == 3 ? 4 : 1;
      header.stateB = command.code == 3 ? 1 : 4;
    }
  } else if (header.kind == kSourceControl) {
    if (command.code == 3) {
      bRunning = true;
      // Play on a pause or stop item means moving on. The message carries the current id, and
      // since bRunning is set, EndOfItem can select the next enabled item.
      if (header.subKind == 1 || header.subKind == 2) {
        int postError = 0;
        CLWAgent::PostMessage(this, kMsgEndOfItem, current, &postError, timeout);
      }
      return Fail(error, 0, 1);
    }
    if (command.code != 1 || header.subKind != 1) return Fail(error, 0, 1);
    bRunning = false;
    ShowImage(idleOrDefault, error);
    header.stateA = 1;
    header.stateB = 4;
  } else {
    return Fail(error, 79, 1);
  }
  WriteMediaCtrl();
  return Fail(error, 0, 1);
}

// Sends what IndexOfId returns for the current item, not its id. For playlist number 1 and a
// returned 2 the text is NOTIFY PL=1 SELECT=2, ended by CR LF.
void CLWIA_FileLoader::SendPlaylistNotify() {
  if (!bNotify) return;
  char text[260];
  const int n = std::snprintf(text, sizeof text, "NOTIFY PL=%i SELECT=%i\r\n", playlistNumber,
                              playlist.IndexOfId(CurrentItem()));
  if (n > 0) lw::SendBroadcastNotification(text, n);
}

}  // namespace LWRunTimeEnvironement
