#pragma once
// The program's string table: texts by their ids (messages, captions, the tool tips under the
// ids of their controls), in English and translated through the language chosen at start-up.
#include <QString>

namespace lumadesk {

// The text of id in the program's language; empty when there is no such string.
QString LoadString(int id);

// The translation context of the string table (what a language file translates).
inline constexpr const char* kStringTableContext = "StringTable";

}  // namespace lumadesk
