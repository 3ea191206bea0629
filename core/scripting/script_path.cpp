/*
 * Turns the name of a script into a file path: a path, or any name when there is no runtime, is
 * checked and copied unchanged, and other names go to the front end's search.
 */
#include "core/scripting/script_path.h"

#include <cstring>

#include "core/api/core_runtime.h"
#include "core/runtime/files/file_names.h"
#include "core/scripting/xml_script_parser.h"

namespace lw {
namespace {

constexpr int32_t kErrNotReadable = 21;
constexpr size_t kPathChars = 260;

void SetErr(int32_t* err, int32_t value) {
  if (err != nullptr) *err = value;
}

bool IsPathAsItStands(const char* name) {
  return name[0] == '/' || name[0] == '\\' || std::strchr(name, ':') != nullptr;
}

}  // namespace

int ResolveScriptPath(int32_t* err, const char* name, char* out, SLWCoreRuntime* runtime,
                      uint32_t timeout) {
  if (out != nullptr) out[0] = 0;
  if (name == nullptr || name[0] == 0 || out == nullptr) {
    SetErr(err, kErrScriptMissing);
    return 0;
  }
  if (runtime == nullptr || IsPathAsItStands(name)) {
    // The length check comes first because the copy below has no limit of its own.
    if (std::strlen(name) >= kPathChars || !IsReadableFile(name)) {
      SetErr(err, kErrNotReadable);
      return 0;
    }
    std::strcpy(out, name);
    SetErr(err, 0);
    return 1;
  }
  int searchErr = 0;
  if (runtime->frontend.FindFileA(out, name, &searchErr, timeout) != 1) {
    // Drops whatever the search may have left, so a failure always yields an empty path.
    out[0] = 0;
    SetErr(err, searchErr != 0 ? searchErr : kErrNotReadable);
    return 0;
  }
  SetErr(err, 0);
  return 1;
}

}  // namespace lw
