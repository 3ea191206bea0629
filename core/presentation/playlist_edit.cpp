// Applying an edit document to a presenter's playlist: the operations of docEdit, one after the
// other, on the entries of docPlaylist, each change recorded for the file loader.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/api/frontend_messages.h"
#include "core/presentation/media_info.h"
#include "core/presentation/playlist_document.h"
#include "core/runtime/playlist/playlist_items.h"
#include "platform/os/com.h"
#include "platform/os/messages.h"
#include "platform/os/utf_text.h"
#include "platform/xml/dom_error.h"

namespace lw {
namespace {

using lwos::xml::Node;
using LWRunTimeEnvironement::kItemAttribMask;
using LWRunTimeEnvironement::kItemNoDisplayTime;
using LWRunTimeEnvironement::PlaylistNumber;

// A request to the insert operation and not a property of the entry: it is read from the
// operation's bits, and an insert with fExtAttrib 8 stores no attribute for it.
constexpr uint32_t kSelectOnInsert = 0x08;
// Goes as WPARAM with the progress messages of ApplyEditDocument, whose LPARAM is a percentage
// from 0 to 100.
constexpr lwos::WPARAM kProgressOfEdit = 0xFFFF0001;

// The values of tMove. Only the relative move reads dltPos, whose sign gives the direction. A
// value outside these three changes nothing.
constexpr int32_t kMoveRelative = -2;
constexpr int32_t kMoveToEnd = -1;
constexpr int32_t kMoveToFront = 0;

// The bits of a parameter change and the attributes they carry, lowest first.
constexpr const char* kParamAttributes[] = {
    "customDuration",   "tmPerImg",       "searchMask",
    "sortOrder",        "fExtAttrib",     "name",
    "iCurrAudioStream", "currAudioLevel", "tPreferedVideoEngine",
    "customStartTime",  "fadeInTime",     "fadeOutTime",
};

// Gives the index just behind the last slash or backslash, or 0 without one. The text before it is
// the folder with its separator, the text from it on is the file name: /f/a.png gives 3.
size_t LastSeparator(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

// The text of a path attribute; nothing when it is missing or empty.
std::optional<std::u16string> PathOf(const Node& operation, const char* name) {
  std::optional<std::u16string> text = operation.Attribute16(name);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// The media information of the file, written into the entry; a writer that stopped part way
// ends the edit.
void DescribeMedia(SLWPlaylistContext* context, const std::u16string& path, const Node& entry) {
  // The exception is caught in ApplyEditDocument, so the operations after this one are not carried
  // out and the edit answers -1.
  if (WriteMediaInformation(context, path.c_str(), entry) < 0) {
    throw lwos::xml::DomError(lwos::xml::E_FAIL);
  }
}

// The first file of an image sequence: the mask's folder followed by the first match's name.
std::u16string FirstMatch(std::u16string_view mask, const lwos::DirectoryEntry& first) {
  return std::u16string(mask.substr(0, LastSeparator(mask))) + lwos::Utf8ToUtf16(first.name);
}

Node FirstEntry(const Node& items) {
  // The path takes an element of any name, and the walks that start here go from element to
  // element in the same way, so positions count elements whatever they are called.
  return items.SelectSingleNode("*");
}

Node EntryById(const Node& items, int32_t id) {
  for (Node child = FirstEntry(items); child; child.ToNextElement()) {
    // An entry whose id is missing or no number yields an empty optional, which equals no id and
    // is stepped over.
    if (PlaylistNumber<int32_t>(child, "id") == id) return child;
  }
  return Node();
}

// A negative index and one past the end both give an empty node, which the insert takes as the end
// of the list. So iBefore -1 and iBefore 99 in a short list both append.
Node EntryAt(const Node& items, int32_t index) {
  if (index < 0) return Node();
  Node child = FirstEntry(items);
  for (int32_t i = 0; child && i < index; ++i) child.ToNextElement();
  return child;
}

// Where a moved entry goes: before *reference (empty: the end). False when the move is passed
// over. A relative walk that runs out exactly on its last step ends at the end of the list
// (forward) or at its front (backward); one with steps left over is passed over. The file
// loader's item list moves its records by the same rule.
bool MoveReference(const Node& items, const Node& entry, int32_t tMove, int32_t dltPos,
                   Node* reference) {
  if (tMove == kMoveToEnd) {
    *reference = Node();
    return true;
  }
  if (tMove == kMoveToFront) {
    *reference = FirstEntry(items);
    return true;
  }
  if (tMove != kMoveRelative || dltPos == 0) return false;
  Node at = entry;
  // Widened before the sign is turned, because the lowest int32_t value has no positive
  // counterpart in 32 bits.
  const int64_t steps = dltPos > 0 ? dltPos : -static_cast<int64_t>(dltPos);
  for (int64_t step = 1; step <= steps; ++step) {
    at = dltPos > 0 ? at.NextElement() : at.PreviousElement();
    if (!at) {
      // Take the third of five entries. With dltPos 3 the walk runs out on step 3, the last one,
      // and the entry goes to the end. With dltPos 4 it also runs out on step 3, but a step is
      // left over, so the move is passed over.
      if (step != steps) return false;
      *reference = dltPos > 0 ? Node() : FirstEntry(items);
      return true;
    }
  }
  *reference = dltPos > 0 ? at.NextElement() : at;
  // Going forward, the entry must land behind the one reached, so the reference is that one's
  // successor, or empty if it is the last. Going backward it lands before the one reached. With
  // ids 0 to 4, moving 2 by 1 reaches 3, refers to 4 and gives 0 1 3 2 4.
  return true;
}

// The state of one pass over an edit document. The operations share the index by id, so one that
// adds, removes or renumbers an entry must report it through Learn and Forget, or a later Find in
// the same pass gives a wrong answer. The folder text is borrowed and must outlive the pass.
struct EditRun {
  SLWPlaylistContext* context;
  Node items;
  const char16_t* folder;
  // Counts recorded changes and selection changes together, so it can be larger than the number of
  // records in changedItems.
  int32_t count = 0;
  // The entries by id, made at the first search (edits of large playlists search for every
  // operation). A playlist whose ids are not unique is searched entry by entry, first match.
  std::unordered_map<int32_t, Node> byId;
  bool indexed = false;
  // Once set, it stays set for the rest of the pass, and the index is no longer consulted.
  bool duplicates = false;

  Node Find(int32_t id) {
    if (!indexed) {
      indexed = true;
      for (Node child = FirstEntry(items); child; child.ToNextElement()) {
        const auto value = PlaylistNumber<int32_t>(child, "id");
        // emplace keeps the entry already there and reports the clash. The map alone would then
        // not do: after the first of two equal ids is removed, the second would not be found.
        if (value && !byId.emplace(*value, child).second) duplicates = true;
      }
    }
    if (duplicates) return EntryById(items, id);
    const auto found = byId.find(id);
    return found != byId.end() ? found->second : Node();
  }
  void Forget(int32_t id) {
    // Before the first search there is nothing to maintain, since the index is later built from
    // the document as it stands then.
    if (indexed) byId.erase(id);
  }
  void Learn(int32_t id, const Node& entry) {
    if (indexed && !byId.emplace(id, entry).second) duplicates = true;
  }

  void Record(int32_t id, int32_t operation, int32_t param1, int32_t param2) {
    // The operation numbers recorded here are those of tOperation, 0 to 4. The meaning of the two
    // parameters depends on the operation.
    if (context->changedItems.PushBack(SLWPlaylistChange{id, operation, param1, param2, 0}) != 1) {
      throw lwos::xml::DomError(lwos::E_OUTOFMEMORY);  // a change the file loader would never see
    }
    ++count;
  }
  // A selection is not recorded in changedItems. It is announced by bit 0x1 of fChanged and still
  // counts as a change, so removing the selected entry counts two.
  void Select(int32_t id) {
    context->state.SelectID = id;
    context->state.fChanged |= 0x1;
    ++count;
  }

  void Insert(const Node& operation);
  void Remove(const Node& operation);
  void Move(const Node& operation);
  void ChangeParams(const Node& operation);
  void Refresh(const Node& operation);
};

// Each branch checks its input completely before it touches the document. An operation with bad
// input therefore leaves no entry, takes no id and records nothing, and the edit goes on with the
// next one.
void EditRun::Insert(const Node& operation) {
  const auto tClass = PlaylistNumber<int32_t>(operation, "tClass");
  if (!tClass || *tClass < 0 || *tClass > 2) return;
  const uint32_t bits =
      static_cast<uint32_t>(PlaylistNumber<int64_t>(operation, "fExtAttrib").value_or(0)) & 0x3F;
  // The position refers to the list as the earlier operations left it: two inserts before 0 end up
  // in reverse order, the later one first.
  const int32_t before = PlaylistNumber<int32_t>(operation, "iBefore").value_or(-1);
  uint32_t stored = bits & kItemAttribMask;
  const SLWPlaylistState& state = context->state;
  if (*tClass == 0) {
    const auto name = PathOf(operation, "filename");
    std::u16string path;
    if (!name || !ResolvePlaylistPath(*name, folder, &path) || IsReadableFile(path.c_str()) != 1) {
      return;
    }
    // The dot is looked for in the file name alone, so one in a folder name does not count as the
    // start of an extension. The last dot decides: a.tar.gz has the name a.tar and the extension
    // gz. A name that ends in a dot is refused.
    const std::u16string_view fileName = std::u16string_view(path).substr(LastSeparator(path));
    const size_t dot = fileName.rfind(u'.');
    if (dot == std::u16string_view::npos || dot + 1 == fileName.size()) return;
    const std::u16string extension(fileName.substr(dot + 1));
    int32_t category = 2;
    int32_t format = 5;
    ClassifyMediaExtension(extension.c_str(), &category, &format);
    Node entry = items.InsertElementBefore("item", EntryAt(items, before));
    entry.SetAttribute("tClass", 0);
    entry.SetAttribute("filename", std::u16string_view(path));
    entry.SetAttribute("tCategory", category);
    entry.SetAttribute("typ", format);
    entry.SetAttribute("name", fileName.substr(0, dot));
    // Format 1 of category 2 takes engine 1 and the other formats engine 2. Entries of other
    // categories get no such attribute.
    if (category == 2) entry.SetAttribute("tPreferedVideoEngine", format == 1 ? 1 : 2);
    // Must come before fExtAttrib is written below. With the infinite default on, an image
    // inserted with bit 1 is stored as 17, which is 1 plus this bit of 16.
    if (category == 1 && state.bInfiniteTmPerImgDefault == 1) stored |= kItemNoDisplayTime;
    const int32_t id = context->TakeItemId();
    entry.SetAttribute("id", id);
    Learn(id, entry);
    if (stored != 0) entry.SetAttribute("fExtAttrib", static_cast<int32_t>(stored));
    DescribeMedia(context, path, entry);
    // A default of 10000000 becomes 1000; the sequence branch scales its duration by the same
    // 10000.
    if (category == 1) entry.SetAttribute("customDuration", state.tmPerImgDefault / 10000);
    // The position is recorded as the operation gave it, even when it is -1 or past the end, so
    // whoever replays the change has to treat such values as the end too.
    Record(id, 0, before, 0);
    // state refers to the live context, so it sees selections made earlier in this pass. Without
    // one the first media entry selects itself, and later ones do so only on request.
    if ((bits & kSelectOnInsert) != 0 || state.SelectID < 0) Select(id);
  } else if (*tClass == 1) {
    const auto mask = PathOf(operation, "searchMask");
    std::u16string path;
    if (!mask || !ResolvePlaylistPath(*mask, folder, &path)) return;
    const auto time = PlaylistNumber<int64_t>(operation, "tmPerImg");
    // A missing, zero or negative time becomes 1, so the stored time is at least 1 and the
    // duration cannot turn negative through it.
    const int64_t tmPerImg = time && *time > 0 ? *time : 1;
    const auto order = PlaylistNumber<int32_t>(operation, "sortOrder");
    const int32_t sortOrder = order && *order >= 0 && *order <= 2 ? *order : 0;
    uint64_t total = 0;
    lwos::DirectoryEntry first;
    const int32_t frames = FindPlaylistFiles(&first, path.c_str(), &total);
    // A mask without matches adds no entry.
    if (frames == 0) return;
    Node entry = items.InsertElementBefore("item", EntryAt(items, before));
    entry.SetAttribute("tClass", 1);
    entry.SetAttribute("searchMask", std::u16string_view(path));
    entry.SetAttribute("tmPerImg", tmPerImg);
    entry.SetAttribute("sortOrder", sortOrder);
    // Multiplied in 64 bits first and divided last, so that small times are not lost early: 25
    // frames of 400000 give 1000.
    entry.SetAttribute("duration", static_cast<int64_t>(frames) * tmPerImg / 10000);
    entry.SetAttribute("frameCount", static_cast<uint32_t>(frames));
    entry.SetAttribute("tPreferedVideoEngine", 3);
    const int32_t id = context->TakeItemId();
    entry.SetAttribute("id", id);
    Learn(id, entry);
    DescribeMedia(context, FirstMatch(path, first), entry);
    if (stored != 0) entry.SetAttribute("fExtAttrib", static_cast<int32_t>(stored));
    char16_t size[260];
    FormatByteSize(size, total);
    entry.SetAttribute("fileSize", size);
    Record(id, 0, before, 0);
    if ((bits & kSelectOnInsert) != 0 || state.SelectID < 0) Select(id);
  } else {
    const auto category = PlaylistNumber<int32_t>(operation, "tCategory");
    // These entries have no file, so only the category is checked. Unlike the other two kinds they
    // never select themselves, not even when the operation carries kSelectOnInsert.
    if (!category || *category < 0 || *category > 2) return;
    Node entry = items.InsertElementBefore("item", EntryAt(items, before));
    entry.SetAttribute("tClass", 2);
    entry.SetAttribute("tCategory", *category);
    const int32_t id = context->TakeItemId();
    entry.SetAttribute("id", id);
    Learn(id, entry);
    if (*category != 0) stored |= kItemNoDisplayTime;
    if (stored != 0) entry.SetAttribute("fExtAttrib", static_cast<int32_t>(stored));
    Record(id, 0, before, 0);
  }
}

void EditRun::Remove(const Node& operation) {
  const auto id = PlaylistNumber<int32_t>(operation, "id");
  if (!id || *id < 0) return;
  const Node entry = Find(*id);
  if (!entry) return;
  // Fetched while the entry is still in the list, because after the removal its place among the
  // others is lost.
  const Node next = entry.NextElement();
  Forget(*id);
  items.RemoveChild(entry);
  Record(*id, 1, 0, 0);
  if (context->state.SelectID == *id) {
    // The selection goes to the following entry, from the last entry round to the first, and to -1
    // when the list is empty or the follower has no usable id.
    const Node follower = next ? next : FirstEntry(items);
    Select(follower ? PlaylistNumber<int32_t>(follower, "id").value_or(-1) : -1);
  }
}

void EditRun::Move(const Node& operation) {
  const auto id = PlaylistNumber<int32_t>(operation, "id");
  if (!id || *id < 0) return;
  const int32_t dltPos = PlaylistNumber<int32_t>(operation, "dltPos").value_or(0);
  const auto tMove = PlaylistNumber<int32_t>(operation, "tMove");
  // A tMove above 0 passes this check and is refused by MoveReference.
  if (!tMove || *tMove < kMoveRelative || (*tMove == kMoveRelative && dltPos == 0)) return;
  const Node entry = Find(*id);
  Node reference;
  if (!entry || !MoveReference(items, entry, *tMove, dltPos, &reference)) return;
  // Moving the first entry to the front would put it before itself, so nothing is done or
  // recorded. Moving the last entry to the end has an empty reference, is carried out and counts
  // as a change, though the order stays the same.
  if (reference == entry || !items.MoveChildBefore(entry, reference)) return;
  Record(*id, 2, *tMove, *tMove == kMoveRelative ? dltPos : 0);
}

void EditRun::ChangeParams(const Node& operation) {
  const auto id = PlaylistNumber<int32_t>(operation, "id");
  if (!id || *id < 0) return;
  // Twelve bits for the twelve names in kParamAttributes; the mask, the loop and the table have to
  // grow together. A value of 4096 leaves nothing and is ignored.
  const int32_t bits = PlaylistNumber<int32_t>(operation, "fParamChange").value_or(0) & 0xFFF;
  if (bits == 0) return;
  Node entry = Find(*id);
  if (!entry) return;
  int32_t applied = 0;
  for (int bit = 0; bit < 12; ++bit) {
    if ((bits & (1 << bit)) == 0) continue;
    const std::optional<std::string> value = operation.Attribute(kParamAttributes[bit]);
    // A bit whose attribute the operation lacks is left out of the record too. fParamChange 33
    // asks for bits 0 and 5; with only name present, 0x20 is recorded. An attribute that is
    // present but empty is copied.
    if (!value) continue;
    entry.SetAttribute(kParamAttributes[bit], std::string_view(*value));
    applied |= 1 << bit;
  }
  if (applied != 0) Record(*id, 3, applied, 0);
}

// The entry keeps its place and gets a new id. Later operations of the same document must use that
// new id, because the old one is no longer found.
void EditRun::Refresh(const Node& operation) {
  const auto id = PlaylistNumber<int32_t>(operation, "id");
  if (!id || *id < 0) return;
  Node entry = Find(*id);
  if (!entry) return;
  const int32_t newId = context->TakeItemId();
  entry.SetAttribute("id", newId);
  // The old id goes out of the index and the new one in, so that a second refresh or a removal in
  // the same pass finds the entry.
  Forget(*id);
  Learn(newId, entry);
  if (context->state.SelectID == *id) Select(newId);
  if (PlaylistNumber<int32_t>(entry, "tClass") == 1) {
    const auto mask = PathOf(entry, "searchMask");
    const auto time = PlaylistNumber<int64_t>(entry, "tmPerImg");
    uint64_t total = 0;
    lwos::DirectoryEntry first;
    // The mask was resolved when the entry was inserted, so no folder is joined to it here.
    const int32_t frames = mask ? FindPlaylistFiles(&first, mask->c_str(), &total) : 0;
    // When no file matches or the time is missing, the entry keeps its earlier duration, frame
    // count and size.
    if (time && frames > 0) {
      entry.SetAttribute("duration", static_cast<int64_t>(frames) * *time / 10000);
      entry.SetAttribute("frameCount", static_cast<uint32_t>(frames));
      DescribeMedia(context, FirstMatch(*mask, first), entry);
      char16_t size[260];
      FormatByteSize(size, total);
      entry.SetAttribute("fileSize", size);
    }
  } else if (PlaylistNumber<int32_t>(entry, "tClass") == 0) {
    const auto file = PathOf(entry, "filename");
    if (file && IsReadableFile(file->c_str()) == 1) DescribeMedia(context, *file, entry);
  }
  // Recorded under the new id with the old one as first parameter, which is what a list still
  // holding the old id needs to find its record.
  Record(newId, 4, *id, 0);
}

}  // namespace

// Returns 1 when the operations were gone through, including those that were ignored, 0 when the
// context is not open or lacks a document or its items element, and -1 when an operation threw.
// After -1 the changes made up to then stay in the document and in changedItems, and *changes
// counts them. changes and notify may be null.
int SLWPlaylistContext::ApplyEditDocument(int32_t* changes, const char16_t* folder,
                                          lwos::HWND notify) {
  int32_t scratch = 0;
  if (changes == nullptr) changes = &scratch;
  *changes = 0;
  // Emptied before the checks, so that even after an answer of 0 no changes of an earlier edit are
  // left to be replayed.
  changedItems.count = 0;
  if (bOpen == 0 || !docPlaylist || !docEdit) return 0;
  const Node items = docPlaylist->SelectSingleNode("orvane/playlist/items");
  if (!items) return 0;
  EditRun run{this, items, folder};
  const lwos::xml::NodeList operations = docEdit->SelectNodes("orvane/playlist/item");
  const int64_t total = static_cast<int64_t>(operations.size());
  try {
    for (int64_t i = 0; i < total; ++i) {
      if (notify != nullptr) {
        // The percentage stands for the operations already finished: three operations post 0, 33
        // and 66, and the 100 follows after the loop. With no operations the loop is not entered,
        // so total is not 0 in the division.
        lwos::PostMessage(notify, WM_LW_PROGRESS, kProgressOfEdit,
                          static_cast<lwos::LPARAM>(i * 100 / total));
      }
      const Node& operation = operations[static_cast<size_t>(i)];
      // A missing or unreadable tOperation becomes -1 and falls to the default, which skips it.
      switch (PlaylistNumber<int32_t>(operation, "tOperation").value_or(-1)) {
        case 0:
          run.Insert(operation);
          break;
        case 1:
          run.Remove(operation);
          break;
        case 2:
          run.Move(operation);
          break;
        case 3:
          run.ChangeParams(operation);
          break;
        case 4:
          run.Refresh(operation);
          break;
        default:
          break;
      }
    }
  } catch (const lwos::xml::DomError&) {
    *changes = run.count;
    // The final 100 is not posted on this path, so a window that waits for it must also look at
    // the result.
    return -1;
  }
  if (notify != nullptr) lwos::PostMessage(notify, WM_LW_PROGRESS, kProgressOfEdit, 100);
  *changes = run.count;
  return 1;
}

}  // namespace lw
