/*
 * Converts desktop warp settings between a GUI control block and an XML file. In the block the
 * init buffer holds one SLWDesktopWarpSettings and the work buffer holds screenCount
 * SLWDesktopWarpScreen entries back to back. TransferDesktopWarpFile opens the file and hands the
 * stream to WriteDesktopWarpSettings or ReadDesktopWarpSettings, which go through the helpers for
 * the single elements. Results are 1 for success, 0 for arguments or content with nothing to work
 * on, and -1 for a failure. Element and attribute names occur once on the writing and once on the
 * reading side and must stay the same in both.
 */
#include "core/api/requests/desktop_warp_settings.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/agents/size_rect_xml.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/formats/file_loading.h"
#include "core/formats/text_helpers.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/record_xml.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/utf_text.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::SLWRect;
using LWRunTimeEnvironement::SLWSize;

// Views a fixed field up to its first zero, or the whole array when it has none, so an
// unterminated field is not read past its end. The view points into the record and must not
// outlive it.
template <size_t N>
std::u16string_view Field(const char16_t (&field)[N]) {
  return std::u16string_view(field, std::find(field, field + N, u'\0') - field);
}

// Writes what ReadScreen takes back. That function refuses a screen without its ID, its sizes, its
// rectangle or fControl, so none of these may be dropped here.
void AppendScreen(lwos::xml::Node parent, const SLWDesktopWarpScreen& s) {
  lwos::xml::Node screen = parent.AppendElement("Screen");
  screen.SetAttribute("displayID", Field(s.displayID));
  LWRunTimeEnvironement::WriteSizeElement(screen, "szDisplay", {s.szDisplay[0], s.szDisplay[1]});
  screen.SetAttribute("qDisplayRows", s.qDisplayRows);
  screen.SetAttribute("qDisplayCols", s.qDisplayCols);
  LWRunTimeEnvironement::WriteRectElement(screen, {s.rROI[0], s.rROI[1], s.rROI[2], s.rROI[3]});
  LWRunTimeEnvironement::WriteSizeElement(screen, "szOverlapDisplay",
                                          {s.szOverlapDisplay[0], s.szOverlapDisplay[1]});
  screen.SetAttribute("fControl", s.fControl);
  screen.SetAttribute("qConsolidation", s.qConsolidation);
}

// Copies a wide attribute into its field when it fits (with its terminator); false otherwise.
template <size_t N>
bool CopyWide(const std::u16string& text, char16_t (&field)[N]) {
  // Equality is refused too, because one unit is needed for the terminator: a field of 8 units
  // takes at most 7.
  if (text.size() >= N) return false;
  std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
  field[text.size()] = u'\0';
  return true;
}

// One Screen element into a cleared entry; false when a part it needs is missing.
bool ReadScreen(const lwos::xml::Node& element, SLWDesktopWarpScreen* s) {
  std::memset(s, 0, sizeof *s);
  const std::optional<std::u16string> id = element.Attribute16("displayID");
  if (!id || !CopyWide(*id, s->displayID)) return false;
  SLWSize size;
  if (LWRunTimeEnvironement::ReadSizeElement(element, "szDisplay", &size) != 1) return false;
  s->szDisplay[0] = size.width;
  s->szDisplay[1] = size.height;
  // The grid falls back to one row and one column. The results of the two reads are ignored, so an
  // element without these attributes is still accepted.
  s->qDisplayRows = 1;
  s->qDisplayCols = 1;
  ReadRecordAttribute(element, "qDisplayRows", &s->qDisplayRows);
  ReadRecordAttribute(element, "qDisplayCols", &s->qDisplayCols);
  SLWRect rect;
  SLWSize overlap;
  if (LWRunTimeEnvironement::ReadRectElement(element, &rect) != 1 ||
      LWRunTimeEnvironement::ReadSizeElement(element, "szOverlapDisplay", &overlap) != 1 ||
      !ReadRecordAttribute(element, "fControl", &s->fControl)) {
    return false;
  }
  s->rROI[0] = rect.left;
  s->rROI[1] = rect.top;
  s->rROI[2] = rect.right;
  s->rROI[3] = rect.bottom;
  s->szOverlapDisplay[0] = overlap.width;
  s->szOverlapDisplay[1] = overlap.height;
  // A missing value and a stored 0 are treated alike: both take the consolidation from the global
  // runtime options.
  if (!ReadRecordAttribute(element, "qConsolidation", &s->qConsolidation) ||
      s->qConsolidation == 0) {
    s->qConsolidation = static_cast<uint32_t>(GlobalRuntimeOptions.ConsolidationQ);
  }
  return true;
}

