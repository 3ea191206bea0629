// An edit document as a front end sends it: its operations applied to a playlist of a few
// entries, then replayed on the file loader's item list, which must end in the document's order.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/presentation/playlist_document.h"
#include "core/runtime/playlist/playlist_items.h"
#include "fuzz/fuzz_support.h"

namespace {

using LWRunTimeEnvironement::PlaylistNumber;
using LWRunTimeEnvironement::SLWPlaylistItemList;

std::vector<int32_t> DocumentIds(const lw::SLWPlaylistContext& context) {
  std::vector<int32_t> ids;
  for (const lwos::xml::Node& entry :
       context.docPlaylist->SelectNodes("orvane/playlist/items/item")) {
    ids.push_back(PlaylistNumber<int32_t>(entry, "id").value_or(-1));
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWPlaylistContext context;
  if (context.Open(1) != 1) std::abort();
  if (!context.docEdit->LoadXml(
          "<orvane><playlist><item tOperation='0' tClass='2' tCategory='0'/><item tOperation='0' "
          "tClass='2' tCategory='1'/><item tOperation='0' tClass='2' tCategory='2'/><item "
          "tOperation='0' tClass='2' tCategory='1'/></playlist></orvane>") ||
      context.ApplyEditDocument(nullptr, nullptr, nullptr) != 1) {
    std::abort();
  }
  context.state.SelectID = 1;
  SLWPlaylistItemList list;
  if (SLWPlaylistItemList::SyncFromContext(&list, nullptr, &context, 1) != 1) std::abort();

  if (!context.docEdit->LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size))) {
    return 0;
  }
  int32_t changes = 0;
  // Relative names resolve against a folder that does not exist.
  if (context.ApplyEditDocument(&changes, u"/nonexistent/lw_fuzz/", nullptr) != 1) return 0;
  context.state.tKind = LWRunTimeEnvironement::kPlaylistEdit;
  if (SLWPlaylistItemList::SyncFromContext(&list, nullptr, &context, 0) < 0) return 0;
  std::vector<int32_t> listed;
  for (const auto* item = list.items.head; item != nullptr; item = item->next) {
    listed.push_back(item->id);
  }
  if (listed != DocumentIds(context)) std::abort();  // the player would play another list
  return 0;
}
