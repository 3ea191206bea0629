#include "platform/os/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/win_values.h"

namespace lwos {
namespace {

struct Shown {
  std::string text;
  std::string caption;
  uint32_t style;
};
std::vector<Shown> g_shown;

int32_t Record(HWND, const std::string& text, const std::string& caption, uint32_t style) {
  g_shown.push_back({text, caption, style});
  return IDCANCEL;
}

TEST(MessageBox, AnInstalledHandlerSeesEveryBoxAndAnswersForIt) {
  g_shown.clear();
  const MessageBoxHandler previous = SetMessageBoxHandler(Record);
  EXPECT_EQ(MessageBox(nullptr, "text", "Error", MB_OK | MB_ICONERROR), IDCANCEL);
  EXPECT_EQ(SetMessageBoxHandler(previous), &Record);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, "text");
  EXPECT_EQ(g_shown[0].caption, "Error");
  EXPECT_EQ(g_shown[0].style, MB_OK | MB_ICONERROR);
}

TEST(MessageBox, WithoutAHandlerTheDefaultButtonAnswers) {
  const MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
  EXPECT_EQ(MessageBox(nullptr, "question", "Caption", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBox(nullptr, "q", "C", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "q", "C", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "note", "C", MB_OK), IDOK);
  SetMessageBoxHandler(previous);
}

}  // namespace
}  // namespace lwos