// The settings record from the document; false when a part it needs is missing.
bool ReadSettings(const lwos::xml::Document& document, SLWDesktopWarpSettings* settings) {
  SLWFileVersion version{};
  ReadVersionBuild(document.SelectSingleNode("/orvane/desktopwarp/settings"), &version);
  const lwos::xml::Node options = document.SelectSingleNode("/orvane/desktopwarp/Options");
  // The four options are required, whereas the LWS and Files elements further down may be absent
  // and then leave their fields as the caller cleared them.
  if (!options || !ReadRecordAttribute(options, "fDWMethod", &settings->fDWMethod) ||
      !ReadRecordAttribute(options, "fMouse", &settings->fMouse) ||
      !ReadRecordAttribute(options, "bAggressive", &settings->bAggressive) ||
      !ReadRecordAttribute(options, "fSticky", &settings->fSticky)) {
    return false;
  }
  settings->fDWMethod &= kDesktopWarpMethodMask;
  if (const lwos::xml::Node lws = document.SelectSingleNode("/orvane/desktopwarp/LWS")) {
    if (const std::optional<std::u16string> name = lws.Attribute16("name")) {
      // The cut is made on UTF-8 bytes. If it would fall on the second byte of a two-byte
      // character, that byte has the form 10xxxxxx and the length steps back by one, which drops
      // the whole character.
      std::string text = lwos::Utf16ToUtf8(*name);
      // Cut to the field, never inside a character.
      size_t length = std::min(text.size(), sizeof settings->calibSetName - 1);
      while (length > 0 && length < text.size() && (text[length] & 0xC0) == 0x80) --length;
      // No terminator is copied. The length is at most the field size less one and the caller
      // zeroed the record, so the byte after the text is already 0.
      std::memcpy(settings->calibSetName, text.data(), length);
    }
  }
  if (const lwos::xml::Node files = document.SelectSingleNode("/orvane/desktopwarp/Files")) {
    const std::optional<std::u16string> path = files.Attribute16("path");
    const std::optional<std::u16string> prefix = files.Attribute16("prefix");
    // A path or prefix that is too long refuses the file, where an overlong set name is merely
    // cut.
    if ((path && !CopyWide(*path, settings->path)) ||
        (prefix && !CopyWide(*prefix, settings->prefix))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The block is checked before the stream, so an unusable block gives 0 even when the file is null.
int WriteDesktopWarpSettings(FILE* file, const SLWUMA_GUICtrlData* block) {
  if (block == nullptr || block->type != kGUICtrlTypeDesktopWarp || block->initBuffer == nullptr ||
      block->initSize < sizeof(SLWDesktopWarpSettings)) {
    return 0;
  }
  SLWDesktopWarpSettings settings;
  std::memcpy(&settings, block->initBuffer, sizeof settings);
  // A negative count is clamped first so that it cannot turn into a huge unsigned one; the next
  // test then refuses it. The 64-bit type keeps the product with the entry size from overflowing.
  const auto count = static_cast<uint64_t>(std::max(settings.screenCount, 0));
  if (settings.screenCount < 0 ||
      (count > 0 &&
       (block->workBuffer == nullptr || block->workSize < count * sizeof(SLWDesktopWarpScreen)))) {
    return 0;
  }
  if (file == nullptr) return -1;
  std::u16string text;
  try {
    lwos::xml::Document document;
    document.AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
    lwos::xml::Node warp = document.AppendElement("orvane").AppendElement("desktopwarp");
    lwos::xml::Node version = warp.AppendElement("settings");
    version.SetAttribute("version", "3.3.1");
    version.SetAttribute("build", "6231");
    lwos::xml::Node options = warp.AppendElement("Options");
    options.SetAttribute("fDWMethod", settings.fDWMethod);
    options.SetAttribute("fMouse", settings.fMouse);
    options.SetAttribute("bAggressive", settings.bAggressive);
    options.SetAttribute("fSticky", settings.fSticky);
    const size_t nameLength = strnlen(settings.calibSetName, sizeof settings.calibSetName);
    if (nameLength > 0) {
      warp.AppendElement("LWS").SetAttribute(
          "name", lwos::Utf8ToUtf16(std::string_view(settings.calibSetName, nameLength)));
    }
    // One non-empty field is enough to write the element, and then both attributes are written,
    // one of them possibly empty.
    if (settings.path[0] != u'\0' || settings.prefix[0] != u'\0') {
      lwos::xml::Node files = warp.AppendElement("Files");
      files.SetAttribute("path", Field(settings.path));
      files.SetAttribute("prefix", Field(settings.prefix));
    }
    for (uint64_t i = 0; i < count; ++i) {
      // Copied into a local because the work buffer is plain bytes and need not be aligned for the
      // record.
      SLWDesktopWarpScreen screen;
      std::memcpy(&screen, block->workBuffer + i * sizeof screen, sizeof screen);
      AppendScreen(warp, screen);
    }
    // The whole text exists before the first byte is written, so an exception while building it
    // leaves the stream untouched.
    text = document.ToUtf16(false);
  } catch (const std::exception&) {
    return -1;
  }
  const size_t bytes = text.size() * sizeof(char16_t);
  return std::fwrite(text.data(), 1, bytes, file) == bytes ? 1 : -1;
}

// Reads the document into the block, reusing an init buffer of the right type and size. After a
// failure the block may already hold part of the settings, so callers must go by the result.
int ReadDesktopWarpSettings(FILE* file, SLWUMA_GUICtrlData* block) {
  if (block == nullptr) return 0;
  SLWWideTextArray wide;
  if (ReadUtf16Tail(&wide, file) != 1) return -1;
  if (wide.count <= 1) return 0;
  // The text ends at its first zero unit.
  const std::u16string_view text(wide.data, std::char_traits<char16_t>::length(wide.data));
  try {
    lwos::xml::Document document;
    // Parsed before the block is touched: a file that is not XML leaves the block as it was.
    if (!document.LoadXml(text)) return -1;
    if (block->type != kGUICtrlTypeDesktopWarp || block->initBuffer == nullptr ||
        block->initSize != sizeof(SLWDesktopWarpSettings)) {
      if (block->initSize != sizeof(SLWDesktopWarpSettings)) {
        FreeCtrlDataBuffer(block->initBuffer);
        block->initBuffer = nullptr;
        block->initSize = 0;
      }
      if (CreateGUICtrlInitBuffer(block, kGUICtrlTypeDesktopWarp, nullptr, 0) != 1) return -1;
    }
    std::memset(block->initBuffer, 0, sizeof(SLWDesktopWarpSettings));
    SLWDesktopWarpSettings settings;
    std::memset(&settings, 0, sizeof settings);
    const bool settingsRead = ReadSettings(document, &settings);
    // Copied before the result is looked at. A failed read therefore leaves the fields reached so
    // far with a screenCount of 0, not the former settings.
    std::memcpy(block->initBuffer, &settings, sizeof settings);
    if (!settingsRead) return -1;
    std::vector<SLWDesktopWarpScreen> screens;
    for (const lwos::xml::Node& element : document.SelectNodes("/orvane/desktopwarp/Screen")) {
      screens.emplace_back();
      // The screens are collected apart from the block, so one bad element fails the read before
      // the work buffer is replaced.
      if (!ReadScreen(element, &screens.back())) return -1;
    }
    // Settings without screens are valid. The work buffer is not touched here, so only
    // screenCount, which is 0, tells how many entries count.
    if (screens.empty()) return 1;
    const uint64_t bytes = uint64_t{screens.size()} * sizeof(SLWDesktopWarpScreen);
    if (bytes > UINT32_MAX ||
        CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(bytes), screens.data()) != 1) {
      return -1;
    }
    // Set last, once the work buffer holds the entries; until then the block shows 0 screens.
    settings.screenCount = static_cast<int32_t>(screens.size());
    std::memcpy(block->initBuffer, &settings, sizeof settings);
    return 1;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace lw

namespace LWRunTimeEnvironement {
namespace {
// A settings file is a few kilobytes per screen: a larger one is none.
constexpr uint64_t kMaxDesktopWarpFileBytes = uint64_t{16} << 20;
}  // namespace

int CLWSA_IdleScheduler::TransferDesktopWarpFile(const char* path, lw::SLWUMA_GUICtrlData* block,
                                                 bool write) {
  if (path == nullptr || path[0] == '\0' || block == nullptr) return 0;
  if (write) {
    // The file is replaced whole: a failed write leaves the old one.
    lw::AtomicFile out(path);
    if (out.stream() == nullptr) return -1;
    const int written = lw::WriteDesktopWarpSettings(out.stream(), block);
    // Commit is reached only after a complete write. A result of 0 or -1 is passed on without it,
    // and a failed commit turns 1 into -1.
    return written == 1 && !out.Commit() ? -1 : written;
  }
  FILE* in = lw::OpenForReading(path, kMaxDesktopWarpFileBytes);
  if (in == nullptr) return -1;
  const int read = lw::ReadDesktopWarpSettings(in, block);
  std::fclose(in);
  return read;
}

}  // namespace LWRunTimeEnvironement
