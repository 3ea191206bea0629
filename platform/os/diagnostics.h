#pragma once
// Counters of the platform layer for leak checks in tests and diagnostics, and the notes it
// leaves when it has to work around something (a runtime folder it cannot use, ...).
#include <cstdint>
#include <string>
#include <vector>

namespace lwos {

// Events and thread objects that exist in the process: handles not yet closed, plus objects
// still held by a running wait or an abandoned thread.
uint32_t GetLiveObjectCount();

// Says once per distinct text what the layer could not do as designed and what it does instead:
// written to standard error and kept for GetDiagnosticNotes.
void ReportDiagnosticNote(const std::string& text);
// Every distinct note so far, oldest first.
std::vector<std::string> GetDiagnosticNotes();

}  // namespace lwos
