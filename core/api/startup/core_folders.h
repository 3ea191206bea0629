#pragma once
// The core's folders: creation of a user-only folder, deletion of temporary files, and the
// exports of the folder family. The folder members and their methods belong to the front-end
// object (frontend_object.h).
#include <cstdint>
#include <string>

#include "core/api/lw_api.h"

namespace lw {

// Deletes the files of one folder (ending with '/'; empty or null: the current directory) that
// match the mask ("*.tmp" when null or empty); directories are left alone. 1 with error 0; 1
// with 21 when nothing matched or nothing was deleted; 0 with 47 when a deletion failed, 0 with
// 74 when folder and mask exceed 259 characters.
int DeleteFiles(const char* folder, const char* mask, int* err);

// Makes sure a folder exists: 1 (error 0) when it existed or was created, 0 otherwise (5 for a
// null or empty path, 21 when it could not be made). With protection a new folder is created
// for the current user only (mode 0700); when that fails it is tried with the default mode.
// Only the last component is created.
int CheckOrCreateDirectory(const char* path, uint32_t length, int* err, bool protection);

// The per-user XDG data folder ($XDG_DATA_HOME, else ~/.local/share) with a trailing '/', empty
// when neither is known: the machine's common application-data folder of this system.
std::string CommonAppDataFolder();

}  // namespace lw

// --- exports ---------------------------------------------------------------------------------
LW_API int32_t LWGetDefaultNTHDataExchangePath(char* buffer, uint32_t size, int* err,
                                               uint32_t timeout);
LW_API int32_t LWGetDefaultNTHDataExchangePathW(char16_t* buffer, uint32_t size, int* err,
                                                uint32_t timeout);
LW_API int32_t LWSetDefaultNTHDataExchangePath(const char* path, int* err, uint32_t timeout);
LW_API int32_t LWSetRegistryPathExtension(const char16_t* extension, int* err, uint32_t timeout);
// The file found for read access with the registry path extension, into result (size
// characters): 13 without result, size or name, or when the path does not fit; 21 not found.
LW_API int32_t LWExistFile(char16_t* result, uint32_t size, const char16_t* name, int* err,
                           uint32_t timeout);
// As LWExistFile, but only a directory counts (21 otherwise) and it gets a trailing '/'.
LW_API int32_t LWExistDirectory(char16_t* result, uint32_t size, const char16_t* name, int* err,
                                uint32_t timeout);
// 1 when the folder exists afterwards (created for the current user only, whatever the flag).
LW_API int32_t LWCheckOrCreateDirectory(const char* path, int32_t flag, int* err);
LW_API int32_t LWDeleteFiles(const char* folder, const char* mask, int* err);
LW_API int32_t LWDeleteTempFiles(const char* mask, int* err, uint32_t timeout);
