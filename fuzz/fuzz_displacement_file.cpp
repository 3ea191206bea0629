// X and Y displacement files of a display, read at the size their first lines name (bounded)
// and at a fixed small size.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/formats/displacement_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  lw::SLWExternParameter files{};
  // A path as long as the field is refused too: the copies below bring no terminator, and the
  // zeroed struct supplies it only if a byte is left over.
  if (path.size() >= sizeof(files.strDisplacementFileX)) return 0;
  std::memcpy(files.strDisplacementFileX, path.data(), path.size());
  std::memcpy(files.strDisplacementFileY, path.data(), path.size());
  const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  const long w = std::strtol(text.c_str(), nullptr, 10);
  const size_t feed = text.find('\n');
  // Text starting "4\n3\n" gives w = 4 and, read from just after the line feed, h = 3. Without a
  // line feed h is 0, which skips the two reads at the named size.
  const long h = feed == std::string::npos ? 0 : std::strtol(text.c_str() + feed + 1, nullptr, 10);
  lw::SLWImage map;
  if (w > 0 && h > 0 && w <= 512 && h <= 512) {
    lw::ReadDisplacementFile(&files, &map, static_cast<int32_t>(w), static_cast<int32_t>(h), 1, 1,
                             0);
    lw::ReadDisplacementFile(&files, &map, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 1,
                             1);
  }
  // These two run for every input that gets this far, even when its own dimensions were refused
  // above.
  lw::ReadDisplacementFile(&files, &map, 3, 2, 1, 1, 0);
  lw::ReadDisplacementFile(&files, &map, 3, 2, 0, 0, 0);
  return 0;
}
