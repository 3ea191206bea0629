/*
 * Chooses the path, makes the folder if missing, then checks what is there; a failed step returns
 * through Refuse, which yields the empty string.
 */
#include "platform/os/runtime_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/diagnostics.h"

namespace lwos {
namespace {

std::string FolderPath() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    // "/run/user/1000/" ends up as "/run/user/1000/lumacore".
    std::string base = xdg;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/lumacore";
  }
  return "/tmp/lumacore-" + std::to_string(geteuid());
}

std::string Refuse(const std::string& folder, const std::string& why) {
  ReportDiagnosticNote("the runtime folder " + folder + " is not used: " + why);
  return "";
}

}  // namespace

namespace detail {

bool IsOwnPrivateFile(const struct stat& st) {
  // For the owner's file, mode 0755 passes and 0775 fails on the group write bit.
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace detail

std::string GetRuntimeFolder() {
  const std::string folder = FolderPath();
  // An existing folder is no failure here; the checks below judge it.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Refuse(folder, std::string("it cannot be made (") + std::strerror(errno) + ")");
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link fails the directory test.
  if (lstat(folder.c_str(), &st) != 0) {
    return Refuse(folder, std::string("it cannot be read (") + std::strerror(errno) + ")");
  }
  if (!S_ISDIR(st.st_mode)) return Refuse(folder, "it is no directory");
  // Tested apart so the note gives the exact reason; after it only the write bits can fail.
  if (st.st_uid != geteuid()) return Refuse(folder, "it belongs to another user");
  if (!detail::IsOwnPrivateFile(st)) return Refuse(folder, "others may write to it");
  return folder;
}

}  // namespace lwos
