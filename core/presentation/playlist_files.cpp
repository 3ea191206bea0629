/*
 * Answers questions about the files a playlist names: where a name points, whether it can be read,
 * what kind of media it is, what a mask matches and how a size is shown. The functions share no
 * state and can be called in any order. Paths come in as UTF-16 and are converted to UTF-8 only
 * for the system calls. Results go to out parameters, with the return value telling whether or how
 * many.
 */
#include "core/presentation/playlist_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/os/utf_text.h"
#include "platform/xml/variant.h"

namespace lw {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

// Folds ASCII letters only, which is enough for the table and keeps the result independent of the
// locale.
char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

struct ExtensionKind {
  const char16_t* letters;
  int32_t category;
  int32_t format;
  bool exact;  // only with exactly these letters, not as the start of a longer extension
};

// The first match wins, and an entry that is not exact also matches as a prefix: "tiff" is found
// through TIF and gives 1 and 3. An exact entry needs the same length, so "lwsx" misses LWS and
// stays an unknown video.
constexpr ExtensionKind kExtensions[] = {
    {u"BMP", 1, 0, false},  {u"JPG", 1, 1, false}, {u"JPEG", 1, 1, false}, {u"PNG", 1, 2, false},
    {u"TIF", 1, 3, false},  {u"AVI", 2, 0, false}, {u"WMV", 2, 1, false},  {u"MPG", 2, 2, false},
    {u"MPEG", 2, 2, false}, {u"MP4", 2, 2, false}, {u"MOV", 2, 3, false},  {u"MKV", 2, 4, false},
    {u"LWS", 3, 1, true},   {u"LWE", 3, 2, true},  {u"LWX", 3, 3, true},   {u"CMD", 3, 5, false},
};

}  // namespace

bool IsAbsolutePlaylistPath(std::u16string_view path) {
  return path.find(u':') != std::u16string_view::npos || (!path.empty() && IsSeparator(path[0]));
}

bool ResolvePlaylistPath(std::u16string_view name, const char16_t* folder, std::u16string* out) {
  out->clear();
  if (folder != nullptr && folder[0] != 0 && !IsAbsolutePlaylistPath(name)) out->assign(folder);
  out->append(name);
  // A result of exactly 259 characters still passes. On failure *out keeps the text that was too
  // long, so callers have to look at the return value.
  return !out->empty() && out->size() <= kMaxPlaylistPath;
}

int IsReadableFile(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return 0;
  const std::string narrow = lwos::Utf16ToUtf8(path);
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file counts as one, while folders and
  // devices do not.
  if (stat(narrow.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return access(narrow.c_str(), R_OK) == 0 ? 1 : 0;
}

int ClassifyMediaExtension(const char16_t* extension, int32_t* category, int32_t* format) {
  if (extension == nullptr) return 0;
  *category = 2;
  *format = 5;
  const size_t length = std::char_traits<char16_t>::length(extension);
  // No table entry can fit such a length, and the defaults of 2 and 5 are already stored. Unknown
  // is a valid answer, so the result is 1.
  if (length < 3 || length > 4) return 1;
  for (const ExtensionKind& kind : kExtensions) {
    const size_t letters = std::char_traits<char16_t>::length(kind.letters);
    if (letters > length || (kind.exact && letters != length)) continue;
    bool same = true;
    for (size_t i = 0; i < letters && same; ++i) same = Upper(extension[i]) == kind.letters[i];
    if (same) {
      *category = kind.category;
      *format = kind.format;
      return 1;
    }
  }
  return 1;
}

int32_t FindPlaylistFiles(lwos::DirectoryEntry* first, const char16_t* mask, uint64_t* total) {
  if (total != nullptr) *total = 0;
  if (mask == nullptr || mask[0] == 0) return 0;
  std::string pattern = lwos::Utf16ToUtf8(mask);
  // Masks may be written with backslashes, which are not separators on this platform.
  for (char& c : pattern) {
    if (c == '\\') c = '/';
  }
  std::vector<lwos::DirectoryEntry> entries;
  if (!lwos::ListDirectory(pattern, &entries)) return 0;
  int32_t count = 0;
  uint64_t sum = 0;
  for (const lwos::DirectoryEntry& entry : entries) {
    // Folders are left out of the count, the sum and *first. With no matching file *first is not
    // touched.
    if ((entry.attributes & lwos::kFileAttributeDirectory) != 0) continue;
    if (count == 0 && first != nullptr) *first = entry;
    ++count;
    sum += entry.size;
  }
  if (total != nullptr) *total = sum;
  return count;
}

int FormatByteSize(char16_t* buffer, uint64_t bytes) {
  if (buffer == nullptr) return 0;
  static const char* const kUnits[] = {"", " KiB", " MiB", " GiB", " TiB"};
  static const int kDecimals[] = {0, 1, 1, 2, 3};
  double quotient = static_cast<double>(bytes);
  int divisions = 0;
  // Stops at five divisions, one more than there are units. From 1024 TiB on, the size is
  // therefore written in plain bytes, as are sizes below 1024.
  while (divisions < 5 && quotient / 1024.0 >= 1.0) {
    quotient /= 1024.0;
    ++divisions;
  }
  std::string text;
  if (divisions == 0 || divisions == 5) {
    text = std::to_string(bytes) + " B";
  } else {
    // Rounding down keeps a size from reaching the next unit: 1048575 bytes are 1023.999 KiB and
    // give "1023.9 KiB", where rounding would give 1024.0.
    const double scale = std::pow(10.0, kDecimals[divisions]);
    lwos::xml::AppendFixed(text, std::floor(quotient * scale) / scale, kDecimals[divisions]);
    text += kUnits[divisions];
  }
  const std::u16string wide = lwos::Utf8ToUtf16(text);
  // The limit of 259 leaves room for the terminator in the caller's 260 characters.
  const size_t n = std::min<size_t>(wide.size(), 259);
  std::memcpy(buffer, wide.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return n > 0 ? 1 : 0;
}

}  // namespace lw
