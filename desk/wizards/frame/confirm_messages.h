#pragma once
// The texts of the core's messages to the user. The core names a message by a code and a kind
// (1 information or request, 2 progress of a running step, 3 result or problem found, 5 fatal
// error); the code indexes the kind's fixed table. The confirmation pages of both wizards show
// them.
#include <QString>
#include <cstdint>

namespace lumadesk {

inline constexpr int32_t kMessageInformation = 1;
inline constexpr int32_t kMessageProgress = 2;
inline constexpr int32_t kMessageResult = 3;
inline constexpr int32_t kMessageFatal = 5;
inline constexpr int32_t kMessageNone = 7;

// The text of code in the table of kind; false (text untouched) for a kind without a table. A
// code outside its table shows the table's last entry, its generic text.
bool ConfirmMessageText(int32_t kind, int32_t code, QString* text);

}  // namespace lumadesk
