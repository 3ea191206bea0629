/*
 * Reads the live kernel object counter and keeps a mutex-guarded, process-wide list of distinct
 * notes, echoing each to standard error when it is first added.
 */
#include "platform/os/diagnostics.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/os/internal/kernel_object.h"

namespace lwos {
namespace {

struct Notes {
  std::mutex lock;
  std::vector<std::string> texts;
};

Notes& AllNotes() {
  static Notes* notes = new Notes;  // never destroyed: threads may report during exit()
  return *notes;
}

}  // namespace

uint32_t GetLiveObjectCount() {
  return KernelObject::liveObjects.load(std::memory_order_relaxed);
}

void ReportDiagnosticNote(const std::string& text) {
  Notes& n = AllNotes();
  {
    std::lock_guard<std::mutex> guard(n.lock);
    // Search and insert share one lock, so two threads reporting the same text at once still print
    // it once.
    if (std::find(n.texts.begin(), n.texts.end(), text) != n.texts.end()) return;
    n.texts.push_back(text);
  }
  // Written after the lock is released, so a blocked standard error does not hold up other
  // callers.
  const std::string line = "lwplatform: " + text + "\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

std::vector<std::string> GetDiagnosticNotes() {
  Notes& n = AllNotes();
  std::lock_guard<std::mutex> guard(n.lock);
  return n.texts;
}

}  // namespace lwos
