#pragma once
// Internal to the platform layer: registered window-message names, shared by the processes of
// one user.
//
// The names live in the runtime folder's file "message-names", one per line (lower case, with
// backslash, CR and LF escaped). A process reads the whole file and appends a new name only under
// an exclusive flock, and a name's id is 0xC000 plus its line index, so every process of the user
// gives a name the same id. A last line without its line end (a writer that died half-way) is no
// name; the next writer ends it first, which spends one id on it. Each process keeps the names it
// has read. When the folder or the file cannot be used, the process numbers the names it meets
// itself from then on, after the ids it already knows (said once as a diagnostics note); ids then
// agree only within the process.
#include <cstdint>

namespace lwos::detail {

// Names are refused from this many characters on.
inline constexpr uint32_t kMessageNameLimit = 256;

// The id of a name, registered when new. 0 with the last error set for a null or empty name or
// one of kMessageNameLimit characters or more (ERROR_INVALID_PARAMETER), when all ids up to
// 0xFFFF are taken (ERROR_NOT_ENOUGH_MEMORY), and when another process held the names file's lock
// for 5 s (ERROR_TIMEOUT; the next registration tries again).
// With wait false, a lock held by another process fails at once (ERROR_TIMEOUT) instead. A name
// that is in the file already needs no lock: it is found while another process holds it.
uint32_t RegisterMessageName(const char* name, bool wait = true);

// Forgets the names known so far and a switch to process-local numbering, so that the next
// registration reads the runtime folder found then (tests switch folders).
void ForgetMessageNames();

}  // namespace lwos::detail
