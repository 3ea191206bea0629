#pragma once
// The per-user runtime folder, where the processes of one user meet: the registered message
// names, one broadcast socket per process, and later the process interface's named objects.
//
// It is $XDG_RUNTIME_DIR/lumacore when XDG_RUNTIME_DIR is an absolute path, else
// /tmp/lumacore-<uid>, created with mode 0700 when missing. A folder that is not a directory (a
// symbolic link included), belongs to another user or may be written by others is refused, and so
// is any file in it that fails the same test: another user could otherwise plant names or sockets.
#include <sys/stat.h>

#include <string>

namespace lwos {

// The folder (no trailing slash), or "" when it cannot be used; the reason is reported once as
// a diagnostics note. Looked up on every call, so a folder removed meanwhile is made again.
std::string GetRuntimeFolder();

namespace detail {

// True for a file of the runtime folder that may be used: owned by this process's user and not
// writable by group or others.
bool IsOwnPrivateFile(const struct stat& st);

}  // namespace detail
}  // namespace lwos
