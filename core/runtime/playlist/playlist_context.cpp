/*
 * Runs a playlist context from construction through opening to closing. Open creates both
 * documents and, for a playlist, has WriteDocument fill the first; any failure on the way goes
 * through Close, so a context is either fully open or back at its defaults.
 */
#include "core/runtime/playlist/playlist_context.h"

#include <exception>
#include <new>

#include "platform/xml/dom_error.h"

namespace lw {

SLWPlaylistContext::SLWPlaylistContext() {
  changedItems.Init();
  Reset();
}

SLWPlaylistContext::~SLWPlaylistContext() {
  Close();
  // Close leaves the handle alone, so it survives closing and reopening and is released only here,
  // by the function stored with it.
  if (hMediaInfo != nullptr && releaseMediaInfo != nullptr) releaseMediaInfo(hMediaInfo);
}

void SLWPlaylistContext::Reset() {
  state = SLWPlaylistState{};
  docPlaylist.reset();
  docEdit.reset();
  bOpen = 0;
  bCoInit = 0;
  bPlaylist = 0;
  iLastItemId = -1;
}

void SLWPlaylistContext::Close() {
  // Done here because Reset keeps the changed entries.
  changedItems.count = 0;
  docEdit.reset();
  docPlaylist.reset();
  Reset();
}

int SLWPlaylistContext::Open(int32_t playlist) {
  if (bOpen != 0) return 0;
  try {
    docPlaylist = std::make_unique<lwos::xml::Document>();
    docEdit = std::make_unique<lwos::xml::Document>();
  } catch (const std::exception&) {
    // Also drops the first document when creating the second one threw.
    Close();
    return -1;
  }
  bPlaylist = playlist;
  // Both fields must be set before WriteDocument, which refuses a closed context and picks its
  // document by bPlaylist.
  bOpen = 1;
  // An edit context opens without this step, so its document gets its elements only from a later
  // WriteDocument call.
  if (bPlaylist == 1 && WriteDocument() != 1) {
    Close();
    return -1;
  }
  return 1;
}

int SLWPlaylistContext::WriteDocument() {
  if (bOpen == 0) return 0;
  lwos::xml::Document* document = bPlaylist == 1 ? docPlaylist.get() : docEdit.get();
  if (document == nullptr) return 0;
  try {
    document->LoadXml(std::string_view());
    document->AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-16\"");
    lwos::xml::Node list = document->AppendElement("orvane").AppendElement("playlist");
    lwos::xml::Node settings = list.AppendElement("settings");
    settings.SetAttribute("version", "1.0.0");
    settings.SetAttribute("build", "6231");
    if (bPlaylist == 1) list.AppendElement("items");
  } catch (const std::exception&) {
    document->LoadXml(std::string_view());
    return -1;
  }
  return 1;
}

}  // namespace lw
