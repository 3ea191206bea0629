/*
 * Loads a file as wide text and parses it without the last unit, which the count includes.
 */
#include "core/formats/text_document.h"

#include <string_view>

#include "core/formats/file_loading.h"

namespace lw {

bool LoadTextDocument(const char* path, lwos::xml::Document* document) {
  if (document == nullptr) return false;
  SLWWideTextArray text;
  // A count of 0 would make count - 1 wrap to a huge length.
  if (LoadTextFile(path, &text) != 1 || text.count < 1) return false;
  return document->LoadXml(std::u16string_view(text.data, static_cast<size_t>(text.count - 1)));
}

}  // namespace lw
