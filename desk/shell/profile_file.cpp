/*
 * Reads, edits and writes INI-style text while keeping the lines it does not touch, comments and
 * blank ones included. Load decodes a file into a list of lines; Get and Set search that list anew
 * on each call, with no separate index of sections or keys. Set changes memory only, and Save
 * writes the lines to a temporary file that then takes the place of the old one.
 */
#include "desk/shell/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "desk/shell/text_values.h"
#include "platform/os/utf_text.h"

namespace lumadesk {
namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// The result is a view into the caller's text and is valid only as long as that text.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The section name of a "[name]" line, or nothing.
std::optional<std::u16string_view> SectionOf(std::u16string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != u'[') return std::nullopt;
  // The first closing bracket ends the name and what follows is ignored: "[startup] x" gives
  // startup. "[]" gives an empty name, which still counts as a section line.
  const size_t close = line.find(u']');
  if (close == std::u16string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// Splits a "key=value" line; false for a comment or a line without '='.
bool KeyValueOf(std::u16string_view line, std::u16string_view* key, std::u16string_view* value) {
  const std::u16string_view t = Trim(line);
  if (t.empty() || t.front() == u';') return false;
  // Split at the first equals sign, so "a=b=c" has the key a and the value b=c.
  const size_t eq = t.find(u'=');
  if (eq == std::u16string_view::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

// A byte-order mark is no content, also where a second one follows the first: left in the text
// it would be written back as the mark of the saved file and lost when that is read again.
std::u16string WithoutMarks(std::u16string text) {
  size_t marks = 0;
  while (marks < text.size() && text[marks] == u'\uFEFF') ++marks;
  text.erase(0, marks);
  return text;
}

std::u16string DecodeText(const std::string& bytes) {
  // The bytes FF FE mark little-endian UTF-16; anything else is read as UTF-8.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    // Takes whole pairs only: 61 00 gives the letter a, and an odd last byte is dropped. The
    // unsigned casts keep bytes from 0x80 up from turning negative before they are combined.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
  }
  std::string_view text(bytes);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return lwos::Utf8ToUtf16(text);
}

std::u16string Decode(const std::string& bytes) {
  return WithoutMarks(DecodeText(bytes));
}

}  // namespace

bool ProfileFile::Load(const std::string& path) {
  // Cleared first, so a load that fails leaves no lines of an earlier file.
  lines_.clear();
  // Non-blocking, so that a FIFO in the file's place never blocks the program.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes;
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // A single read may deliver less than was asked for, hence the loop.
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // If the file shrank after its size was taken, this cuts off the zero bytes that were never
    // filled.
    bytes.resize(done);
  }
  close(fd);
  if (ok) Parse(bytes);
  return ok;
}

void ProfileFile::Parse(const std::string& bytes) {
  lines_.clear();
  // Looked up in the raw bytes, because the loop below strips the carriage returns. One CRLF
  // anywhere makes Text end every line that way.
  crlf_ = bytes.find("\r\n") != std::string::npos;
  const std::u16string text = Decode(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    // Carriage returns at a line's end are its line break, never its content.
    while (!line.empty() && line.back() == u'\r') line.pop_back();
    lines_.push_back({std::move(line)});
    // A final line break adds no empty line, since start then equals the text's size; a last line
    // without one is still kept.
    start = end + 1;
  }
}

long ProfileFile::FindSection(std::u16string_view section) const {
  // With several sections of the same name the first one counts, for reading and writing alike.
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionOf(lines_[i].text);
    if (name && SameNoCase(*name, section)) return static_cast<long>(i);
  }
  return -1;
}

// Nothing is returned for a missing section or key, whereas "key=" gives an empty string. The
// first matching key in the section wins.
std::optional<std::u16string> ProfileFile::Get(std::u16string_view section,
                                               std::u16string_view key) const {
  const long head = FindSection(section);
  if (head < 0) return std::nullopt;
  for (size_t i = static_cast<size_t>(head) + 1; i < lines_.size(); ++i) {
    if (SectionOf(lines_[i].text)) break;
    std::u16string_view k, v;
    if (!KeyValueOf(lines_[i].text, &k, &v) || !SameNoCase(k, key)) continue;
    // Removes one surrounding pair of quotes after trimming, so blanks inside them survive. The
    // size test keeps a lone quote from being taken for a pair.
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') v = v.substr(1, v.size() - 2);
    return std::u16string(v);
  }
  return std::nullopt;
}

void ProfileFile::Set(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) {
  std::u16string line(key);
  line += u'=';
  line += value;
  long head = FindSection(section);
  if (head < 0) {
    std::u16string header = u"[";
    header += section;
    header += u']';
    lines_.push_back({std::move(header)});
    lines_.push_back({std::move(line)});
    return;
  }
  // Without a matching key the new line goes after the last non-blank one. For the lines [a], x=1,
  // an empty one and [b], insertAt moves from 1 to 2, so the new key lands before the empty line
  // and still in [a].
  size_t insertAt = static_cast<size_t>(head) + 1;
  for (size_t i = insertAt; i < lines_.size(); ++i) {
    if (SectionOf(lines_[i].text)) break;
    std::u16string_view k, v;
    if (KeyValueOf(lines_[i].text, &k, &v)) {
      if (SameNoCase(k, key)) {
        // Replaces the whole line, including its old spacing and quotes, at the place where Get
        // finds the key.
        lines_[i].text = std::move(line);
        return;
      }
    }
    // After the section's last non-empty line.
    if (!Trim(lines_[i].text).empty()) insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<long>(insertAt), {std::move(line)});
}

// The output is UTF-8 without a byte-order mark, even when the file read was UTF-16.
std::string ProfileFile::Text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += lwos::Utf16ToUtf8(l.text);
    out += crlf_ ? "\r\n" : "\n";
  }
  return out;
}

bool ProfileFile::Save(const std::string& path) const {
  // Never over a device node, a FIFO or a folder.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
  // writes the chosen name into this string, which the later calls use.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  const std::string bytes = Text();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Flushed to the disk before the rename, so that the name does not come to stand for data not
  // yet written.
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  // The close comes first so that it happens on every path; the rename runs only if all before it
  // succeeded, and otherwise the old file stays as it was.
  if (close(fd) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    // unlink may change errno, so the cause is kept for the caller.
    const int cause = errno;
    unlink(temp.c_str());
    errno = cause;
    return false;
  }
  return true;
}

}  // namespace lumadesk
