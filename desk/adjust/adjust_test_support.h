#pragma once
// What the adjustment windows' tests share: the answer a person gives to the next file prompt.
#include <QString>

namespace lumadesk::testing_support {

// Chooses path in the next file prompt once it shows.
void ChooseInNextFileDialog(const QString& path);
// Keeps the text of the next message box that opens (text may be null) and clicks its button of
// that id (1 OK, 2 Cancel, 6 Yes, 7 No).
void AnswerNextMessageBox(QString* text, int buttonId = 1);

}  // namespace lumadesk::testing_support
