#pragma once
// A start-configuration file in the Windows profile form: "[section]" lines and "key=value"
// lines, read and changed key by key as the private-profile functions do (sections and keys
// without regard to case, blanks around keys and values dropped, a value in double quotes taken
// without them, lines starting with ';' kept as comments).
//
// The file is read whole (a regular file of at most kMaxBytes, UTF-8 or UTF-16 with its byte
// order mark, LF or CR LF) and saved whole through a temporary in its folder, which replaces it
// only once written completely; the line end of the file read is kept.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumadesk {

class ProfileFile {
 public:
  static constexpr size_t kMaxBytes = 1 << 20;

  // The text of a file; false when it is not a readable regular file or too large.
  bool Load(const std::string& path);
  // The same from bytes (what Load reads).
  void Parse(const std::string& bytes);

  // The value of a key; nothing when the section or the key is missing.
  std::optional<std::u16string> Get(std::u16string_view section, std::u16string_view key) const;
  // Sets a key, adding the section at the end and the key at the end of its section when
  // missing.
  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);

  // The whole text as Save writes it (UTF-8).
  std::string Text() const;
  // Writes the text to path through a temporary beside it; false when that fails (the file is
  // then as it was).
  bool Save(const std::string& path) const;

 private:
  struct Line {
    std::u16string text;  // the line as read (without its line end)
  };
  // Index of the section header, or -1.
  long FindSection(std::u16string_view section) const;
  std::vector<Line> lines_;
  bool crlf_ = false;
};

}  // namespace lumadesk
