#pragma once
// The core's own XML files read into a DOM: the whole file as text (LoadTextFile), then parsed.
#include "platform/xml/xml_dom.h"

namespace lw {

// True when the file could be read as text and parsed; the document then holds it.
bool LoadTextDocument(const char* path, lwos::xml::Document* document);

}  // namespace lw
