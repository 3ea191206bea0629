#pragma once
// Message boxes that the core asks for (a damaged options file, questions before ending). The
// core has no dialogs of its own: one process-wide handler shows them. Without a handler the
// text goes to standard error and the box answers its default button at once; a desktop front
// end installs a dialog, tests install a recorder.
#include <cstdint>
#include <string>

#include "platform/os/types.h"

namespace lwos {

// What a handler receives: the owner window (may be null), the text, the caption and the style
// bits (MB_ values of win_values.h). It answers IDOK, IDCANCEL, IDYES or IDNO.
using MessageBoxHandler = int32_t (*)(HWND owner, const std::string& text,
                                      const std::string& caption, uint32_t style);

// Shows the box through the installed handler and returns its answer; the default handler
// answers the default button (IDOK or IDYES, the second button with MB_DEFBUTTON2).
int32_t MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t style);

// Installs a handler (null: the default) and returns the one it replaces. Install it before
// the core starts; it is read without a lock.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The answer the default handler gives for a style.
int32_t DefaultMessageBoxAnswer(uint32_t style);

}  // namespace lwos
