/*
 * Wraps the front-end object's wide file search in UTF-8 strings and converts configuration text
 * between its disk and memory forms. ConfigFileTarget runs the same search for writing and falls
 * back to the host folder, so a file that exists nowhere yet gets a path too.
 */
#include "core/api/startup/config_file_search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/atomic_file.h"
#include "platform/os/utf_text.h"

namespace lw {

std::string SearchConfigFile(SLWFrontendObject* object, int32_t access, const std::u16string& name,
                             int* err) {
  char16_t* found = nullptr;
  uint32_t length = 0;
  std::u16string extension;
  // The lock is released before SearchFileW, which takes it itself. If it is not obtained, the
  // search goes on with an empty extension.
  if (object->lock.Lock(false, kInfiniteTimeout) == kStatusDone) {
    extension = object->registryPathExtensionW;
    object->lock.Unlock();
  }
  if (object->SearchFileW(access, name.c_str(), extension.c_str(), &found, &length, err,
                          kInfiniteTimeout) != kStatusDone) {
    return {};
  }
  std::string path = lwos::Utf16ToUtf8(std::u16string_view(found, length));
  std::free(found);
  return path;
}

std::string ConfigFileTarget(SLWFrontendObject* object, const std::u16string& name) {
  int ignored = 0;
  std::string path = SearchConfigFile(object, 2, name, &ignored);
  if (!path.empty()) return path;
  std::string host;
  if (object->lock.Lock(false, kInfiniteTimeout) == kStatusDone) {
    host = object->hostFolder;
    object->lock.Unlock();
  }
  return host + lwos::Utf16ToUtf8(name);
}

bool ReadConfigText(const std::string& path, uint64_t maxBytes, std::string* text) {
  if (!ReadWholeFile(path.c_str(), maxBytes, text)) return false;
  // A text without a zero byte keeps its full length, as strnlen stops at size().
  text->resize(strnlen(text->data(), text->size()));
  return true;
}

std::string WithCrLfAndZero(const std::string& text) {
  std::string disk;
  disk.reserve(text.size() + text.size() / 16 + 1);
  for (const char c : text) {
    if (c == '\n') disk += '\r';
    disk += c;
  }
  disk += '\0';
  return disk;
}

}  // namespace lw
