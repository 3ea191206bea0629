// A playlist file: loaded into a presenter's playlist context (its common values and entries
// numbered anew), then read by the file loader's item parsing as the player reads it. What the
// context holds afterwards must save to text that loads again.
#include <cstdlib>
#include <string>

#include "core/presentation/playlist_document.h"
#include "core/runtime/playlist/playlist_items.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/utf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWPlaylistContext context;
  if (context.Open(1) != 1) std::abort();
  const std::u16string path = lwos::Utf8ToUtf16(lw::fuzz::InputFilePath(data, size));
  if (context.LoadFile(path.c_str(), nullptr) != 1) return 0;
  LWRunTimeEnvironement::SLWPlaylistItemList list;
  (void)LWRunTimeEnvironement::SLWPlaylistItemList::SyncFromContext(&list, nullptr, &context, 1);
  for (const auto* item = list.items.head; item != nullptr; item = item->next) {
    char narrow[260];
    (void)LWRunTimeEnvironement::GetPathA(item, narrow);
  }
  lwos::xml::Document again;
  if (!again.LoadXml(context.docPlaylist->ToUtf16())) std::abort();
  return 0;
}
